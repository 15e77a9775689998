// `tabula history` and `tabula top gainers` over a small archive with a
// rating history of four months, one of them filled from the standard list
// alone; the card's history line in `tabula card`.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/history.h"
#include "chart/rating_chart.h"
#include "cli/answers.h"
#include "cli/rating_history.h"
#include "platform/cp437.h"
#include "testing/archive_fixture.h"
#include "testing/fakes.h"
#include "testing/memory_file_system.h"
#include "testing/screen_harness.h"

namespace tabula::cli {
namespace {

using archive::HistoryRow;
using platform::MakeMonth;
using platform::MonthNumber;

using testing::StringFile;

// The outcome of one run of an answer, as Run captures it: the status code and everything written
// to standard output and standard error.
struct Answer {
  int status;
  std::string out;
  std::string err;
};

// Splits text at each occurrence of `end` and returns the pieces without their ends, so
// "a\r\nb\r\n" with "\r\n" gives {"a", "b"} and "" gives no lines; the check after the loop fails
// when text does not finish with `end`.
std::vector<std::string> Lines(const std::string& text, std::string_view end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // start moves just past each end found, so after the loop it equals text.size() only when
  // nothing follows the last end.
  for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  EXPECT_EQ(start, text.size()) << "a line without its line end";
  return lines;
}

// Rapid and blitz default to 0, which the CSV shows as a blank field; exactly three characters of
// fed are copied, so each call passes a three-letter code.
HistoryRow Row(std::uint32_t id, const char* fed, std::uint16_t standard, std::uint16_t rapid = 0,
               std::uint16_t blitz = 0) {
  HistoryRow row;
  row.id = id;
  row.rating = {standard, rapid, blitz};
  std::copy_n(fed, 3, row.federation.begin());
  return row;
}

// The four consecutive months of the history, January to April 2025, used both to build it and to
// write the expected months.
const MonthNumber kJan = MakeMonth(2025, 1), kFeb = MakeMonth(2025, 2), kMar = MakeMonth(2025, 3),
                  kApr = MakeMonth(2025, 4);

// The lists of the history. February comes from the standard list alone.
// 1000003 moves from FRA to ITA in March; 1000004 comes in February, is
// absent in March and back in April; 1000005 is not in the archive;
// 1000009 comes in April; 1000006, 1000007 and 1000008 all gain 20 from
// March to April, two of them to the same rating.
struct List {
  MonthNumber month;
  // The rating kinds the month's list carries: 7 for the months with all three kinds, 1 for
  // February, whose list carries standard ratings alone.
  std::uint8_t kinds;
  std::vector<HistoryRow> rows;
};
// Built once as a function-local static and shared by SetUp and by the test that rebuilds the
// history from February's rows alone.
const std::vector<List>& Lists() {
  static const std::vector<List> lists = {
      {kJan, 7,
       {Row(1000001, "ITA", 2400, 2000, 1900), Row(537001345, "NOR", 2500, 2450, 2400),
        Row(1000003, "FRA", 2100), Row(1000005, "ITA", 1800), Row(1000006, "ITA", 2000),
        Row(1000007, "ITA", 2010), Row(1000008, "FRA", 2000)}},
      {kFeb, 1,
       {Row(1000001, "ITA", 2410), Row(537001345, "NOR", 2490), Row(1000003, "FRA", 2110),
        Row(1000004, "ITA", 1700), Row(1000005, "ITA", 1810), Row(1000006, "ITA", 2000),
        Row(1000007, "ITA", 2010), Row(1000008, "FRA", 2000)}},
      {kMar, 7,
       {Row(1000001, "ITA", 2420, 2010), Row(537001345, "NOR", 2495, 2450, 2400),
        Row(1000003, "ITA", 2130, 1900), Row(1000005, "ITA", 1790), Row(1000006, "ITA", 2020),
        Row(1000007, "ITA", 2030), Row(1000008, "FRA", 2020)}},
      {kApr, 7,
       {Row(1000001, "ITA", 2430, 2020, 1950), Row(537001345, "NOR", 2480, 2460, 2390),
        Row(1000003, "ITA", 2150, 1950), Row(1000004, "ITA", 1750), Row(1000005, "ITA", 1800),
        Row(1000006, "ITA", 2040), Row(1000007, "ITA", 2050), Row(1000008, "FRA", 2040),
        Row(1000009, "ITA", 2000)}},
  };
  return lists;
}

// Each test gets a fresh harness whose in-memory files hold the archive and the TABULA.HIS written
// by SetUp; tests change terminal's columns or utf8 before a run to pick the chart's glyphs.
class HistoryAnswersTest : public ::testing::Test {
 protected:
  testing::ScreenHarness h;
  platform::OutputTerminal terminal;

