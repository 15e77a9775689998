// The IndexCommand reader: one command text into a typed IndexCommand, or
// IndexStatus 8 when the text cannot be read. It reads in place: the texts
// of the typed command view the command text, nothing is copied.
//
//   "O\" name "\" f     open key file f; the name runs to the next separator
//                       and f is the one or two characters after the last one
//   "K\" f              close key file f
//   "T\" f              count: lastRecordNumber into the result words
//   "X"                 the high result word into the low one (any tail)
//   "G\" k "\" f "\" t  get the first entry of key number k not below text t
//   "N\" f, "P\" f      next and previous entry of the current key number
// f is 1..20 in at most three characters (two for "O"), k is 0..255 in at
// most four; both may have blanks before their digits. A first character
// below '0' replaces the separator '\' for the rest of the command. Commands
// but "X" are at most 255 characters after that separator character.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/index_status.h"

namespace tabula::archive {

constexpr int kIndexSlotCount = 20;

enum class IndexVerb : char {
  kOpen = 'O',
  kClose = 'K',
  kCount = 'T',
  kHighWord = 'X',
  kGet = 'G',
  kNext = 'N',
  kPrevious = 'P',
};

struct IndexCommand {
  IndexVerb verb = IndexVerb::kHighWord;
  int file = 0;                 // 1..kIndexSlotCount; every verb but "X"
  std::uint8_t key_number = 0;  // "G"
  // "G": the key text, possibly empty; "O": the node file name, never empty.
  // Views the command text.
  std::string_view text;
  // "G": no separator follows the key text. An empty text is then no text
  // at all, which the get command refuses once it has found its slot open.
  bool text_ends_command = false;
};

// kOk with *command filled, or kMalformed with *command unspecified.
IndexStatus ReadIndexCommand(std::string_view text, IndexCommand* command);

}  // namespace tabula::archive
