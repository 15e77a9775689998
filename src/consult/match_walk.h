// The consultation's rules without the console: which entries of the name
// key a search shows, skips or stops at, and the walks over the key that the
// result list makes. The screens and the command-line answers both walk
// through here, so that they cannot disagree.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "archive/player_file.h"

namespace tabula::consult {

// One search, built from the two fields of the search screen.
struct SearchRequest {
  // The surname as typed (1 to 8 characters), in capitalised form: the key
  // text for the name key and the prefix a player's name must start with.
  std::string SearchKey;
  // Up to two characters typed after the first blank of the surname field;
  // they must occur in the name after the surname prefix.
  std::string NameHint;
  // Up to three characters, exactly as typed: the start of the federation.
  std::string NationFilter;
};

inline constexpr int kSurnameWidth = 8;
inline constexpr int kNationWidth = 3;

// First character: "a" to "z" become capitals; every following character:
// "A" to "Z" become lower case. Everything else, codes above 127 included,
// stays as it is, and the length never changes. "rOSSI" gives "Rossi".
std::string normaliseSurname(std::string_view surname);

// The request for what the two fields gave: an empty surname field searches
// for "A"; the surname ends at the first blank, the name hint is the (at most
// two) characters after it.
SearchRequest MakeSearchRequest(std::string_view surname_field, std::string_view nation_field);

enum class Outcome { Shown, Skipped, EndOfMatches };

struct Examination {
  Outcome outcome;
  bool page_full = false;  // a Shown entry filled the page: the walk stops
};

// The test of one entry, on its record and the status of the command that
// reached it:
//   name does not start with the SearchKey          -> EndOfMatches
//   the command's status is not 0                   -> EndOfMatches
//   federation does not start with the NationFilter -> Skipped
//   NameHint not in the name after the prefix       -> Skipped
//   otherwise                                       -> Shown
// The name is tested before the status: a get that found nothing, or a step
// that could not move, still leaves an entry whose record is read.
Outcome ClassifyEntry(const archive::PlayerRecord& record, archive::IndexStatus status,
                      const SearchRequest& request);

// Reads the record of the entry the last get, next or previous command left
// current into *record and classifies it. A failed read throws
// platform::Failure.
Outcome ExamineCurrentEntry(archive::Archive& archive, const SearchRequest& request,
                            archive::PlayerRecord* record);

// Issues "G\1\1\" + SearchKey on key file 1. Gives false when the record
// number it yields is 0: there is nothing to show.
bool FindFirstEntry(archive::Archive& archive, const SearchRequest& request);

// Why a walk stopped.
enum class WalkEnd {
  kPageFull,      // the examination said so
  kEndOfMatches,  // an entry's examination gave EndOfMatches
  kKeyEnded,      // "N\1" answered a status other than 0; archive.status() holds it
};

// Examines the current entry (the caller decides what a Shown entry does).
using ExamineFn = std::function<Examination()>;

// Forwards: examines the current entry when `examine_current` (the entry the
// get command reached), then steps with "N\1" and examines each entry,
// until the page is full, the names stop matching or the key ends.
WalkEnd WalkMatchesForward(archive::Archive& archive, bool examine_current,
                           const ExamineFn& examine);

// Backwards: steps with "P\1" and examines each entry until the page is full
// or the names stop matching. At the first entry of the key "P\1" fails and
// leaves that entry current; the examination sees the status and ends there.
WalkEnd WalkMatchesBackward(archive::Archive& archive, const ExamineFn& examine);

}  // namespace tabula::consult