  // Every archive row gets rating 2000 and federation ITA whatever the history says, so the
  // answers' ratings and the FRA of 1000008 can only come from the history.
  void SetUp() override {
    // The archive: every player of the history but 1000005, with his name,
    // and 1000010, whom the history lacks.
    const std::vector<std::pair<std::uint32_t, const char*>> named = {
        {1000001, "Rossi, Mario"},  {537001345, "Nine, Digits"}, {1000003, "Changer, Fed"},
        {1000004, "Gappy, Gus"},    {1000006, "Tie, One"},       {1000007, "Tie, Two"},
        {1000008, "Tie, Three"},    {1000009, "New, Comer"},     {1000010, "Absent, Al"}};
    std::vector<testing::PlayerSpec> players;
    std::vector<archive::CompanionRow> rows;
    for (const auto& [id, name] : named) {
      testing::PlayerSpec p;
      p.name = name;
      // IDs above eight digits get a blank code, so 537001345 is in the archive without a code;
      // the CSV case for him shows the history still finds him.
      p.code = id > 99999999 ? " " : std::to_string(id);
      players.push_back(p);
      archive::CompanionRow row;
      row.id = id;
      row.rating = {2000, 0, 0};
      std::copy_n("ITA", 3, row.federation.begin());
      rows.push_back(row);
    }
    testing::WriteSet(h.files, players, rows);
    // The months go in ascending order, January to April; a failing AddToHistory stops SetUp, so
    // that test runs against no complete history.
    for (const List& list : Lists()) {
      ASSERT_TRUE(archive::AddToHistory(h.files, "TABULA", list.month, list.kinds, list.rows).ok());
    }
  }

