// The console on a real terminal, through ncursesw. This is the only file of
// the program that talks to curses.
//
// Showing: the 25x80 grid sits at the top-left of the terminal's alternate
// screen, every byte drawn as its code page 437 character (control codes as
// their glyphs, so a byte from a file never drives the terminal). Normal
// cells are white on black, cells with a background colour black on white
// (reverse video when the terminal has no colours). Only cells that changed
// since the last refresh are drawn. A terminal smaller than 80x25 shows a
// short message instead until it is made large enough, and keys typed
// meanwhile are dropped, since the screen they would act on is not shown; a
// resize redraws all.
//
// Keys: the terminal is in raw mode with the keypad off, so every byte comes
// to KeyDecoder, which makes the one-byte key codes (a lone Escape after
// 50 ms, multi-code keys dropped, UTF-8 to code page 437).
//
// Ways out, each leaving the terminal as it was found:
// - Restore (or the destructor), at the normal end and after the error trap;
//   also run from std::exit and before an uncaught exception's message.
// - Ctrl-C: in raw mode it arrives as byte 3, never as a key: the wait or
//   poll throws Interrupted(SIGINT), the screens unwind (closing their files)
//   and the program, once the terminal is restored, ends by EndBySignal
//   (status 130 in the shell).
// - SIGINT, SIGTERM, SIGHUP from outside: the handler only records the
//   signal; the next wait or poll throws Interrupted for it. A second one
//   ends the program at once, from the handler. Signals that were ignored at
//   start (nohup, background jobs) stay ignored.
// - End of input or a read error (the terminal went away): WaitKey throws
//   InputClosed, so the program ends instead of spinning.
// - A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT): the handler
//   writes the reset sequences saved at start and puts back the saved
//   terminal modes, both async-signal-safe, then hands the signal to the
//   handler that was there before (the default, or a sanitizer's).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/terminal.h"

struct screen;  // ncurses' SCREEN

namespace tabula::platform {

// The message shown by a terminal of `columns` x `rows`, too small for the
// grid, broken between words into lines of at most `columns` characters (a
// line is never wider unless a single word is).
std::vector<std::string> TooSmallMessage(int columns, int rows);

class NcursesTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output. Gives nullptr and
  // a one-line message in `error` when they are not a terminal or it cannot
  // be used. Only one can be running at a time.
  static std::unique_ptr<NcursesTerminal> Start(std::string* error);

  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  // Gives the terminal back as it was found (modes, main screen, cursor).
  // Safe to call more than once; nothing is shown afterwards.
  void Restore();

  // Shows the grid at once, except between polls: a listing shows and polls
  // once per line, and there the terminal is refreshed at most once per
  // kRefreshInterval; a change held back is shown by the next wait, or by
  // the next poll or show once the interval has passed.
  void Show(const Grid& grid, const CursorState& cursor) override;
  // Shows what is pending, then waits for a key.
  std::uint8_t WaitKey() override;
  std::optional<std::uint8_t> PollKey() override;

  static constexpr std::chrono::milliseconds kRefreshInterval{30};

  // Ends the process by `sig` with its default action, as if the signal had
  // not been caught. Call it after Restore.
  [[noreturn]] static void EndBySignal(int sig);

 private:
  using Clock = std::chrono::steady_clock;

  NcursesTerminal() = default;

  // Which wide character shows each code page 437 byte.
  void MapGlyphs();
  void Flush();
  void DrawCell(int row, int column, const Cell& cell);
  void ShowTooSmall();
  void Resize();
  void HandleSignals();
  // Reads what the terminal has sent, waiting at most `timeout_ms` (-1: no
  // limit) for the first byte. Throws InputClosed at end of input.
  void ReadInput(int timeout_ms);

  struct screen* screen_ = nullptr;
  bool colours_ = false;
  wchar_t glyphs_[256] = {};

  Grid pending_{};
  CursorState pending_cursor_{};
  Grid shown_{};
  CursorState shown_cursor_{};
  bool dirty_ = true;
  bool full_redraw_ = true;
  bool too_small_ = false;
  int cursor_mode_ = -1;  // what curs_set was last given
  Clock::time_point last_refresh_{};
  bool after_poll_ = false;  // the last call was PollKey

  KeyDecoder decoder_;
};

}  // namespace tabula::platform
