// Test doubles for the console device, the clock and the command runner.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/command.h"
#include "platform/file.h"
#include "platform/terminal.h"

namespace tabula::testing {

// Delivers scripted keys. Keys queued with Type reach WaitKey only; keys
// queued with PressDuringListing are also taken by PollKey, so a test decides
// which keys "are waiting" when a listing polls. When the script is used up,
// WaitKey throws platform::InputClosed.
class ScriptedTerminal : public platform::Terminal {
 public:
  void Type(std::string_view keys);
  void Type(std::uint8_t key) { keys_.push_back({key, false}); }
  void PressDuringListing(std::uint8_t key) { keys_.push_back({key, true}); }
  // The next wait or poll that reaches this point throws Interrupted(sig).
  void Interrupt(int sig) { keys_.push_back({0, true, sig}); }
  bool Exhausted() const { return keys_.empty(); }
  int waits() const { return waits_; }
  int polls() const { return polls_; }
  // What the terminal was last asked to show.
  const platform::Grid& last_shown() const { return last_shown_; }
  // What it showed at each wait for a key, oldest first.
  const std::vector<platform::Grid>& shown_at_waits() const { return shown_at_waits_; }

  void Show(const platform::Grid& grid, const platform::CursorState& cursor) override;
  std::uint8_t WaitKey() override;
  std::optional<std::uint8_t> PollKey() override;

 private:
  struct Key {
    std::uint8_t code;
    bool pollable;
    int interrupt_signal = 0;
  };
  // Takes the front key; an interruption queued there is thrown.
  std::uint8_t TakeKey();

  std::deque<Key> keys_;
  platform::Grid last_shown_{};
  std::vector<platform::Grid> shown_at_waits_;
  int waits_ = 0;
  int polls_ = 0;
};

// Row r (from 1) of a grid as text, trailing blanks removed.
std::string RowOf(const platform::Grid& grid, int row);

// A writable file that keeps what is appended, for standard output and
// error in tests.
class StringFile : public platform::WritableFile {
 public:
  std::string text;
  int Append(std::string_view bytes) override {
    text += bytes;
    return 0;
  }
  int Flush() override { return 0; }
  int Sync() override { return 0; }
  int Close() override { return 0; }
};

class FixedClock : public platform::Clock {
 public:
  explicit FixedClock(int year) : year_(year) {}
  void set_year(int year) { year_ = year; }
  int Year() const override { return year_; }
  platform::MonthNumber Month() const override { return platform::MakeMonth(year_, month_); }
  void set_month(int month) { month_ = month; }

 private:
  int year_;
  int month_ = 1;
};

// Records command lines, writes a scripted output and runs an optional action
// (e.g. writing new key files) in place of a real process.
class FakeCommandRunner : public platform::CommandRunner {
 public:
  std::vector<std::string> commands;
  std::string output;
  int exit_status = 0;
  std::function<void()> action;

  int Run(const std::string& command_line,
          const std::function<void(std::string_view)>& out) override {
    commands.push_back(command_line);
    if (action) action();
    if (!output.empty()) out(output);
    return exit_status;
  }
};

}  // namespace tabula::testing
