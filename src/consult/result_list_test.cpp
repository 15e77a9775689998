/*
 * Tests the result list by writing a small player archive into the harness's memory files, typing
 * keys, and checking the screen captured at each key wait and the number of reads of TABULA.TXT.
 * ListRun builds and opens the archive in its constructor; Show then types the keys and runs
 * showResults, and Pages reduces each captured screen to the names on rows 3 to 22. The tests
 * cover the screen layout, clearing the list area, paging, the S card and Escape back, leaving
 * with a digit, an empty key file, failing player file reads, and examineEntry on single entries.
 */
#include "consult/result_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "consult/player_card.h"
#include "platform/failure.h"
#include "testing/archive_fixture.h"
#include "testing/screen_harness.h"

namespace tabula::consult {
namespace {

using testing::PlayerSpec;
using testing::RowOf;
using Page = std::vector<std::string>;

// Only the name is given to each PlayerSpec; every other field takes the spec's own defaults.
std::vector<PlayerSpec> Players(const std::vector<std::string>& names) {
  std::vector<PlayerSpec> players;
  for (const std::string& name : names) players.push_back({name});
  return players;
}

// "Neri, 01" to "Neri, 20" for ("Neri, ", 1, 20).
Page Numbered(const std::string& prefix, int first, int last) {
  Page names;
  // Counts up when first <= last and down otherwise, both ends included, so (prefix, 19, 1) gives
  // the names 19 down to 01, the order a backward walk writes them.
  for (int i = first; first <= last ? i <= last : i >= last; i += first <= last ? 1 : -1) {
    char digits[8];
    // Two-digit padding makes text order follow number order, so "Neri, 09" sorts before "Neri,
    // 10" in the name key.
    std::snprintf(digits, sizeof digits, "%02d", i);
    names.push_back(prefix + digits);
  }
  return names;
}

Page Reversed(Page page) {
  std::reverse(page.begin(), page.end());
  return page;
}

Page Concat(Page a, const Page& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The names (columns 10 to 40, trailing blanks removed) on list rows 3 to 22,
// up to the last row written.
Page NamesOnList(const platform::Grid& screen) {
  Page names;
  for (int row = 3; row <= 22; ++row) {
    std::string text = RowOf(screen, row);
    // Columns 10 to 40 are string indices 9 to 39, 31 characters; a row of 9 characters or fewer
    // gives an empty name.
    std::string name = text.size() > 9 ? text.substr(9, 31) : "";
    while (!name.empty() && name.back() == ' ') name.pop_back();
    names.push_back(name);
  }
  while (!names.empty() && names.back().empty()) names.pop_back();
  return names;
}

// One showing of the list on a small archive in memory.
struct ListRun {
  testing::ScreenHarness h;

  explicit ListRun(const std::vector<PlayerSpec>& players, int entries_per_node = 0) {
    archive::KeyFileShape shape;
    shape.entries_per_node = entries_per_node;
    testing::WriteArchive(h.files, players, shape);
    h.archive.OpenArchive();
    // Resetting after opening makes RecordReads count only the reads done while the list is shown.
    h.files.ResetReadCounts();
  }

  // Shows the list with the typed keys; the last key must leave it.
  void Show(const SearchRequest& request, std::string_view keys) {
    h.terminal.Type(keys);
    // The screen showResults returns is not checked here.
    showResults(h.context, request);
    // Leftover keys would mean an earlier key left the list, and the captured pages would then
    // stop short of what the test expects.
    EXPECT_TRUE(h.terminal.Exhausted()) << "the list was left before the keys ran out";
  }

  // The list as it stood at each key wait.
  std::vector<Page> Pages() const {
    std::vector<Page> pages;
    for (const platform::Grid& screen : h.terminal.shown_at_waits()) {
      pages.push_back(NamesOnList(screen));
    }
    return pages;
  }

  int RecordReads() const { return h.files.ReadCount("TABULA.TXT"); }
};

TEST(ResultListTest, ScreenLayout) {
  // "Zeta, Zoe" does not start with "Rossi" and is not listed; Luca comes before Mario because
  // lines follow the name key, not the order the players were written.
  ListRun run({{"Zeta, Zoe"},
               {"Rossi, Mario", "ITA", "2345", "w ", "12.03.85", "812345", "FM", " 12"},
               {"Rossi, Luca", "SUI", "1999", "  ", "01.01.01", "4", "  ", "  3"}});
  run.Show({"Rossi", "", ""}, "\r");
  testing::ScreenHarness& h = run.h;
  ASSERT_EQ(h.terminal.shown_at_waits().size(), 1u);
  const platform::Grid& screen = h.terminal.shown_at_waits()[0];
  const std::vector<std::string> rows = {
      "Codice   Cognome,   nome                tit Naz. Elo F  games  birth  nor",
      "",
      "4        Rossi, Luca                          SUI  1999    3  01.01.01",
      "812345   Rossi, Mario                    FM   ITA  2345   12  12.03.85 w",
  };
  // Every row besides the header and the two lines must be empty, row 2 included; row 24 holds the
  // prompt followed directly by kCardHint.
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    std::string expected = row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
    if (row == 24) {
      expected = "  A=Avanti            I=Indietro           <invio>  per  cambiare   S=Scheda";
    }
    EXPECT_EQ(RowOf(screen, row), expected) << "row " << row;
  }
  // The cursor waits on row 3 even though the prompt is on row 24; column 69 is one past the
  // prompt's 68 characters.
  EXPECT_EQ(h.console.row(), 3);
  EXPECT_EQ(h.console.column(), 69);
}

TEST(ResultListTest, ClearListAreaBlanksRowsThreeToTwentyTwoForSeventyThreeColumns) {
  testing::ScreenHarness h;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    h.console.MoveTo(row, 1);
    // Row 25 gets 79 characters, every other row 80.
    h.console.Write(std::string(row == 25 ? 79 : 80, 'x'));
  }
  clearListArea(h.console);
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    std::string text = h.console.RowText(row);
    std::string expected(row == 25 ? 79 : 80, 'x');
    // Only the first 73 columns of rows 3 to 22 are blanked; columns 74 to 80 keep their 'x'.
    if (row >= 3 && row <= 22) expected.replace(0, 73, 73, ' ');
    // RowText gives 80 columns, so row 25's expected text is padded with one blank.
    expected.resize(80, ' ');
    EXPECT_EQ(text, expected) << "row " << row;
  }
  EXPECT_EQ(h.console.row(), 3);
  EXPECT_EQ(h.console.column(), 1);
}

