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
  shown_at_waits_.push_back(last_shown_);
  if (keys_.empty()) throw platform::InputClosed();
  if (int sig = keys_.front().interrupt_signal) {
    keys_.pop_front();
    throw platform::Interrupted(sig);
  }
  std::uint8_t key = keys_.front().code;
  keys_.pop_front();
  return key;
}

std::optional<std::uint8_t> ScriptedTerminal::PollKey() {
  ++polls_;
  if (keys_.empty() || !keys_.front().pollable) return std::nullopt;
  if (int sig = keys_.front().interrupt_signal) {
    keys_.pop_front();
    throw platform::Interrupted(sig);
  }
  std::uint8_t key = keys_.front().code;
  keys_.pop_front();
  return key;
}

std::string RowOf(const platform::Grid& grid, int row) {
  std::string text;
  for (const auto& cell : grid[row - 1]) text.push_back(static_cast<char>(cell.ch));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace tabula::testing
