// Reading an official FIDE rating list: its header line, which says where
// each column is, and its player lines. Three layouts are understood:
//   combined   "ID Number      Name ... Fed Sex Tit WTit OTit FOA SRtng SGm
//              SK RRtng RGm Rk BRtng BGm BK B-day Flag"
//   single     one rating column named after the month ("JAN23"), then
//              "Gms", "K", "B-day", "Flag"
//   older      "ID number Name ... Titl Fed JAN12 Games Born Flag"
// Columns are found from the header's words and their positions, so a list
// whose columns moved still reads. Both functions work on bytes alone and
// answer every input, however damaged, with a value or a problem.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  kBirth,
  kFlag,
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
};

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
  std::array<std::uint32_t, 3> rating{};  // by RatingKind; 0 when none
  std::array<std::uint32_t, 3> games{};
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
