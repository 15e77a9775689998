/*
 * Draws fixed screens through Console calls only. ScreenFrame clears the screen, then writes the
 * status line in reverse on row 25 with the cursor hidden. It then draws the boxes and the title,
 * and the credit last. WaitScreen and KeyWaitPrompt each write one short text, and KeyWaitPrompt
 * also waits for a key.
 */
#include "console/frame.h"

#include <string>

namespace tabula::console {
namespace {

void PutChar(Console& console, int row, int column, std::uint8_t ch) {
  console.MoveTo(row, column);
  console.Write(std::string(1, static_cast<char>(ch)));
}

void PutRule(Console& console, int row, int column, std::uint8_t left, std::uint8_t fill,
             int count, std::uint8_t right) {
  // The line is count + 2 characters long, so a fill of 78 from column 1 spans all 80 columns. Its
  // last character wraps the cursor, but each piece moves to its own position first.
  std::string line(1, static_cast<char>(left));
  line.append(static_cast<std::size_t>(count), static_cast<char>(fill));
  line.push_back(static_cast<char>(right));
  console.MoveTo(row, column);
  console.Write(line);
}

}  // namespace

void ScreenFrame(Console& console, std::string_view status_text, std::string_view title_text,
                 int title_column) {
  console.Clear();
  // Later two-argument MoveTo calls leave this hidden state alone, so the frame ends with the
  // cursor hidden.
  console.MoveTo(25, 1, false);
  console.SetReverse();
  console.Write(" ");
  console.Write(status_text);
  // Switching back to normal here keeps the reverse colours to the status line alone, until the
  // title.
  console.SetNormal();
  PutRule(console, 1, 1, 201, 205, 78, 187);
  for (int row = 2; row <= 22; ++row) {
    PutChar(console, row, 1, 186);
    PutChar(console, row, 80, 186);
  }
  console.MoveTo(2, title_column);
  console.SetReverse();
  console.Write(title_text);
  console.SetNormal();
  PutRule(console, 23, 1, 200, 205, 78, 188);
  PutRule(console, 5, 3, 218, 196, 74, 191);
  for (int row = 6; row <= 22; ++row) PutChar(console, row, 3, 179);
  for (int row = 6; row <= 22; ++row) PutChar(console, row, 78, 179);
  PutRule(console, 22, 3, 192, 196, 74, 217);
  console.MoveTo(25, 47);
  // The 32-character credit starting at column 47 ends in column 78.
  console.Write(kAuthorCredit);
}

void WaitScreen(Console& console) {
  console.Clear();
  console.MoveTo(12, 35);
  console.WriteLine("Aspetta. ");
}

void KeyWaitPrompt(Console& console) {
  // The row is kept and only the column changes.
  console.MoveTo(console.row(), 15);
  console.Write("batti un tasto");
  console.WaitKey();
}

}  // namespace tabula::console
