// Reading an official FIDE rating list: its header line, which says where
// each column is, and its player lines. Three layouts are understood:
//   combined   "ID Number      Name ... Fed Sex Tit WTit OTit FOA SRtng SGm
//              SK RRtng RGm Rk BRtng BGm BK B-day Flag"
//   single     one rating column named after the month ("JAN23"), then
//              "Gms", "K", "B-day", "Flag"
//   older      "ID number Name ... Titl Fed JAN12 Games Born Flag", whose
//              words may touch ("TitlFed", "GamesBorn")
// Columns are found from the header's words and their positions, so a list
// whose columns moved still reads; a word made of known words that touch is
// split into them. Both functions work on bytes alone and answer every
// input, however damaged, with a value or a problem.
//
// Where a player line's columns are:
// - Counted in bytes, unless the line is UTF-8 aligned by characters (as
//   lists converted to UTF-8 by other tools are): a line whose bytes are
//   valid UTF-8 with some multibyte character is counted in characters
//   when it is padded with blanks (ends in one) and is, in characters, at
//   least as wide as the header, that is, longer in bytes than the header by
//   at least its continuation bytes; an unpadded such line when counting in
//   characters leaves fewer values straddling a column start or failing to
//   read as numbers than counting in bytes. Latin-1 and ASCII lines always
//   count bytes.
// - Shifted right where a text ran past the end of its column into the
//   next (a 16-character other-titles text in a 15-place column): seen as a
//   column start with text on both sides of it. The shift is how far the
//   rest of the line must move for the columns after it to line up (no
//   value straddling a later column start, every rating and number of games
//   a number), never more than what really overflowed: in a padded line the
//   places it is longer than the header, taking all of them when the later
//   columns line up either way; in an unpadded line at most 8, taking the
//   least that lines them up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/month.h"

namespace tabula::import {

enum class Layout { kCombined, kSingle, kOlder };
// The three ratings of the combined list, in its column order.
enum RatingKind { kStandard = 0, kRapid = 1, kBlitz = 2 };

enum class Field {
  kId,
  kName,
  kFederation,
  kSex,
  kTitle,
  kWomenTitle,
  kRating,  // with `kind`; a single list's one rating has all three kinds
  kGames,   // likewise
  kFactor,  // the development coefficient K, with `kind` as the ratings
  kBirth,
  kFlag,
  kOtherTitles,  // comma-separated titles of arbiters, organisers, trainers
  kFoaTitle,     // the title of the FIDE online arena
  kOther,  // a column that only bounds its neighbours
};

struct Column {
  Field field = Field::kOther;
  int kind = -1;  // kRating and kGames of the combined list: its RatingKind
  std::size_t start = 0;
  std::size_t end = 0;  // the next column's start; npos for the last
};

struct ListColumns {
  Layout layout = Layout::kCombined;
  std::vector<Column> columns;  // in line order
  // The header's length: the width the lines of a padded list have.
  std::size_t width = 0;
  // The month a single or older list's rating column is named after.
  std::optional<platform::MonthNumber> month;
};

// The most words a header may have: the combined list has 20.
inline constexpr std::size_t kMostHeaderWords = 40;

// A player line as read: every text trimmed of blanks, numbers 0 when
// blank. The views point into the line.
struct ListPlayer {
  std::uint64_t id = 0;
  std::string_view name;
  std::string_view federation;
  std::string_view sex;
  std::string_view title;
  std::string_view women_title;
  std::string_view flag;
  std::string_view other_titles;
  std::string_view foa_title;
  std::array<std::uint32_t, 3> rating{};  // by RatingKind; 0 when none
  std::array<std::uint32_t, 3> games{};
  std::array<std::uint32_t, 3> factor{};  // K; 0 when none
  std::uint32_t birth_year = 0;  // 0 when unknown
};

// Reads the header line (without its line end). Gives "" and fills
// `columns`, or says what is wrong, as text for "line 1: ...".
std::string ReadHeader(std::string_view line, ListColumns* columns);

// Reads a player line (without its line end). Gives "" and fills `player`,
// or says what is wrong. A value that ran past the end of its column pushes
// the rest of the line right; the columns after it are read shifted too.
std::string ReadPlayerLine(const ListColumns& columns, std::string_view line, ListPlayer* player);

// The name of a layout for the summary: "combined list".
std::string_view LayoutName(Layout layout);

}  // namespace tabula::import