  // Each run gets fresh string files for output and error and the current terminal; NamesAnAnswer
  // must accept even the argument lists that RunAnswer later rejects as usage errors.
  Answer Run(const std::vector<std::string>& args) {
    StringFile out, err;
    EXPECT_TRUE(NamesAnAnswer(args));
    Answer answer;
    answer.status = RunAnswer(args, {h.files, h.files, h.clock, out, err, terminal});
    answer.out = out.text;
    answer.err = err.text;
    return answer;
  }
};

// The rows run from the player's first listed month through April; a month he is missing from
// keeps its row with every rating blank, as 1000004's "2025-03,,,".
TEST_F(HistoryAnswersTest, CsvGivesEveryMonthFromTheFirstListedWithBlanksForNoRating) {
  struct Case {
    const char* id;
    std::vector<std::string> rows;
  } cases[] = {
      // February holds no rapid or blitz; March no blitz rating for him.
      {"1000001",
       {"2025-01,2400,2000,1900", "2025-02,2410,,", "2025-03,2420,2010,", "2025-04,2430,2020,1950"}},
      // Nine digits: the archive's record has no code, the history has him.
      {"537001345",
       {"2025-01,2500,2450,2400", "2025-02,2490,,", "2025-03,2495,2450,2400",
        "2025-04,2480,2460,2390"}},
      // Changed federation: the ratings go on.
      {"1000003", {"2025-01,2100,,", "2025-02,2110,,", "2025-03,2130,1900,", "2025-04,2150,1950,"}},
      // From February, when he came; absent in March.
      {"1000004", {"2025-02,1700,,", "2025-03,,,", "2025-04,1750,,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Answer answer = Run({"history", c.id, "--csv"});
    // ASSERT inside the loop stops the whole test at the first failing case, and SCOPED_TRACE
    // names that case's ID in the report.
    ASSERT_EQ(answer.status, kPrinted) << answer.err;
    EXPECT_EQ(answer.err, "");
    std::vector<std::string> expected = {"month,standard,rapid,blitz"};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    // CSV lines end with CRLF, while the table and chart answers end theirs with a bare "\n".
    EXPECT_EQ(Lines(answer.out, "\r\n"), expected);
  }
}

TEST_F(HistoryAnswersTest, TheTableNamesThePlayerAndShowsEachMonthsFederation) {
  Answer answer = Run({"history", "1000003"});
  ASSERT_EQ(answer.status, kPrinted) << answer.err;
  const std::vector<std::string> lines = Lines(answer.out, "\n");
  ASSERT_GE(lines.size(), 8u);
  // The heading's federation is ITA, his April one, although his January and February rows show
  // FRA.
  EXPECT_EQ(lines[0], "Changer, Fed, FIDE ID 1000003, federation ITA");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "month    standard    rapid    blitz  federation");
  EXPECT_EQ(lines[3], "2025-01      2100        -        -  FRA");
  EXPECT_EQ(lines[4], "2025-02      2110        -        -  FRA");
  EXPECT_EQ(lines[5], "2025-03      2130     1900        -  ITA");
  EXPECT_EQ(lines[6], "2025-04      2150     1950        -  ITA");

  // Not listed in March: a dash for his federation; not in the archive: the
  // ID alone names him.
  answer = Run({"history", "1000004"});
  // A month the player is not listed in shows a dash in every column, federation included.
  EXPECT_NE(answer.out.find("\n2025-03         -        -        -  -\n"), std::string::npos)
      << answer.out;
  answer = Run({"history", "1000005"});
  // 1000005 is in the history but not the archive, so no name starts the heading.
  EXPECT_TRUE(answer.out.starts_with("FIDE ID 1000005, federation ITA\n")) << answer.out;
}

// The answer must end with the line "rapid rating" followed by exactly the rows DrawChart gives
// for the same series, the terminal's width and a height of 14; 60 UTF-8 columns pick Braille, 100
// non-UTF-8 columns pick blocks.
TEST_F(HistoryAnswersTest, TheChartFillsTheTerminalInTheCharactersOfItsLocale) {
  // Rapid: the months that hold it, January, March and April.
  const std::vector<chart::MonthlyRating> rapid = {{kJan, 2000}, {kMar, 2010}, {kApr, 2020}};
  struct Case {
    int columns;
    bool utf8;
    chart::Glyphs glyphs;
  } cases[] = {{60, true, chart::Glyphs::kBraille}, {100, false, chart::Glyphs::kBlocks}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    terminal = {c.columns, c.utf8};
    Answer answer = Run({"history", "1000001", "--rating", "rapid"});
    ASSERT_EQ(answer.status, kPrinted) << answer.err;
    const std::vector<std::string> lines = Lines(answer.out, "\n");
    const std::vector<std::string> chart = chart::DrawChart(rapid, c.columns, 14, c.glyphs);
    ASSERT_GE(lines.size(), chart.size() + 1);
    EXPECT_EQ(lines[lines.size() - chart.size() - 1], "rapid rating");
    for (std::size_t r = 0; r < chart.size(); ++r) {
      // The answer's lines carry no trailing spaces, so each expected row is trimmed before the
      // comparison.
      std::string row = chart[r];
      while (!row.empty() && row.back() == ' ') row.pop_back();
      EXPECT_EQ(lines[lines.size() - chart.size() + r], row) << "row " << r;
    }
  }
}

// The (month, rating) of each marker of an SVG chart.
std::vector<std::pair<std::string, std::string>> Markers(const std::string& svg) {
  // Each marker is expected to carry both attributes; value finds the first name="..." at or after
  // `from` and returns the text up to the closing quote.
  std::vector<std::pair<std::string, std::string>> markers;
  const auto value = [&](std::size_t from, std::string_view name) {
    const std::size_t at = svg.find(std::string(name) + "=\"", from) + name.size() + 2;
    return svg.substr(at, svg.find('"', at) - at);
  };
  // ++at steps past the "<circle" just found, so each search starts after the previous marker.
  for (std::size_t at = 0; (at = svg.find("<circle", at)) != std::string::npos; ++at) {
    markers.emplace_back(value(at, "data-month"), value(at, "data-rating"));
  }
  return markers;
}

// For each kind and player the markers must be exactly the (month, rating) pairs of the CSV rows
// whose field for that kind is not blank, in order, so an unrated month gets no marker.
TEST_F(HistoryAnswersTest, SvgMarkersAreTheRatedMonthsOfTheCsv) {
  int replaced = 0;
  for (const char* kind : {"standard", "rapid", "blitz"}) {
    for (const char* id : {"1000001", "1000004", "537001345"}) {
      SCOPED_TRACE(std::string(id) + " " + kind);
      // replaced counts all nine runs, so after the n-th write Replaced must be n: each run
      // replaces chart.svg exactly once.
      h.files.SetNonRegular("chart.svg");  // a link there is replaced, not followed
      Answer answer = Run({"history", id, "--rating", kind, "--csv", "--svg", "chart.svg"});
      ASSERT_EQ(answer.status, kPrinted) << answer.err;
      // With --csv, standard output holds only the CSV, so the notice goes to standard error with
      // the "tabula: " prefix; without --csv it ends standard output instead.
      EXPECT_EQ(answer.err, "tabula: chart written to chart.svg\n");
      // Field 0 is the month; standard, rapid and blitz are fields 1, 2 and 3.
      const int column = std::string(kind) == "standard" ? 1 : std::string(kind) == "rapid" ? 2 : 3;
      std::vector<std::pair<std::string, std::string>> rated;
      const std::vector<std::string> lines = Lines(answer.out, "\r\n");
      // Starting at 1 skips the header; each row must split into four fields even when ratings are
      // blank, e.g. "2025-02,2410,," gives {"2025-02", "2410", "", ""}.
      for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t comma; (comma = lines[i].find(',', start)) != std::string::npos;
             start = comma + 1) {
          fields.push_back(lines[i].substr(start, comma - start));
        }
        fields.push_back(lines[i].substr(start));
        ASSERT_EQ(fields.size(), 4u);
        if (!fields[column].empty()) rated.emplace_back(fields[0], fields[column]);
      }
      const std::string svg = h.files.Contents("chart.svg");
      EXPECT_EQ(Markers(svg), rated);
      EXPECT_EQ(h.files.Replaced("chart.svg"), ++replaced);
      h.files.Remove("chart.svg");
    }
  }
  // The title names the player, his ID and the kind; without --csv the
  // line goes with the answer.
  Answer answer = Run({"history", "537001345", "--svg", "chart.svg"});
  EXPECT_TRUE(answer.out.ends_with("\nchart written to chart.svg\n")) << answer.out;
  EXPECT_NE(h.files.Contents("chart.svg").find("<title>Nine, Digits (FIDE ID 537001345), standard rating</title>"),
            std::string::npos);
}

TEST_F(HistoryAnswersTest, AnIdTheHistoryLacksGivesOneAndAFolderWithoutHistoryThree) {
  // Neither 999 nor 1000002 appears in any list: kNothingMatched, no output and a one-line error
  // naming the ID.
  for (const char* id : {"999", "1000002"}) {
    Answer answer = Run({"history", id});
    EXPECT_EQ(answer.status, kNothingMatched);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "tabula: FIDE ID " + std::string(id) + " is not in the rating history\n");
  }