// Paging: the page at every key wait, and how many records were read in all
// (refused keys read nothing, which tells them apart from empty pages).
TEST(ResultListTest, PagingScenarios) {
  const Page five = {"Rossi, Aldo", "Rossi, Bruno", "Rossi, Carlo", "Rossi, Dario", "Rossi, Enzo"};
  const std::vector<PlayerSpec> around_five = Players(
      {"Rosso, Pietro", "Rossi, Carlo", "Ross, Ian", "Rossi, Aldo", "Rossi, Enzo",
       "Bianchi, Anna", "Rossi, Bruno", "Rossi, Dario", "Zeta, Zoe"});
  const Page neri20 = Numbered("Neri, ", 1, 20);
  const Page neri25 = Numbered("Neri, ", 1, 25);
  struct Scenario {
    const char* what;
    std::vector<PlayerSpec> players;
    int entries_per_node;
    SearchRequest request;
    // Typed in order; the last key, Enter, leaves the list.
    const char* keys;
    // One page per key: the wait before the first key and the wait after each key but the last, so
    // "AIiXa\r" gives six pages.
    std::vector<Page> pages;
    // Reads summed walk by walk; a refused key reads nothing, and a walk stopped by a non-matching
    // name has also read that name's record.
    int reads;
  } scenarios[] = {
      {"five matches among others: A refused, I reverses, a again",
       around_five, 2, {"Rossi", "", ""}, "AIiXa\r",
       {five, five, Reversed(five), Reversed(five), Reversed(five), five},
       6 + 6 + 6},
      {"exactly twenty matches",
       Players(Concat({"Nero, Ugo", "Nera, Eva"}, neri20)), 3, {"Neri", "", ""}, "IAAAI\r",
       {neri20, Numbered("Neri, ", 19, 1), neri20, {}, {}, Numbered("Neri, ", 20, 1)},
       20 + 20 + 20 + 1 + 20},
      {"twenty-five matches, paged forwards and back",
       Players(Concat(Concat({"Nero, Ugo"}, Reversed(neri25)), {"Nera, Eva"})), 0, {"Neri", "", ""},
       "AII\r",
       {neri20, Numbered("Neri, ", 21, 25), Numbered("Neri, ", 25, 6), Numbered("Neri, ", 5, 1)},
       20 + 6 + 20 + 6},
      {"matches run to the last name key: A stays open",
       Players({"Abate, Ada", "Zanetti, Carlo", "Zanetti, Aldo", "Zanetti, Bruno", "Mori, Ugo"}), 2,
       {"Zanetti", "", ""}, "AAI\r",
       {{"Zanetti, Aldo", "Zanetti, Bruno", "Zanetti, Carlo"}, {}, {},
        {"Zanetti, Bruno", "Zanetti, Aldo"}},
       3 + 0 + 0 + 3},
      {"backward walk reaches the first name key",
       Players({"Zeta, Zoe", "Abate, Carla", "Bianchi, Anna", "Abate, Ada", "Abate, Bice"}), 2,
       {"Abate", "", ""}, "IIA\r",
       {{"Abate, Ada", "Abate, Bice", "Abate, Carla"},
        {"Abate, Carla", "Abate, Bice", "Abate, Ada"},
        {"Abate, Carla", "Abate, Bice", "Abate, Ada"},
        {"Abate, Bice", "Abate, Carla"}},
       4 + 4 + 3},  // the failed "P\\1" reads the first entry again
      {"a surname nobody has: A refused, I empty then refused, A accepted",
       Players({"Rosa, Ida", "Rossi, Aldo", "Bianchi, Anna"}), 0, {"Rossa", "", ""}, "AIIA\r",
       {{}, {}, {}, {}, {}},
       1 + 1 + 1},
      {"a federation none of the matches has",
       around_five, 2, {"Rossi", "", "FRA"}, "AIIA\r",
       {{}, {}, {}, {}, {}},
       6 + 6 + 6},
      {"federation and hint filters skip without filling the page",
       {{"Rossi, Aldo"}, {"Rossi, Marco", "IRL"}, {"Rossi, Maria", "SUI"}, {"Rossini, Mara"},
        {"Rosso, Ugo"}},
       0, {"Rossi", "Ma", "I"}, "I\r",
       {{"Rossi, Marco", "Rossini, Mara"}, {"Rossini, Mara", "Rossi, Marco"}},
       5 + 5},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    ListRun run(s.players, s.entries_per_node);
    run.Show(s.request, s.keys);
    // The Rossini scenario shows that a skipped entry is read but writes no line: five reads give
    // two lines, and "Rossini, Mara" matches because the search key is only a prefix.
    EXPECT_EQ(run.Pages(), s.pages);
    EXPECT_EQ(run.RecordReads(), s.reads);
  }
}

