// The ranking menu: its screen, the keys that act and those that do not, and
// the scope kept for the whole run.
#include "rankings/ranking_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/screen_harness.h"

namespace tabula::rankings {
namespace {

// The whole expected screen of 25 rows, with row 18 ending in the given label. Columns in the menu
// table count from 1, so column 20 is 19 leading blanks here. Rows the menu leaves empty compare
// as empty lines.
std::string MenuScreen(const char* label) {
  std::string rows[26];
  rows[2] = "                   LETTURA CLASSIFICHE";
  rows[4] = "Ogni volta che si legge una classifica, si produce automaticamente un file con";
  rows[5] = "suffisso .TXT uguale al tipo e alla lunghezza della classifica letta.";
  rows[10] = "                   ASSOLUTA  . . . . . . . . 1";
  rows[12] = "                   FEMMINILE . . . . . . . . 2";
  rows[14] = "                   UNDER 20  . . . . . . . . 3";
  rows[16] = "                   UNDER 16  . . . . . . . . 4";
  rows[18] = std::string("                   Tutti o solo Italia   . . 5  ") + label;
  rows[20] = "                   TORNA     . . . . . . . . 0";
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += rows[row] + "\n";
  return screen;
}

// A single "0" leaves the loop after one drawing, with the starting scope 0 showing "Ital.". The
// substring check pins the label right after the "5  " of row 18.
TEST(RankingMenu, DrawsEveryTextWithTheScopeLabel) {
  testing::ScreenHarness h;
  h.terminal.Type("0");
  ShowRankingMenu(h.context);
  EXPECT_EQ(h.Screen(), MenuScreen("Ital."));
  EXPECT_EQ(h.console.RowText(18).substr(19, 34), "Tutti o solo Italia   . . 5  Ital.");
}

TEST(RankingMenu, OnlyTheDigitsZeroToFiveAct) {
  struct Case {
    std::string keys;
    shell::NextScreen next;
    int scope;
  };
  // Control keys, a blank, letters, the characters just below '0' and just above '9', the digits 6
  // to 9 and a byte above 127 must all be read and dropped without leaving the loop.
  const std::string ignored = std::string("\x1b\r\x08 aZ/:6789!") + "\xe9";
  // Each 5 flips the scope, so an odd number of 5s ends at scope 1 ("tutti") and an even number
  // back at 0. Exhausted shows that no key stopped the loop early.
  const Case cases[] = {
      {ignored + "0", shell::MainMenuScreen{}, 0},
      {ignored + "1", shell::RankingListingScreen{1}, 0},
      {"2", shell::RankingListingScreen{2}, 0},
      {"3", shell::RankingListingScreen{3}, 0},
      {ignored + "4", shell::RankingListingScreen{4}, 0},
      {"5" + ignored + "1", shell::RankingListingScreen{1}, 1},
      {"55" + ignored + "0", shell::MainMenuScreen{}, 0},
      {"555" + ignored + "3", shell::RankingListingScreen{3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("keys \"" + c.keys + "\"");
    testing::ScreenHarness h;
    h.terminal.Type(c.keys);
    shell::NextScreen next = ShowRankingMenu(h.context);
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(h.context.RankingScope, c.scope);
    EXPECT_TRUE(h.terminal.Exhausted());
    EXPECT_EQ(h.Screen(), MenuScreen(c.scope == 0 ? "Ital." : "tutti"));
  }
}

// The scope lives in the context, so a second visit that leaves at once still draws "tutti".
TEST(RankingMenu, ScopeIsKeptAcrossVisits) {
  testing::ScreenHarness h;
  h.terminal.Type("5");
  h.terminal.Type("0");
  EXPECT_EQ(ShowRankingMenu(h.context), shell::NextScreen{shell::MainMenuScreen{}});
  EXPECT_EQ(h.Row(18), "                   Tutti o solo Italia   . . 5  tutti");

  h.console.Clear();  // the main menu in between
  h.terminal.Type("0");
  ShowRankingMenu(h.context);
  EXPECT_EQ(h.Row(18), "                   Tutti o solo Italia   . . 5  tutti");
  EXPECT_EQ(h.context.RankingScope, 1);
}

}  // namespace
}  // namespace tabula::rankings