  // One flipped bit must make both history and top gainers report a damaged history with
  // kArchiveUnusable on a single error line.
  const std::string whole = h.files.Contents("TABULA.HIS");
  std::string damaged = whole;
  damaged[damaged.size() - 64] ^= 1;  // the trailer's magic
  h.files.SetFile("TABULA.HIS", damaged);
  for (std::vector<std::string> args :
       {std::vector<std::string>{"history", "1000001"}, {"top", "gainers"}}) {
    Answer answer = Run(args);
    EXPECT_EQ(answer.status, kArchiveUnusable);
    EXPECT_TRUE(answer.err.starts_with("tabula: TABULA.HIS: damaged rating history")) << answer.err;
    EXPECT_EQ(std::count(answer.err.begin(), answer.err.end(), '\n'), 1);
  }

  // With the file gone, every form, --dir "." and --csv included, gives the one-line message
  // naming the file and the two ways to fill it.
  h.files.Remove("TABULA.HIS");
  for (std::vector<std::string> args : {std::vector<std::string>{"history", "1000001", "--csv"},
                                        {"top", "gainers"},
                                        {"--dir", ".", "history", "1000001"}}) {
    Answer answer = Run(args);
    EXPECT_EQ(answer.status, kArchiveUnusable);
    EXPECT_EQ(answer.out, "");
    EXPECT_NE(answer.err.find("TABULA.HIS: missing: the folder has no rating history; fill it with "
                              "tabula-import --history FOLDER FILES... or tabula-import --download "
                              "--month YYYY-MM --to YYYY-MM FOLDER\n"),
              std::string::npos)
        << answer.err;
    EXPECT_EQ(std::count(answer.err.begin(), answer.err.end(), '\n'), 1);
  }
  // The card goes without its history line.
  Answer card = Run({"card", "1000001"});
  EXPECT_EQ(card.status, kPrinted);
  EXPECT_EQ(card.out.find("Storico"), std::string::npos);
}

