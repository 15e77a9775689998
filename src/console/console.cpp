/*
 * Keeps the whole screen in memory as a 1-based grid of cells, plus a cursor and a current colour
 * pair. Put and Write store cells at the cursor and move it on, and AdvanceRow handles both
 * wrapping and line ends. AdvanceRow scrolls the grid once the cursor is on the last row. The
 * terminal sees the grid only when Present, WaitKey or PollKey hands it to Show, so all writes
 * made between those calls reach the terminal together.
 */
#include "console/console.h"

#include <algorithm>
#include <cstdlib>

namespace tabula::console {

using platform::kScreenColumns;
using platform::kScreenRows;

Console::Console(platform::Terminal& terminal) : terminal_(terminal) { Clear(); }

void Console::Clear() {
  // Only the cells and the position are reset: colours_ and cursor_.visible keep their values, so
  // later writes use whatever colours were last set.
  for (auto& row : grid_) row.fill(platform::Cell{});
  cursor_.row = 1;
  cursor_.column = 1;
}

void Console::MoveTo(int row, int column) {
  // Clamping keeps the grid indexes in Put and Write in range; for example, MoveTo(0, 90) lands on
  // row 1, column 80.
  cursor_.row = std::clamp(row, 1, kScreenRows);
  cursor_.column = std::clamp(column, 1, kScreenColumns);
}

void Console::MoveTo(int row, int column, bool visible) {
  MoveTo(row, column);
  cursor_.visible = visible;
}

void Console::Put(std::uint8_t ch) {
  grid_[cursor_.row - 1][cursor_.column - 1] = platform::Cell{ch, colours_};
  if (cursor_.column == kScreenColumns) {
    AdvanceRow();
  } else {
    ++cursor_.column;
  }
}

void Console::AdvanceRow() {
  cursor_.column = 1;
  if (cursor_.row < kScreenRows) {
    ++cursor_.row;
    return;
  }
  // On the last row the cursor stays put: rows 2 to 25 are moved up one place, then the freed
  // bottom row is blanked.
  std::move(grid_.begin() + 1, grid_.end(), grid_.begin());
  grid_[kScreenRows - 1].fill(platform::Cell{});
}

void Console::Write(std::string_view text) {
  // Row by row: the part that fits before column 80 in one copy, then the
  // character that lands in column 80 wraps as Put does.
  while (!text.empty()) {
    // room is how many cells remain before column 80. At column 79 it is 1, so one character is
    // copied directly and the next goes through Put, which writes column 80 and wraps.
    auto room = static_cast<std::size_t>(kScreenColumns - cursor_.column);
    std::size_t n = std::min(room, text.size());
    auto& row = grid_[cursor_.row - 1];
    for (std::size_t i = 0; i < n; ++i) {
      row[cursor_.column - 1 + i] = platform::Cell{static_cast<std::uint8_t>(text[i]), colours_};
    }
    cursor_.column += static_cast<int>(n);
    text.remove_prefix(n);
    if (!text.empty()) {
      Put(static_cast<std::uint8_t>(text.front()));
      text.remove_prefix(1);
    }
  }
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  NewLine();
}

void Console::NewLine() { AdvanceRow(); }

void Console::WriteNumber(long long value) { Write(NumberText(value)); }

void Console::Present() { terminal_.Show(grid_, cursor_); }

std::uint8_t Console::WaitKey() {
  terminal_.Show(grid_, cursor_);
  return terminal_.WaitKey();
}

std::optional<std::uint8_t> Console::PollKey() {
  terminal_.Show(grid_, cursor_);
  return terminal_.PollKey();
}

const platform::Cell& Console::CellAt(int row, int column) const {
  return grid_[std::clamp(row, 1, kScreenRows) - 1][std::clamp(column, 1, kScreenColumns) - 1];
}

std::string Console::RowText(int row) const {
  std::string text;
  text.reserve(kScreenColumns);
  for (const auto& cell : grid_[std::clamp(row, 1, kScreenRows) - 1]) {
    text.push_back(static_cast<char>(cell.ch));
  }
  return text;
}

std::string NumberText(long long value) {
  // A non-negative value gets a blank in the sign place, so 0 gives " 0 " and -7 gives "-7 ".
  std::string text = value < 0 ? "-" : " ";
  // Negating in unsigned arithmetic also gives the right magnitude for the most negative long
  // long, whose negation would overflow as a signed value.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

}  // namespace tabula::console
