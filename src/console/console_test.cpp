/*
 * Checks the console model through its public reads. The tests cover cursor movement, wrapping at
 * column 80, scrolling from the bottom row, the number format and what Clear resets. They also
 * check that the grid is shown before a key is read, the upper-case folding of keys, and how the
 * listing pause uses two keys. ScriptedTerminal feeds the typed keys and keeps what was last
 * shown.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "console/keys.h"
#include "testing/fakes.h"

namespace tabula::console {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  testing::ScriptedTerminal terminal;
  Console console{terminal};
};

TEST_F(ConsoleTest, WritingMovesTheCursorAndLineEndsGoToColumnOne) {
  console.MoveTo(3, 5);
  console.Write("abc");
  EXPECT_EQ(console.row(), 3);
  // Starting at column 5, three characters leave the cursor at 5 + 3 = 8.
  EXPECT_EQ(console.column(), 8);
  console.WriteLine("d");
  EXPECT_EQ(console.row(), 4);
  EXPECT_EQ(console.column(), 1);
  // RowText is 0-based, so offset 4 with length 4 covers columns 5 to 8.
  EXPECT_EQ(console.RowText(3).substr(4, 4), "abcd");
}

TEST_F(ConsoleTest, ACharacterInColumnEightyWrapsToTheNextRow) {
  console.MoveTo(2, 79);
  // 'x' fills column 79 and 'y' fills column 80, which wraps the cursor; 'z' then lands in row 3,
  // column 1, leaving the cursor at column 2.
  console.Write("xyz");
  EXPECT_EQ(console.CellAt(2, 79).ch, 'x');
  EXPECT_EQ(console.CellAt(2, 80).ch, 'y');
  EXPECT_EQ(console.CellAt(3, 1).ch, 'z');
  EXPECT_EQ(console.row(), 3);
  EXPECT_EQ(console.column(), 2);
}

TEST_F(ConsoleTest, ALineEndOnTheBottomRowScrollsTheWholeScreen) {
  console.MoveTo(1, 1);
  console.Write("top");
  console.MoveTo(25, 1);
  console.Write("bottom");
  console.NewLine();
  // "top" has scrolled off: row 1 now holds what was row 2, which was blank.
  EXPECT_EQ(console.RowText(1).substr(0, 3), "   ");
  EXPECT_EQ(console.RowText(24).substr(0, 6), "bottom");
  EXPECT_EQ(console.RowText(25), std::string(80, ' '));
  EXPECT_EQ(console.row(), 25);
  EXPECT_EQ(console.column(), 1);
}

TEST_F(ConsoleTest, NumbersHaveASignPlaceAndATrailingBlank) {
  struct Case {
    long long value;
    const char* text;
  } cases[] = {{0, " 0 "}, {1234, " 1234 "}, {-7, "-7 "}, {70000, " 70000 "}};
  for (const auto& c : cases) {
    // Clear between cases puts each number at row 1, column 1, so the cursor should end one column
    // past the text.
    console.Clear();
    console.WriteNumber(c.value);
    EXPECT_EQ(console.RowText(1).substr(0, std::string(c.text).size()), c.text) << c.value;
    EXPECT_EQ(console.column(), static_cast<int>(std::string(c.text).size()) + 1);
  }
}

TEST_F(ConsoleTest, ClearBlanksEveryCellInNormalColoursAndHomesTheCursor) {
  console.SetReverse();
  console.MoveTo(25, 70);
  console.Write("status");
  console.SetNormal();
  console.MoveTo(10, 10, false);
  console.Clear();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(console.CellAt(row, column), platform::Cell{}) << row << "," << column;
    }
  }
  EXPECT_EQ(console.row(), 1);
  EXPECT_EQ(console.column(), 1);
  // Clear keeps the hidden cursor that MoveTo(10, 10, false) set.
  EXPECT_FALSE(console.cursor_visible());
}

TEST_F(ConsoleTest, TheModelIsShownBeforeEveryWait) {
  terminal.Type("k");
  console.Write("seen");
  EXPECT_EQ(console.WaitKey(), 'k');
  // The grid shown before the key was read already holds the 's' of "seen" at row 1, column 1.
  EXPECT_EQ(terminal.last_shown()[0][0].ch, 's');
}

TEST(FoldKeyTest, OnlyLowerCaseLettersAreFolded) {
  struct Case {
    std::uint8_t in, out;
  } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {96, 96}, {'{', '{'},
               {'A', 'A'}, {'5', '5'}, {'$', '$'}, {130, 130}, {141, 141}};
  // 96 and '{' sit just outside 'a' to 'z', and codes above 127 must also pass through unchanged.
  for (const auto& c : cases) EXPECT_EQ(FoldKey(c.in), c.out) << int(c.in);
}

TEST_F(ConsoleTest, ListingPauseCheckDecidesOnTheSecondKey) {
  // No key waiting: continue without waiting.
  EXPECT_EQ(ListingPauseCheck(console), PauseAnswer::kContinue);
  // With nothing waiting, PollKey finds no key, so no wait is expected.
  EXPECT_EQ(terminal.waits(), 0);
  // A waiting Escape only pauses; the next key decides.
  terminal.PressDuringListing(kEscape);
  terminal.Type("x");
  // The Escape pressed during the listing is dropped, and the typed "x" decides.
  EXPECT_EQ(ListingPauseCheck(console), PauseAnswer::kContinue);
  terminal.PressDuringListing('q');
  terminal.Type(kEscape);
  // This time a dropped 'q' is followed by Escape, which abandons; Exhausted then shows that every
  // key was consumed.
  EXPECT_EQ(ListingPauseCheck(console), PauseAnswer::kAbandon);
  EXPECT_TRUE(terminal.Exhausted());
}

}  // namespace
}  // namespace tabula::console