// "S" and a line's number show that player's card; Escape brings back the
// same page, which the keys then go on from.
TEST(ResultListTest, SOpensTheCardOfALineAndEscapeComesBackToThePage) {
  ListRun run(Players(Concat(Numbered("Neri, ", 1, 25), {"Verdi, Ada"})));
  // Page 1, then page 2 ("A"), the card of its line 3, back; a line number
  // beyond the page shows no card; then Enter leaves.
  run.Show({"Neri", "", ""}, "AS3\r\x1bS9\r\r");
  const std::vector<platform::Grid>& shown = run.h.terminal.shown_at_waits();
  const std::vector<Page> pages = run.Pages();
  // The waits inside the line prompt and the card are not counted exactly; only the page after A,
  // the card screen and the last screen are checked.
  ASSERT_GE(shown.size(), 6u);
  // Page 0 is the first page, page 1 the one after A.
  EXPECT_EQ(pages[1], Numbered("Neri, ", 21, 25));
  // The card of "Neri, 23": this archive has no companion, and says so.
  const auto card = std::find_if(shown.begin(), shown.end(), [](const platform::Grid& g) {
    return RowOf(g, 2) == std::string(6, ' ') + kCardTitle;
  });
  ASSERT_NE(card, shown.end());
  EXPECT_EQ(RowOf(*card, 5), kNeedsCompanionText);
  // Back on the same page, prompt and all.
  const platform::Grid& back = shown.back();
  EXPECT_EQ(NamesOnList(back), Numbered("Neri, ", 21, 25));
  EXPECT_EQ(RowOf(back, 24), "  A=Avanti            I=Indietro           <invio>  per  cambiare   S=Scheda");
}

