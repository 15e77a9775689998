// The console model: a 25x80 grid of code page 437 cells with a colour pair
// each, a cursor with a visibility, and the keyboard. Every screen writes
// here; the terminal backend only shows it, and tests read it back.
//
// Writing moves the cursor one column per character; a character written in
// column 80, or a line end, moves it to column 1 of the next row. A line end
// or wrap on row 25 scrolls the whole screen up one row (rows 1 to 25, as the
// PC's teletype output does) and leaves the cursor at row 25, column 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace tabula::console {

constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;

class Console {
 public:
  explicit Console(platform::Terminal& terminal);

  // Blanks the whole screen, row 25 included, in normal colours and puts
  // the cursor at row 1, column 1. The visibility stays as it was.
  void Clear();
  void MoveTo(int row, int column);
  void MoveTo(int row, int column, bool visible);
  void SetCursorVisible(bool visible) { cursor_.visible = visible; }
  void SetColours(std::uint8_t colours) { colours_ = colours; }
  void SetNormal() { colours_ = platform::kNormalColours; }
  void SetReverse() { colours_ = platform::kReverseColours; }

  // Writes bytes at the cursor, each as the code page 437 character it
  // stands for (control codes included: they are characters here).
  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  void NewLine();
  // " 123 " or "-123 ": sign place, digits, one blank.
  void WriteNumber(long long value);

  int row() const { return cursor_.row; }
  int column() const { return cursor_.column; }
  bool cursor_visible() const { return cursor_.visible; }

  // Makes the terminal show the model now (waits and polls do it anyway).
  void Present();
  // Shows the model, then waits for one key.
  std::uint8_t WaitKey();
  // Shows the model, then takes the waiting key, if any, without waiting.
  std::optional<std::uint8_t> PollKey();

  // Reading the model back.
  const platform::Cell& CellAt(int row, int column) const;
  std::string RowText(int row) const;  // the 80 bytes of a row
  const platform::Grid& grid() const { return grid_; }

 private:
  void Put(std::uint8_t ch);
  void AdvanceRow();

  platform::Terminal& terminal_;
  platform::Grid grid_{};
  platform::CursorState cursor_{};
  std::uint8_t colours_ = platform::kNormalColours;
};

// A text at a row and column, as the menus lay out their items.
struct PlacedText {
  int row;
  int column;
  const char* text;
};

// " 123 " for 123, "-5 " for -5: the form in which numbers are written.
std::string NumberText(long long value);

}  // namespace tabula::console