// Each list must fail with kUsageError and usage text holding the history synopsis, even for id
// and top lists; the cases cover non-digits, zero, one past the largest 32-bit unsigned value,
// options history does not take, --csv with --full, an empty --svg, a month not in YYYY-MM, a zero
// count and a four-letter federation.
TEST_F(HistoryAnswersTest, UsageErrorsGiveTwo) {
  for (std::vector<std::string> args : {
           std::vector<std::string>{"history"},
           {"history", "12a"},
           {"history", "0"},
           {"history", "4294967296"},
           {"history", "1000001", "--rating", "classic"},
           {"history", "1000001", "--fed", "ITA"},
           {"history", "1000001", "--since", "2025-03"},
           {"history", "1000001", "--csv", "--full"},
           {"history", "1000001", "--svg="},
           {"id", "1000001", "--svg", "x.svg"},
           {"top", "assoluta", "--since", "2025-03"},
           {"top", "gainers", "--since", "2025-3"},
           {"top", "gainers", "--count", "0"},
           {"top", "gainers", "--fed", "ITAL"},
           {"top", "gainers", "--csv", "--full"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Answer answer = Run(args);
    EXPECT_EQ(answer.status, kUsageError);
    EXPECT_NE(answer.err.find("] history FIDE_ID [--rating"), std::string::npos) << answer.err;
  }
}

// The players of a gainers answer, as "ID earlier later change".
std::vector<std::string> Gains(const std::string& csv) {
  // Returns the data rows after the header line, unchanged.
  std::vector<std::string> gains;
  const std::vector<std::string> lines = Lines(csv, "\r\n");
  EXPECT_FALSE(lines.empty());
  for (std::size_t i = 1; i < lines.size(); ++i) gains.push_back(lines[i]);
  return gains;
}

// Without options the run compares the last two months, March and April, for ITA alone; 1000003,
// 1000007 and 1000006 all gain 20 and order by later rating, 2150, 2050 and 2040. With --all,
// 1000006 and 1000008 tie at +20 and 2040, so the lower ID comes first. For rapid the earlier
// month is March, because February holds none, and 537001345 outranks 1000001 at +10 by 2460 to
// 2020.
TEST_F(HistoryAnswersTest, GainersOrderedByChangeThenLaterRatingThenId) {
  // Worked out by hand from Lists().
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> rows;
  } cases[] = {
      // March to April, Italians: 1000004 was absent in March, 1000009 new.
      {{},
       {"1,1000003,\"Changer, Fed\",ITA,2025-03,2130,2025-04,2150,20",
        "2,1000007,\"Tie, Two\",ITA,2025-03,2030,2025-04,2050,20",
        "3,1000006,\"Tie, One\",ITA,2025-03,2020,2025-04,2040,20",
        "4,1000001,\"Rossi, Mario\",ITA,2025-03,2420,2025-04,2430,10",
        "5,1000005,,ITA,2025-03,1790,2025-04,1800,10"}},
      // Every federation: the FRA player ties 1000006 in change and rating.
      {{"--all", "--count", "6"},
       {"1,1000003,\"Changer, Fed\",ITA,2025-03,2130,2025-04,2150,20",
        "2,1000007,\"Tie, Two\",ITA,2025-03,2030,2025-04,2050,20",
        "3,1000006,\"Tie, One\",ITA,2025-03,2020,2025-04,2040,20",
        "4,1000008,\"Tie, Three\",FRA,2025-03,2020,2025-04,2040,20",
        "5,1000001,\"Rossi, Mario\",ITA,2025-03,2420,2025-04,2430,10",
        "6,1000005,,ITA,2025-03,1790,2025-04,1800,10"}},
      // The federation of the later month: 1000003 was FRA in February.
      {{"--fed", "FRA", "--since", "2025-02"},
       {"1,1000008,\"Tie, Three\",FRA,2025-02,2000,2025-04,2040,40"}},
      {{"--fed", "NOR", "--since", "2025-01"},
       {"1,537001345,\"Nine, Digits\",NOR,2025-01,2500,2025-04,2480,-20"}},
      // February against April: 1000004 has both months.
      {{"--since", "2025-02", "--count", "3"},
       {"1,1000004,\"Gappy, Gus\",ITA,2025-02,1700,2025-04,1750,50",
        "2,1000003,\"Changer, Fed\",ITA,2025-02,2110,2025-04,2150,40",
        "3,1000007,\"Tie, Two\",ITA,2025-02,2010,2025-04,2050,40"}},
      // Rapid: the months that hold it are January, March and April.
      {{"--rating", "rapid", "--all"},
       {"1,1000003,\"Changer, Fed\",ITA,2025-03,1900,2025-04,1950,50",
        "2,537001345,\"Nine, Digits\",NOR,2025-03,2450,2025-04,2460,10",
        "3,1000001,\"Rossi, Mario\",ITA,2025-03,2010,2025-04,2020,10"}},
      {{"--rating", "blitz", "--all", "--since", "2025-01"},
       {"1,1000001,\"Rossi, Mario\",ITA,2025-01,1900,2025-04,1950,50",
        "2,537001345,\"Nine, Digits\",NOR,2025-01,2400,2025-04,2390,-10"}},
  };
  for (const Case& c : cases) {
    // --csv comes first and each case's options follow it.
    std::vector<std::string> args = {"top", "gainers", "--csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Answer answer = Run(args);
    ASSERT_EQ(answer.status, kPrinted) << answer.err;
    // The CSV answer starts with kGainersCsvHeader and CRLF, before the rows Gains compares.
    EXPECT_TRUE(answer.out.starts_with(std::string(kGainersCsvHeader) + "\r\n"));
    EXPECT_EQ(Gains(answer.out), c.rows);
  }

  // The same as aligned lines.
  Answer text = Run({"top", "gainers", "--count", "2"});
  EXPECT_EQ(text.out,
            "standard rating, 2025-03 to 2025-04\n"
            "    1     1000003  Changer, Fed                      ITA  2130  2150    +20\n"
            "    2     1000007  Tie, Two                          ITA  2030  2050    +20\n");
}

// --since must name a month that holds the kind and comes before the last: 2024-12 precedes the
// history, 2025-04 is the last, and February holds no rapid ratings.
TEST_F(HistoryAnswersTest, GainersSinceAMonthNotHeldSaysWhichAreAndGivesOne) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--since", "2024-12"},
       "--since 2024-12: the rating history holds standard ratings of months from 2025-01 to "
       "2025-04, and --since takes one before the last"},
      {{"--since", "2025-04"},
       "--since 2025-04: the rating history holds standard ratings of months from 2025-01 to "
       "2025-04, and --since takes one before the last"},
      // February holds no rapid ratings.
      {{"--since", "2025-02", "--rating", "rapid"},
       "--since 2025-02: the rating history holds rapid ratings of months from 2025-01 to "
       "2025-04, and --since takes one before the last"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"top", "gainers"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Answer answer = Run(args);
    EXPECT_EQ(answer.status, kNothingMatched);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "tabula: " + c.line + "\n");
  }
  // A federation with nobody rated at both months.
  Answer answer = Run({"top", "gainers", "--fed", "GER"});
  EXPECT_EQ(answer.status, kNothingMatched);
  EXPECT_EQ(answer.out, "");

  // A history of one month of standard ratings, February's, and none of
  // rapid ones.
  h.files.Remove("TABULA.HIS");
  ASSERT_TRUE(archive::AddToHistory(h.files, "TABULA", kFeb, 1, Lists()[1].rows).ok());
  for (const char* kind : {"standard", "rapid"}) {
    answer = Run({"top", "gainers", "--rating", kind});
    EXPECT_EQ(answer.status, kNothingMatched);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, std::string("tabula: the rating history holds ") +
                              (kind[0] == 's' ? "1 month" : "0 months") + " of " + kind +
                              " ratings: two are needed\n");
  }
}