TEST(ResultListTest, DigitsLeaveOnlyUpToTheLinesOnThePage) {
  // "Verdi" matches nobody, so the page has 0 lines; "Rossi" gives 3.
  for (int lines : {0, 3}) {
    for (char digit = '0'; digit <= '9'; ++digit) {
      ListRun run(Players({"Bianchi, Anna", "Rossi, Aldo", "Rossi, Bruno", "Rossi, Carlo"}));
      // Only 1 up to the page's line count leaves: '0' never does, and no digit does on an empty
      // page.
      const bool leaves = digit >= '1' && digit - '0' <= lines;
      // A digit that leaves is the only key read; a refused one is followed by Escape.
      run.Show({lines == 0 ? "Verdi" : "Rossi", "", ""}, leaves ? std::string(1, digit)
                                                                 : std::string(1, digit) + "\x1b");
      // A digit that leaves gives one wait; a refused one gives a second wait, for the Escape that
      // leaves.
      EXPECT_EQ(run.Pages().size(), leaves ? 1u : 2u) << "page of " << lines << ", key " << digit;
      EXPECT_EQ(run.Pages()[0].size(), static_cast<std::size_t>(lines));
    }
  }
}

TEST(ResultListTest, KeyFileWithoutRecordsReturnsAtOnce) {
  ListRun run({});
  // No key is typed, so Show's check on leftover keys passes only if the list returns without
  // waiting.
  run.Show({"Rossi", "", ""}, "");
  EXPECT_EQ(run.h.terminal.waits(), 0);
  EXPECT_EQ(run.h.Row(24), "");  // no prompt
  EXPECT_EQ(run.RecordReads(), 0);
}

