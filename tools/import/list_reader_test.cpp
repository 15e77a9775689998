/*
 * Tests the rating-list reader. ReadHeader finds a list's layout and column starts from its header
 * line, and ReadPlayerLine reads one player line against those columns into a ListPlayer. Each
 * test first reads a header into a ListColumns. It then builds lines with PlaceValues, Padded and
 * RunOn, so every value stands at the column of its header word, and checks the fields read back.
 * The cases cover the three layouts, a byte order mark, moved columns, values that push the rest
 * of the line right, UTF-8 and Latin-1 names, refused headers, and damaged lines whose problem
 * text is checked word for word.
 */
#include "import/list_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "import/list_test_support.h"

namespace tabula::import {
namespace {

// One view of the support header, so that the lines built below and the starts that At measures
// come from the same string.
constexpr std::string_view kCombined = kCombinedHeader;

// The column starts of a header, found the way a reader counts them.
std::size_t At(std::string_view header, std::string_view word) { return header.find(word); }

// Each header must give its layout and put the ID column first at place 0. Name and Fed must start
// where those words stand, and the last column, Flag, has no end (npos), so it runs to the end of
// the line.
TEST(ListHeader, EachLayoutIsFoundFromItsWords) {
  struct Case {
    std::string header;
    Layout layout;
  };
  // The last case moves every column from where kCombined has them, yet it still reads as
  // combined: the layout is told by the header's words, not by fixed places.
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
    // ReadHeader gives "" on success and a problem otherwise. ASSERT ends this case so that the
    // column checks never run on a header that failed.
    ASSERT_EQ(ReadHeader(c.header, &columns), "") << c.header;
    EXPECT_EQ(columns.layout, c.layout) << c.header;
    EXPECT_EQ(columns.columns.front().field, Field::kId);
    EXPECT_EQ(columns.columns.front().start, 0u);
    // Player lines have no byte order mark: columns count without it.
    std::string_view header = c.header;
    // The expected starts count from the first header word. In the case with the mark, Name is
    // therefore expected at the same place as in the plain older header, three bytes before its
    // place in the raw string.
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

// Each line lacks words a header needs: it is empty, prose, a player line, a header without a
// rating column, or one without an ID. The last holds control and high bytes. All must be refused
// with the same leading text.
TEST(ListHeader, AnythingElseIsNotARatingList) {
  for (std::string_view line : {std::string_view(""), std::string_view("Hello world"),
                                std::string_view("12345678Rossi, Mario          GMITA2100"),
                                std::string_view("ID Number      Name      Fed"),  // no rating
                                std::string_view("Name  Fed  SRtng"),
                                std::string_view("ID\0\x01\xff", 5)}) {
    ListColumns columns;
    std::string problem = ReadHeader(line, &columns);
    EXPECT_TRUE(problem.starts_with("expected the header of a FIDE rating list")) << problem;
    // The NUL byte in the last input must not come through into the problem text.
    EXPECT_EQ(problem.find('\0'), std::string::npos);
  }
}

// Rossi, Anna in the combined layout, with the given other-titles text.
std::string AnnaLine(const std::string& other_titles) {
  // Every value lands at the first place where its word occurs in kCombined, and blanks fill the
  // gaps, so an empty value leaves its column blank.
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
  // The number of places from OTit to FOA, which is the whole other-titles column.
  const std::size_t width = At(kCombined, "FOA") - At(kCombined, "OTit");
  // The text fills its column and one place more: the rest of the line
  // stands one place further right.
  const std::string long_titles = "FA,IA,FST,DI," + std::string(width + 1 - 13, 'X');
  const std::string lines[] = {AnnaLine("FA"), AnnaLine("")};
  std::string shifted = AnnaLine("");
  // Writing width + 1 characters over width places moves every later value one place right of its
  // header word.
  shifted.replace(At(kCombined, "OTit"), width, long_titles);
  // AnnaLine("FA") and AnnaLine("") have the same length because the next value is padded to its
  // column either way. The shifted line is one place longer.
  ASSERT_EQ(shifted.size(), lines[0].size() + 1);
  // A short other-titles value, an empty one and one that overflows its column must all read the
  // same player. The shifted line passes only if the reader allows for the values after OTit
  // standing one place right.
  for (const std::string& line : {lines[0], lines[1], shifted}) {
    ListPlayer p;
    ASSERT_EQ(ReadPlayerLine(columns, line, &p), "") << line;
    EXPECT_EQ(p.id, 537001345u);
    EXPECT_EQ(p.name, "Rossi, Anna");
    EXPECT_EQ(p.federation, "ITA");
    EXPECT_EQ(p.sex, "F");
    EXPECT_EQ(p.title, "IM");
    EXPECT_EQ(p.women_title, "WGM");
    // Ratings hold the SRtng, RRtng and BRtng values, in that order.
    EXPECT_EQ(p.rating, (std::array<std::uint32_t, 3>{2395, 2410, 2450})) << line;
    EXPECT_EQ(p.games, (std::array<std::uint32_t, 3>{9, 0, 12})) << line;
    EXPECT_EQ(p.birth_year, 1986u);
    EXPECT_EQ(p.flag, "wi");
  }
}

// The shapes of the lines of real lists, each read into the same player.
TEST(ListLine, RealLineShapesReadRight) {
  // Both official headers are the same up to FOA, so the other-titles start and width measured on
  // the combined header also serve the single-list lines.
  const std::string combined(kOfficialCombinedHeader), single(kOfficialSingleHeader);
  const std::size_t other_titles = combined.find("OTit"), foa = combined.find("FOA");
  const std::size_t other_width = foa - other_titles;
  // Gonçalves, João of the combined list, his name in `name`.
  auto combined_line = [&](const std::string& name, const std::string& flag) {
    return PlaceValues(combined, {{"ID", "537001345"}, {"Name", name}, {"Fed", "POR"},
                                  {"Sex", "M"}, {"Tit ", "FM"}, {"FOA", "AFM"},
                                  {"SRtng", "2210"}, {"SGm", "4"}, {"SK", "20"},
                                  {"RRtng", "2150"}, {"RGm", "0"}, {"Rk", "20"},
                                  {"BRtng", "0"}, {"BGm", "0"}, {"BK", "0"},
                                  {"B-day", "1986"}, {"Flag", flag}});
  };
  auto single_line = [&](const std::string& name) {
    return PlaceValues(single, {{"ID", "537001345"}, {"Name", name}, {"Fed", "POR"},
                                {"Sex", "M"}, {"Tit ", "FM"}, {"FOA", "AFM"}, {"AUG26", "2210"},
                                {"Gms", "4"}, {"K ", "20"}, {"B-day", "1986"}, {"Flag", "wi"}});
  };
  const std::string ascii = "Goncalves, Joao";
  const std::string utf8 = "Gon\xc3\xa7" "alves, Jo\xc3\xa3o";
  const std::string latin1 = "Gon\xe7" "alves, Jo\xe3o";
  // The name in UTF-8 with the columns counted in characters: every byte
  // after it two places right of where bytes would have it.
  auto by_characters = [&](std::string line) {
    // Name starts at place 15 in both official headers. The 15 ASCII characters become the 17
    // UTF-8 bytes, so everything after the name moves two bytes right.
    return line.replace(15, ascii.size(), utf8);
  };
  const std::string joined = "SI,FI,LSI,SLI,NA";  // 16 characters in 15 places
  struct Shape {
    const char* what;
    const std::string& header;
    std::string line;
    std::string name;
    std::array<std::uint32_t, 3> rating, games, factor;
    std::string_view flag;
  };
  // Inside this test kCombined names the expected combined ratings and hides the file's header
  // view. The header here is `combined`.
  const std::array<std::uint32_t, 3> kCombined = {2210, 2150, 0}, kCombinedGames = {4, 0, 0},
                                     kCombinedFactor = {20, 20, 0};
  // A single list has one rating, one game count and one factor, and each is expected for all
  // three kinds.
  const std::array<std::uint32_t, 3> kSingle = {2210, 2210, 2210}, kSingleGames = {4, 4, 4},
                                     kSingleFactor = {20, 20, 20};
  // Every case reads the same player. The 61-N name fills every place from Name to Fed. The
  // Latin-1 name must come back byte for byte, as must the UTF-8 names, whether the columns were
  // counted by bytes or by characters.
  const Shape shapes[] = {
      {"padded to the header's 162 places", combined, Padded(combined_line(ascii, "i"), 162),
       ascii, kCombined, kCombinedGames, kCombinedFactor, "i"},
      {"no trailing blanks", combined, combined_line(ascii, "wi"), ascii, kCombined,
       kCombinedGames, kCombinedFactor, "wi"},
      {"163 places: the other titles run one place into FOA", combined,
       RunOn(Padded(combined_line(ascii, "wi"), 162), other_titles, other_width, joined), ascii,
       kCombined, kCombinedGames, kCombinedFactor, "wi"},
      {"the same without trailing blanks", combined,
       RunOn(combined_line(ascii, "wi"), other_titles, other_width, joined), ascii, kCombined,
       kCombinedGames, kCombinedFactor, "wi"},
      {"164 places: two places into FOA, which is empty", combined,
       RunOn(Padded(combined_line(ascii, "i"), 162), other_titles, other_width + 4,
             joined + "X    "),
       ascii, kCombined, kCombinedGames, kCombinedFactor, "i"},
      {"the same without trailing blanks", combined,
       RunOn(combined_line(ascii, "i"), other_titles, other_width + 4, joined + "X    "), ascii,
       kCombined, kCombinedGames, kCombinedFactor, "i"},
      {"a name that fills its column up to the federation", combined,
       Padded(combined_line(std::string(61, 'N'), "i"), 162), std::string(61, 'N'), kCombined,
       kCombinedGames, kCombinedFactor, "i"},
      {"single list, 136 places", single, Padded(single_line(ascii), 136), ascii, kSingle,
       kSingleGames, kSingleFactor, "wi"},
      {"single list, 137 places: the other titles run into FOA", single,
       RunOn(Padded(single_line(ascii), 136), other_titles, other_width, joined), ascii, kSingle,
       kSingleGames, kSingleFactor, "wi"},
      {"UTF-8 aligned by characters, padded", combined,
       by_characters(Padded(combined_line(ascii, "i"), 162)), utf8, kCombined, kCombinedGames,
       kCombinedFactor, "i"},
      {"UTF-8 aligned by characters, no trailing blanks", combined,
       by_characters(combined_line(ascii, "wi")), utf8, kCombined, kCombinedGames,
       kCombinedFactor, "wi"},
      {"UTF-8 aligned by characters, with the other titles running on", combined,
       by_characters(RunOn(Padded(combined_line(ascii, "wi"), 162), other_titles, other_width,
                           joined)),
       utf8, kCombined, kCombinedGames, kCombinedFactor, "wi"},
      {"UTF-8 aligned by bytes", combined, combined_line(utf8, "i"), utf8, kCombined,
       kCombinedGames, kCombinedFactor, "i"},
      {"UTF-8 aligned by bytes, padded", combined, Padded(combined_line(utf8, "i"), 162), utf8,
       kCombined, kCombinedGames, kCombinedFactor, "i"},
      {"Latin-1, padded", combined, Padded(combined_line(latin1, "i"), 162), latin1, kCombined,
       kCombinedGames, kCombinedFactor, "i"},
      {"UTF-8 single list aligned by characters", single,
       single_line(ascii).replace(15, ascii.size(), utf8) + "   ", utf8, kSingle, kSingleGames,
       kSingleFactor, "wi"},
  };
  for (const Shape& shape : shapes) {
    // Names the shape in every failure reported inside this loop.
    SCOPED_TRACE(shape.what);
    ListColumns columns;
    ASSERT_EQ(ReadHeader(shape.header, &columns), "");
    ListPlayer p;
    ASSERT_EQ(ReadPlayerLine(columns, shape.line, &p), "") << shape.line;
    EXPECT_EQ(p.id, 537001345u);
    EXPECT_EQ(p.name, shape.name);
    EXPECT_EQ(p.federation, "POR");
    EXPECT_EQ(p.sex, "M");
    EXPECT_EQ(p.title, "FM");
    EXPECT_EQ(p.rating, shape.rating);
    EXPECT_EQ(p.games, shape.games);
    EXPECT_EQ(p.factor, shape.factor);
    EXPECT_EQ(p.birth_year, 1986u);
    EXPECT_EQ(p.flag, shape.flag);
  }
}

// In this header Titl and Fed touch, and so do Games and Born, so each start must come from its
// word alone. For example, Games at 59 is five letters long, which puts Born (Birth) at 64.
TEST(ListHeader, TheOlderHeaderWithTouchingWords) {
  ListColumns columns;
  ASSERT_EQ(ReadHeader(kOlderHeader, &columns), "");
  EXPECT_EQ(columns.layout, Layout::kOlder);
  std::vector<std::pair<Field, std::size_t>> found;
  for (const Column& column : columns.columns) found.emplace_back(column.field, column.start);
  EXPECT_EQ(found, (std::vector<std::pair<Field, std::size_t>>{
                       {Field::kId, 0}, {Field::kName, 10}, {Field::kTitle, 44},
                       {Field::kFederation, 48}, {Field::kRating, 53}, {Field::kGames, 59},
                       {Field::kBirth, 64}, {Field::kFlag, 70}}));
  // Values stand under the start of each word.
  const std::string line = PlaceValues(kOlderHeader, {{"ID", "4100018"}, {"Name", "Kasparov, Garry"},
                                                      {"Titl", "g"}, {"Fed", "RUS"}, {"Mar11", "2812"},
                                                      {"Games", "12"}, {"Born", "1963"}, {"Flag", "i"}});
  ListPlayer p;
  ASSERT_EQ(ReadPlayerLine(columns, line, &p), "");
  EXPECT_EQ(p.title, "g");
  EXPECT_EQ(p.federation, "RUS");
  // The older list's one rating stands for all three kinds.
  EXPECT_EQ(p.rating, (std::array<std::uint32_t, 3>{2812, 2812, 2812}));
  EXPECT_EQ(p.games[kStandard], 12u);
  EXPECT_EQ(p.birth_year, 1963u);
  EXPECT_EQ(p.flag, "i");
}

// A header of more words than any list's is refused before any line is
// read against it; a word of no list only bounds the column before it.
TEST(ListHeader, HeadersBeyondAnyLayoutAreRefused) {
  // Ends far past the 40-word limit that the expected problem names.
  std::string many = "ID Number Name Fed SRtng";
  for (int i = 0; i < 100000; ++i) many += " X";
  ListColumns columns;
  EXPECT_EQ(ReadHeader(many, &columns),
            "expected the header of a FIDE rating list, found a line of more than 40 words");
  // Club is a word of no layout. It still bounds Name, so "Roma" does not become part of the name.
  const std::string unknown = "ID Number  Name      Club  Fed SRtng";
  ASSERT_EQ(ReadHeader(unknown, &columns), "");
  const std::string line = PlaceValues(unknown, {{"ID", "1"}, {"Name", "Rossi"}, {"Club", "Roma"},
                                                {"Fed", "ITA"}, {"SRtng", "2000"}});
  ListPlayer p;
  ASSERT_EQ(ReadPlayerLine(columns, line, &p), "");
  EXPECT_EQ(p.name, "Rossi");
  EXPECT_EQ(p.federation, "ITA");
}

// The older layout again, with a rating column named by another month.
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
  // The line ends before the Flag column because no Flag value is placed, and the flag reads
  // empty.
  EXPECT_EQ(p.flag, "");
}

// Each problem names what was expected and quotes what was found, or says "nothing" for a blank
// ID. The rating problem gives the rating column's places as a range.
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