// The card's last line gives the first month, a sparkline of the standard ratings and the last
// month.
TEST_F(HistoryAnswersTest, TheCardEndsWithItsHistoryLine) {
  // Standard, January to April.
  const std::vector<chart::MonthlyRating> standard = {
      {kJan, 2400}, {kFeb, 2410}, {kMar, 2420}, {kApr, 2430}};
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8);
    terminal.utf8 = utf8;
    Answer answer = Run({"card", "1000001"});
    ASSERT_EQ(answer.status, kPrinted) << answer.err;
    const std::vector<std::string> lines = Lines(answer.out, "\n");
    // On a non-UTF-8 terminal the expected sparkline is built from CP437 glyphs and turned to
    // UTF-8 by Cp437ToUtf8 before it is compared.
    const std::string spark =
        utf8 ? chart::Sparkline(standard, chart::Glyphs::kBlocks)
             : platform::Cp437ToUtf8(chart::Sparkline(standard, chart::Glyphs::kCp437));
    EXPECT_EQ(lines.back(), "Storico Elo    : 2025-01 " + spark + " 2025-04");
  }
  // Not in the history; and the CSV card stays as it was.
  EXPECT_TRUE(Run({"card", "1000010"}).out.ends_with("\nStorico Elo    : nessun mese nello storico\n"));
  Answer csv = Run({"card", "1000001", "--csv"});
  EXPECT_EQ(csv.out.find("Storico"), std::string::npos);
}

}  // namespace
}  // namespace tabula::cli
