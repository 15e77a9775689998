// The console device: shows a 25x80 grid of code page 437 cells and delivers
// keys as one-byte codes. The ncursesw backend and the scripted test double
// both implement it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace tabula::platform {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

// A colour pair as foreground | background << 4, as the PC text modes keep it.
constexpr std::uint8_t kNormalColours = 0x07;   // white on black
constexpr std::uint8_t kReverseColours = 0x70;  // black on white

struct Cell {
  std::uint8_t ch = ' ';  // code page 437
  std::uint8_t colours = kNormalColours;
  bool operator==(const Cell&) const = default;
};

using Grid = std::array<std::array<Cell, kScreenColumns>, kScreenRows>;

struct CursorState {
  int row = 1;  // 1-based
  int column = 1;
  bool visible = true;
};

// Thrown by WaitKey when no key can ever come again (the terminal went away,
// or a test script ran out). The program ends when it sees it.
class InputClosed : public std::runtime_error {
 public:
  InputClosed() : std::runtime_error("input closed") {}
};

// Thrown by WaitKey and PollKey when the user interrupts the program
// (Ctrl-C) or a signal asks it to end (SIGTERM, SIGHUP). The screens unwind,
// closing and flushing their files on the way, and the program ends by that
// signal once the terminal is restored.
class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int signal_number)
      : std::runtime_error("interrupted"), signal_number_(signal_number) {}
  int signal_number() const { return signal_number_; }

 private:
  int signal_number_;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Makes the terminal show the grid and the cursor. Called before every wait
  // and poll; a backend may skip work when nothing changed.
  virtual void Show(const Grid& grid, const CursorState& cursor) = 0;
  // Waits for one key; throws InputClosed when none can come.
  virtual std::uint8_t WaitKey() = 0;
  // The key that is waiting, taken off the keyboard, or nothing at once.
  virtual std::optional<std::uint8_t> PollKey() = 0;
};

}  // namespace tabula::platform
