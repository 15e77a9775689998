#include "import/list_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "import/list_test_support.h"

namespace tabula::import {
namespace {

constexpr std::string_view kCombined = kCombinedHeader;

// The column starts of a header, found the way a reader counts them.
std::size_t At(std::string_view header, std::string_view word) { return header.find(word); }

TEST(ListHeader, EachLayoutIsFoundFromItsWords) {
  struct Case {
    std::string header;
    Layout layout;
  };
  const Case cases[] = {
      {std::string(kCombined), Layout::kCombined},
      {"ID Number      Name                               Fed Sex Tit  WTit OTit   FOA JAN23 Gms "
       "K  B-day Flag",
       Layout::kSingle},
      {"ID number Name                              Titl Fed  JUL12 Games  Born  Flag",
       Layout::kOlder},
      // A byte order mark before the header.
      {"\xEF\xBB\xBFID number Name                              Titl Fed  JUL12 Games  Born  Flag",
       Layout::kOlder},
      // Columns moved by a few places still read.
      {"ID Number   Name                                                      Fed  Sex Tit  WTit "
       "OTit    FOA   SRtng SGm SK RRtng RGm Rk BRtng BGm BK B-day Flag",
       Layout::kCombined},
  };
  for (const Case& c : cases) {
    ListColumns columns;
    ASSERT_EQ(ReadHeader(c.header, &columns), "") << c.header;
    EXPECT_EQ(columns.layout, c.layout) << c.header;
    EXPECT_EQ(columns.columns.front().field, Field::kId);
    EXPECT_EQ(columns.columns.front().start, 0u);
    // Player lines have no byte order mark: columns count without it.
    std::string_view header = c.header;
    if (header.starts_with("\xEF\xBB\xBF")) header.remove_prefix(3);
    for (const Column& column : columns.columns) {
      if (column.field == Field::kName) {
        EXPECT_EQ(column.start, At(header, "Name"));
      } else if (column.field == Field::kFederation) {
        EXPECT_EQ(column.start, At(header, "Fed"));
      } else if (column.field == Field::kFlag) {
        EXPECT_EQ(column.end, std::string_view::npos);
      }
    }
  }
}

TEST(ListHeader, AnythingElseIsNotARatingList) {
  for (std::string_view line : {std::string_view(""), std::string_view("Hello world"),
                                std::string_view("12345678Rossi, Mario          GMITA2100"),
                                std::string_view("ID Number      Name      Fed"),  // no rating
                                std::string_view("Name  Fed  SRtng"),
                                std::string_view("ID\0\x01\xff", 5)}) {
    ListColumns columns;
    std::string problem = ReadHeader(line, &columns);
    EXPECT_TRUE(problem.starts_with("expected the header of a FIDE rating list")) << problem;
    EXPECT_EQ(problem.find('\0'), std::string::npos);
  }
}

// Rossi, Anna in the combined layout, with the given other-titles text.
std::string AnnaLine(const std::string& other_titles) {
  return PlaceValues(kCombined, {{"ID", "537001345"}, {"Name", "Rossi, Anna"}, {"Fed", "ITA"},
                                 {"Sex", "F"}, {"Tit ", "IM"}, {"WTit", "WGM"},
                                 {"OTit", other_titles}, {"SRtng", "2395"}, {"SGm", "9"},
                                 {"SK", "10"}, {"RRtng", "2410"}, {"RGm", "0"}, {"Rk", "20"},
                                 {"BRtng", "2450"}, {"BGm", "12"}, {"BK", "20"},
                                 {"B-day", "1986"}, {"Flag", "wi"}});
}

TEST(ListLine, FieldsComeFromTheirColumnsEvenWhenALongValuePushesThemRight) {
  ListColumns columns;
  ASSERT_EQ(ReadHeader(kCombined, &columns), "");
  const std::size_t width = At(kCombined, "FOA") - At(kCombined, "OTit");
  // The text fills its column and one place more: the rest of the line
  // stands one place further right.
  const std::string long_titles = "FA,IA,FST,DI," + std::string(width + 1 - 13, 'X');
  const std::string lines[] = {AnnaLine("FA"), AnnaLine("")};
  std::string shifted = AnnaLine("");
  shifted.replace(At(kCombined, "OTit"), width, long_titles);
  ASSERT_EQ(shifted.size(), lines[0].size() + 1);
  for (const std::string& line : {lines[0], lines[1], shifted}) {
    ListPlayer p;
    ASSERT_EQ(ReadPlayerLine(columns, line, &p), "") << line;
    EXPECT_EQ(p.id, 537001345u);
    EXPECT_EQ(p.name, "Rossi, Anna");
    EXPECT_EQ(p.federation, "ITA");
    EXPECT_EQ(p.sex, "F");
    EXPECT_EQ(p.title, "IM");
    EXPECT_EQ(p.women_title, "WGM");
    EXPECT_EQ(p.rating, (std::array<std::uint32_t, 3>{2395, 2410, 2450})) << line;
    EXPECT_EQ(p.games, (std::array<std::uint32_t, 3>{9, 0, 12})) << line;
    EXPECT_EQ(p.birth_year, 1986u);
    EXPECT_EQ(p.flag, "wi");
  }
}

TEST(ListLine, ASingleListsRatingCountsForEveryKind) {
  const std::string header = "ID number Name                              Titl Fed  JUL12 Games  Born  Flag";
  ListColumns columns;
  ASSERT_EQ(ReadHeader(header, &columns), "");
  ListPlayer p;
  // The player's fields are views into the line.
  const std::string line =
      PlaceValues(header, {{"ID", "4100018"}, {"Name", "Kasparov, Garry"}, {"Titl", "g"},
                           {"Fed", "RUS"}, {"JUL12", "2812"}, {"Games", "12"}, {"Born", "1963"}});
  ASSERT_EQ(ReadPlayerLine(columns, line, &p), "");
  EXPECT_EQ(p.title, "g");
  EXPECT_EQ(p.rating, (std::array<std::uint32_t, 3>{2812, 2812, 2812}));
  EXPECT_EQ(p.games[kStandard], 12u);
  EXPECT_EQ(p.birth_year, 1963u);
  EXPECT_EQ(p.flag, "");
}

TEST(ListLine, DamagedLinesSayWhatWasExpected) {
  ListColumns columns;
  ASSERT_EQ(ReadHeader(kCombined, &columns), "");
  struct Case {
    std::string line;
    std::string problem;
  };
  auto line = [](std::string id, std::string rating) {
    return PlaceValues(kCombined, {{"ID", id}, {"Name", "Rossi"}, {"Fed", "ITA"},
                                   {"SRtng", rating}, {"SGm", "9"}});
  };
  const Case cases[] = {
      {line("12x45", "2395"),
       "expected a FIDE ID (digits) at the start of the line, found \"12x45\""},
      {line("", "2395"), "expected a FIDE ID (digits) at the start of the line, found nothing"},
      {line("12345", "23x5"), "expected a rating in columns 135-138, found \"23x5\""},
      {"1", ""},  // a bare ID: every other field blank
  };
  for (const Case& c : cases) {
    ListPlayer p;
    EXPECT_EQ(ReadPlayerLine(columns, c.line, &p), c.problem) << c.line;
  }
}

}  // namespace
}  // namespace tabula::import
