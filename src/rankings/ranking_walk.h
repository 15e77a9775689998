// The rankings without the screen: the table of the four kinds, the category
// tests, the rank text, and the walk over the rating key (key number 2) from
// the highest rating down that every listing makes.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/player_file.h"

namespace tabula::rankings {

enum class Category { kEveryone, kWomen, kUnder20, kUnder16 };

// What tells the four rankings apart; everything else they share.
struct RankingKind {
  int menu_key;            // 1 to 4 on the ranking menu
  std::string_view title;  // the scope label follows it in the listing title
  std::string_view file_name;
  std::string_view header;  // third line of the file, trailing blank included
  Category category;
  // The running rank count at column 1 of the screen row, and the
  // pause-and-abandon check between records (all but the absolute ranking).
  bool running_count;
  std::string_view answer_name;  // what `tabula top` calls it
};

inline constexpr std::string_view kHeaderA =
    "         Cognome, nome                      naz. rating games  bird   nor ";
inline constexpr std::string_view kHeaderB =
    "        Cognome, nome         stato  rating games   bird   nor ";

// The kind for a menu key, nullptr for any key but 1 to 4.
const RankingKind* FindRankingKind(int menu_key);
// The kind `tabula top` names, nullptr for any other name.
const RankingKind* FindRankingKind(std::string_view answer_name);

// The four-character year of birth. The last four characters of birthDate
// are the year when they are digits, the character before them (if any) is
// not a digit, and they lie from 1900 to CurrentYear ("    1987",
// "15.03.2012"); a compact date such as "  150312" is not read that way.
// Otherwise the last two are the year's last two digits: "20" before them,
// unless that text compares above CurrentYear, in which case "19".
std::string BirthYear(std::string_view birth_date, std::string_view current_year);

// The number that the digits of a text form, blanks skipped, up to the first
// other character ("20  " gives 20, "" gives 0).
long NumberFromText(std::string_view text);

// The category test of a kind, with the year limits worked out once.
class CategoryTest {
 public:
  CategoryTest(Category category, std::string_view current_year);
  bool operator()(const archive::PlayerRecord& record) const;

 private:
  Category category_;
  std::string current_year_;
  long lowest_birth_year_ = 0;  // under 20 and under 16: CurrentYear - 20 or - 16
};

// The rank right-aligned in six characters: the last six characters of
// Blanks36, a blank and the digits, so that only the last six digits of a
// longer number remain. Built in `buffer`; the view points into it.
std::string_view RankText(std::uint64_t rank, std::string_view blanks36, std::string* buffer);

// One walk of a ranking over key number 2 of key file 1. The rank count goes
// up for every record in the kind's category; a record is listed when it
// also passes the federation test: its federation is exactly the one asked
// for (RankingScope 0: "ITA"), or any when none is asked for (RankingScope 1).
//
// The walk runs a little ahead of its caller: it takes the next entries of
// the key ("P\1") and reads their records (one ReadPlayerRecord each) a
// window at a time, which keeps the key's nodes and the records from
// evicting each other and lets the record reads overlap; that halves the
// time of a walk over a large list. Nobody can see the difference: every
// walk starts with a get, so where the key file's current entry is left
// matters to nobody, and a record that cannot be read fails only when the
// walk reaches it, after every record before it has been shown.
//
// REQUIRES: key file 1 is open (the main menu opens it).
class RankingWalk {
 public:
  enum class Step { kOutsideCategory, kCountedOnly, kListed };

  // RankingScope 0: "ITA" players only; 1: every federation.
  RankingWalk(archive::Archive& archive, const RankingKind& kind, int ranking_scope,
              std::string_view current_year, std::string_view blanks36);
  // `federation`: the three characters a listed record's federation must
  // hold; empty for every federation.
  RankingWalk(archive::Archive& archive, const RankingKind& kind, std::string federation,
              std::string_view current_year, std::string_view blanks36);

  // Reopens the player file and positions on the highest rating with
  // "G\2\1\3000". False when the key file offers no entry to start from: a
  // key file without records, or one that cannot be used at all.
  bool Start();
  // Tests the record of the current entry. Throws the failure of its read,
  // if it could not be read.
  Step TakeRecord();
  // Moves to the entry before the current one (the next lower rating);
  // false at the first entry of the key, or when "P\1" answers any other
  // status but 0.
  bool Advance();

  // The status that ended the walk: of the get when Start gave false, of
  // "P\1" when Advance did (13 at the first entry of the key). 0 before.
  archive::IndexStatus end_status() const { return end_status_; }

  std::uint64_t rank_count() const { return rank_count_; }
  const archive::PlayerRecord& record() const { return record_; }
  std::uint32_t record_number() const { return record_number_; }
  // The listing line of the last record listed (73 characters).
  const std::string& line() const { return line_; }

  static constexpr std::size_t kReadAhead = 32;

 private:
  struct Entry {
    std::uint32_t record_number = 0;
    archive::PlayerRecord record;
    std::exception_ptr failure;  // why the record could not be read
  };
  // Takes up to kReadAhead entries after the current one into the window;
  // false when there are none.
  bool FillWindow();
  // Reads the records of the window's entries; stops at the first that
  // fails, which ends the walk when the walk reaches it.
  void ReadWindow();

  archive::Archive& archive_;
  CategoryTest in_category_;
  std::string federation_;  // empty: every federation
  std::string_view blanks36_;
  std::uint64_t rank_count_ = 0;
  archive::PlayerRecord record_;
  std::uint32_t record_number_ = 0;
  std::vector<Entry> window_;
  std::size_t next_ = 0;    // the window's entry that TakeRecord takes
  bool key_ended_ = false;  // "P\1" gave a status other than 0
  archive::IndexStatus end_status_ = archive::IndexStatus::kOk;
  std::string rank_buffer_;
  std::string line_;
};

}  // namespace tabula::rankings
