/*
 * Implements the scripted terminal's key delivery and the row helper: WaitKey and PollKey each
 * count their calls and take keys from the same queue through TakeKey, which throws a queued
 * interruption instead of returning a key.
 */
#include "testing/fakes.h"

namespace tabula::testing {

void ScriptedTerminal::Type(std::string_view keys) {
  for (char c : keys) keys_.push_back({static_cast<std::uint8_t>(c), false});
}

void ScriptedTerminal::Show(const platform::Grid& grid, const platform::CursorState&) {
  last_shown_ = grid;
}

std::uint8_t ScriptedTerminal::WaitKey() {
  ++waits_;
  // The grid is recorded even on the final wait that throws InputClosed, so a test can see what
  // was on screen when the script ran out.
  shown_at_waits_.push_back(last_shown_);
  if (keys_.empty()) throw platform::InputClosed();
  return TakeKey();
}

std::optional<std::uint8_t> ScriptedTerminal::PollKey() {
  ++polls_;
  if (keys_.empty() || !keys_.front().pollable) return std::nullopt;
  return TakeKey();
}

std::uint8_t ScriptedTerminal::TakeKey() {
  Key next = keys_.front();
  keys_.pop_front();
  if (next.interrupt_signal != 0) throw platform::Interrupted(next.interrupt_signal);
  return next.code;
}

std::string RowOf(const platform::Grid& grid, int row) {
  std::string text;
  for (const auto& cell : grid[row - 1]) text.push_back(static_cast<char>(cell.ch));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace tabula::testing
