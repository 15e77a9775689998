/*
 * Draws the main frame over text written before it. It then compares every row, without its
 * trailing blanks, and the colour pair of every cell with the expected layout. The test relies on
 * Clear removing the earlier text, and on the status line and the title being the only cells in
 * reverse colours.
 */
#include "console/frame.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fakes.h"

namespace tabula::console {
namespace {

// Row r of the console as text, trailing blanks removed.
std::string Row(const Console& console, int row) {
  std::string text = console.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// "R" for each cell of row r in reverse colours, "." for normal ones.
std::string Colours(const Console& console, int row) {
  std::string mask;
  for (int column = 1; column <= 80; ++column) {
    std::uint8_t colours = console.CellAt(row, column).colours;
    // Any colour pair other than the two known pairs fails the test.
    EXPECT_TRUE(colours == platform::kNormalColours || colours == platform::kReverseColours);
    mask += colours == platform::kReverseColours ? 'R' : '.';
  }
  return mask;
}

TEST(ScreenFrameTest, RowsAndColoursOfTheFrame) {
  testing::ScriptedTerminal terminal;
  Console console(terminal);
  // This text must be gone after the frame's Clear.
  console.Write("drawn before");
  // Title column 15 leaves columns 2 to 14, 13 blanks, between the left border and the 8-character
  // title.
  ScreenFrame(console, "Stato del programma", " Titolo ", 15);

  const std::string double_rule(78, '\xcd');
  const std::string single_rule(74, '\xc4');
  const std::string side = "\xba \xb3" + std::string(74, ' ') + "\xb3 \xba";
  const std::string empty = "\xba" + std::string(78, ' ') + "\xba";
  const std::string rows[25] = {
      "\xc9" + double_rule + "\xbb",
      "\xba             " " Titolo " + std::string(57, ' ') + "\xba",
      empty,
      empty,
      "\xba \xda" + single_rule + "\xbf \xba",
      side, side, side, side, side, side, side, side,
      side, side, side, side, side, side, side, side,
      "\xba \xc0" + single_rule + "\xd9 \xba",
      "\xc8" + double_rule + "\xbc",
      "",
      " Stato del programma" + std::string(26, ' ') + "Consultazione delle liste FIDE",
  };
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(console, row), rows[row - 1]) << row;

  const std::string normal(80, '.');
  // 14 normal cells (border and blanks), then the 8 reversed cells of " Titolo ".
  EXPECT_EQ(Colours(console, 2), std::string(14, '.') + std::string(8, 'R') + std::string(58, '.'));
  // The leading blank plus the 19 status characters make 20 reversed cells; the credit is written
  // in normal colours.
  EXPECT_EQ(Colours(console, 25), std::string(20, 'R') + std::string(60, '.'));
  for (int row : {1, 3, 5, 12, 22, 23, 24}) EXPECT_EQ(Colours(console, row), normal) << row;
  EXPECT_FALSE(console.cursor_visible());
}

}  // namespace
}  // namespace tabula::console