TEST(ResultListTest, PlayerFileFailuresReachTheErrorTrap) {
  struct Case {
    const char* what;
    void (*spoil)(testing::MemoryFileSystem&);
  } cases[] = {
      {"read error", [](testing::MemoryFileSystem& files) { files.FailReads("TABULA.TXT", EIO); }},
      {"list shorter than its index",
       [](testing::MemoryFileSystem& files) {
         // The key file stays as written while the player file under it is cut to its first 66
         // characters.
         files.SetFile("TABULA.TXT", files.Contents("TABULA.TXT").substr(0, 66));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh harness instead of ListRun, because the file must be spoiled before OpenArchive,
    // which ListRun calls in its constructor.
    testing::ScreenHarness fresh;
    testing::WriteArchive(fresh.files, Players({"Rossi, Aldo", "Rossi, Bruno"}));
    c.spoil(fresh.files);
    fresh.archive.OpenArchive();
    // Enter is typed so that a list that did show would be left, letting ADD_FAILURE report it.
    fresh.terminal.Type("\r");
    try {
      showResults(fresh.context, {"Rossi", "", ""});
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const platform::Failure& failure) {
      // Both spoilings must surface as a Failure at the player file read.
      EXPECT_EQ(failure.where(), platform::Location::kPlayerFileRead) << c.what;
    }
  }
}

// examineEntry on the entry a get command left current.
TEST(ResultListTest, ExamineEntryOutcomes) {
  struct Case {
    const char* get_key;
    SearchRequest request;
    int lines_before;
    Outcome outcome;
    bool page_full;
  } cases[] = {
      {"Rossi, Mario", {"Rossi", "", ""}, 0, Outcome::Shown, false},
      // the name prefix, compared case-sensitively
      {"Rossi, Mario", {"Rosso", "", ""}, 0, Outcome::EndOfMatches, false},
      {"Rossi, Mario", {"rossi", "", ""}, 0, Outcome::EndOfMatches, false},
      {"Rossi, Mario", {"Rossi, Mario", "", ""}, 0, Outcome::Shown, false},
      // a matching name after a get that found nothing (status 12, then 15)
      {"Rossi, Maz", {"Rossi", "", ""}, 0, Outcome::EndOfMatches, false},
      {"Zz", {"Zeta", "", ""}, 0, Outcome::EndOfMatches, false},
      {"Zeta", {"Zeta", "", ""}, 0, Outcome::Shown, false},
      // the federation's first characters, as stored
      {"Rossi, Mario", {"Rossi", "", "I"}, 0, Outcome::Shown, false},
      {"Rossi, Mario", {"Rossi", "", "ITA"}, 0, Outcome::Shown, false},
      {"Rossi, Mario", {"Rossi", "", "IT "}, 0, Outcome::Skipped, false},
      {"Rossi, Mario", {"Rossi", "", "ita"}, 0, Outcome::Skipped, false},
      {"Rossi, Mario", {"Rossi", "", "FRA"}, 0, Outcome::Skipped, false},
      // the name hint, looked for only after the prefix
      {"Rossi, Mario", {"Ros", "Ma", ""}, 0, Outcome::Shown, false},
      {"Rossi, Mario", {"Ros", "MA", ""}, 0, Outcome::Skipped, false},
      {"Rossi, Mario", {"Ro", "Ro", ""}, 0, Outcome::Skipped, false},
      {"Rossi, Mario", {"Ross", "i,", ""}, 0, Outcome::Shown, false},
      {"Rossi, Mario", {"Rossi", "i,", ""}, 0, Outcome::Skipped, false},
      {"Rossi, Mario", {"Rossi", "o ", ""}, 0, Outcome::Shown, false},
      {"Rossi, Mario", {"Rossi", "Ma", "FRA"}, 0, Outcome::Skipped, false},
      // the twentieth line fills the page
      {"Rossi, Mario", {"Rossi", "", ""}, 18, Outcome::Shown, false},
      {"Rossi, Mario", {"Rossi", "", ""}, 19, Outcome::Shown, true},
  };
  // Nodes of two entries; each case moves the current entry with its own get command, so the cases
  // share one archive.
  ListRun run({{"Zeta, Zoe", "FRA"}, {"Rossi, Mario", "ITA"}, {"Bianchi, Anna", "ITA"}}, 2);
  testing::ScreenHarness& h = run.h;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.get_key) + " / " + c.request.SearchKey + " / " + c.request.NameHint +
                 " / " + c.request.NationFilter);
    h.console.Clear();
    // The line, if written, lands on row 5, and a shown entry moves the cursor to row 6, column 1.
    h.console.MoveTo(5, 1);
    h.archive.IndexKeyNumber = 1;
    h.archive.IndexKeyTexts[1] = c.get_key;
    // The get leaves current the first entry at or after the key text: "Rossi, Maz" lands on
    // "Zeta, Zoe", which fails the "Rossi" prefix (EndOfMatches), while "Zeta" lands on "Zeta,
    // Zoe" and shows it.
    h.archive.GetIndexEntry();
    ListWalk walk;
    // 19 lines before makes the shown entry the twentieth, so page_full is true; with 18 it is the
    // nineteenth.
    walk.LineCount = c.lines_before;
    // The hint is sought only in the name after the prefix: with "Ro" the rest "ssi, Mario" has no
    // "Ro", so it is Skipped; with "Ross" the rest "i, Mario" has "i,", so it is Shown. The
    // federation filter compares the first characters of the stored federation, so "I" and "ITA"
    // match "ITA" but "IT " does not.
    const Examination e = examineEntry(h.archive, h.console, c.request, walk);
    EXPECT_EQ(e.outcome, c.outcome);
    EXPECT_EQ(e.page_full, c.page_full);
    // Only a shown entry counts and writes its line, ending it.
    const bool shown = c.outcome == Outcome::Shown;
    EXPECT_EQ(walk.LineCount, c.lines_before + (shown ? 1 : 0));
    // Columns 10 to 21 hold the twelve characters of "Rossi, Mario", or "Zeta, Zoe" padded with
    // three blanks.
    const std::string name = h.Row(5).size() > 9 ? h.Row(5).substr(9, 12) : "";
    EXPECT_EQ(name, !shown ? "" : c.get_key[0] == 'Z' ? "Zeta, Zoe   " : "Rossi, Mario");
    EXPECT_EQ(h.console.row(), shown ? 6 : 5);
    EXPECT_EQ(h.console.column(), 1);
  }
}

}  // namespace
}  // namespace tabula::consult
