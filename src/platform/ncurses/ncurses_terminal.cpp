#include "platform/ncurses/ncurses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/stop_signals.h"

// Last, and without its function-like macros (move, erase, clear...).
#define NCURSES_NOMACROS
#include <curses.h>

namespace tabula::platform {
namespace {

constexpr int kInputFd = STDIN_FILENO;
constexpr int kTerminalFd = STDOUT_FILENO;  // where ncurses writes and sets modes
constexpr std::uint8_t kCtrlC = 3;
constexpr short kNormalPair = 1;
constexpr short kReversePair = 2;

// What the signal handlers share with the program. Everything a handler
// touches is set up before the handlers are installed.
volatile sig_atomic_t g_stop_signal = 0;  // SIGINT, SIGTERM or SIGHUP received
volatile sig_atomic_t g_resized = 0;
int g_wake_pipe[2] = {-1, -1};  // a handler writes a byte so that poll wakes up
std::atomic<bool> g_in_program_mode{false};
termios g_shell_modes;
char g_reset_sequence[256];
std::size_t g_reset_length = 0;
NcursesTerminal* g_running = nullptr;
std::terminate_handler g_previous_terminate = nullptr;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr int kAllSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS,
                               SIGFPE, SIGILL,  SIGABRT, SIGQUIT, SIGWINCH};
struct sigaction g_previous[std::size(kAllSignals)];
bool g_installed[std::size(kAllSignals)] = {};
bool g_own_signal_stack = false;

static_assert(std::atomic<bool>::is_always_lock_free, "used from signal handlers");

int SignalIndex(int sig) {
  for (std::size_t i = 0; i < std::size(kAllSignals); ++i) {
    if (kAllSignals[i] == sig) return static_cast<int>(i);
  }
  return -1;
}

void Wake() {
  if (g_wake_pipe[1] >= 0) {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(g_wake_pipe[1], &byte, 1);
  }
}

// Async-signal-safe: gives the terminal back its shell modes and main screen.
void EmergencyRestore() {
  if (!g_in_program_mode.exchange(false)) return;
  const char* p = g_reset_sequence;
  std::size_t left = g_reset_length;
  while (left > 0) {
    ssize_t n = ::write(kTerminalFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::tcsetattr(kTerminalFd, TCSANOW, &g_shell_modes);
  ::tcflush(kInputFd, TCIFLUSH);
}

// Ends the process by `sig` with its default action.
[[noreturn]] void DieBySignal(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

void OnStopSignal(int sig) {
  int saved_errno = errno;
  if (g_stop_signal != 0) {
    // The program did not come back to the keyboard after the first one.
    EmergencyRestore();
    DieBySignal(sig);
  }
  g_stop_signal = sig;
  Wake();
  errno = saved_errno;
}

void OnResize(int) {
  int saved_errno = errno;
  g_resized = 1;
  Wake();
  errno = saved_errno;
}

void OnCrash(int sig, siginfo_t* info, void*) {
  EmergencyRestore();
  int index = SignalIndex(sig);
  struct sigaction previous = g_previous[index];
  if (previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  ::sigaction(sig, &previous, nullptr);
  // A fault happens again when the handler returns, and goes to the previous
  // handler; a signal that was sent (kill, raise, abort) has to be sent again.
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

bool Install(int sig, void (*handler)(int), void (*crash_handler)(int, siginfo_t*, void*),
             bool keep_ignored) {
  int index = SignalIndex(sig);
  struct sigaction previous {};
  if (::sigaction(sig, nullptr, &previous) != 0) return false;
  if (keep_ignored && previous.sa_handler == SIG_IGN) return true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (crash_handler != nullptr) {
    action.sa_sigaction = crash_handler;
    action.sa_flags |= SA_SIGINFO | SA_ONSTACK;
  } else {
    action.sa_handler = handler;
  }
  if (::sigaction(sig, &action, &g_previous[index]) != 0) return false;
  g_installed[index] = true;
  return true;
}

void UninstallHandlers() {
  for (std::size_t i = 0; i < std::size(kAllSignals); ++i) {
    if (g_installed[i]) ::sigaction(kAllSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
  if (g_own_signal_stack) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    g_own_signal_stack = false;
  }
}

// A stack overflow leaves no stack for the crash handler: it runs on a stack
// of its own, unless one is set already (the sanitizers set one).
void SetSignalStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  static char stack[64 * 1024];
  stack_t ours{};
  ours.ss_sp = stack;
  ours.ss_size = sizeof stack;
  g_own_signal_stack = ::sigaltstack(&ours, nullptr) == 0;
}

bool InstallHandlers() {
  // Installed before ncurses starts, which then leaves SIGINT, SIGTERM and
  // SIGWINCH alone. SIGTSTP is left to ncurses (raw mode makes Ctrl-Z a
  // plain byte; a stop sent from outside is handled by ncurses).
  SetSignalStack();
  bool ok = true;
  for (int sig : kStopSignalNumbers) ok = ok && Install(sig, OnStopSignal, nullptr, true);
  for (int sig : kCrashSignals) ok = ok && Install(sig, nullptr, OnCrash, false);
  ok = ok && Install(SIGWINCH, OnResize, nullptr, false);
  if (!ok) UninstallHandlers();
  return ok;
}

void ClosePipe() {
  for (int& fd : g_wake_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// Appends a terminfo string without its padding ("$<5>").
void AppendCapability(const char* name) {
  const char* value = ::tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    if (g_reset_length < sizeof g_reset_sequence) g_reset_sequence[g_reset_length++] = *p;
  }
}

bool LocaleIsUtf8() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void RestoreAtExit() {
  if (g_running != nullptr) g_running->Restore();
}

// An uncaught exception: the terminal comes back first, so that the message
// printed next is not lost with the alternate screen.
void RestoreAtTerminate() {
  EmergencyRestore();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

// The steps of NcursesTerminal::Start, in their order. Those that can fail
// give the reason, empty when they succeed, and leave nothing behind.

// Standard input and output are a terminal, and no other NcursesTerminal
// holds it.
std::string CheckTerminal() {
  if (!::isatty(kInputFd) || !::isatty(kTerminalFd)) {
    return "serve un terminale (stdin/stdout non sono un terminale)";
  }
  if (g_running != nullptr) return "il terminale è già in uso";
  return {};
}

void SetLocale() {
  std::setlocale(LC_ALL, "");
  // The screen needs UTF-8 for its box characters; a terminal session with
  // no locale set (often so for root) almost always speaks it anyway.
  if (!LocaleIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Numbers are written the same way whatever the language.
  std::setlocale(LC_NUMERIC, "C");
}

// Saves the shell's terminal modes, opens the pipe that wakes the key wait
// and installs the signal handlers, before ncurses starts.
std::string PrepareSignals() {
  if (::tcgetattr(kTerminalFd, &g_shell_modes) != 0) {
    return std::string("impossibile leggere le impostazioni del terminale: ") +
           std::strerror(errno);
  }
  if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return std::string("impossibile avviare il terminale: ") + std::strerror(errno);
  }
  g_stop_signal = 0;
  g_resized = 0;
  if (!InstallHandlers()) {
    ClosePipe();
    return "impossibile avviare il terminale: segnali non disponibili";
  }
  return {};
}

// Starts ncurses on the terminal, which must be able to move the cursor.
// On failure, undoes PrepareSignals too.
std::string OpenScreen(SCREEN** screen) {
  *screen = ::newterm(nullptr, stdout, stdin);
  const char* cursor_address = *screen != nullptr ? ::tigetstr("cup") : nullptr;
  if (cursor_address != nullptr && cursor_address != reinterpret_cast<char*>(-1)) return {};
  if (*screen != nullptr) {
    ::endwin();
    ::delscreen(*screen);
    *screen = nullptr;
  }
  ::tcsetattr(kTerminalFd, TCSANOW, &g_shell_modes);
  UninstallHandlers();
  ClosePipe();
  const char* term = std::getenv("TERM");
  return std::string("il terminale \"") + (term ? term : "") +
         "\" non va bene: serve un terminale a schermo pieno";
}

// Saves the sequences that give the terminal back, so that a crash handler
// can write them, and hooks the restore to exit and to std::terminate.
void ArmRestore() {
  g_reset_length = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmcup");
  g_in_program_mode = true;
  static bool hooks_registered = false;
  if (!hooks_registered) {
    hooks_registered = true;
    std::atexit(RestoreAtExit);
    g_previous_terminate = std::set_terminate(RestoreAtTerminate);
  }
}

// Raw bytes in, nothing echoed, no translation, no scrolling.
void SetModes() {
  ::raw();  // Ctrl-C comes as byte 3: see the header
  ::noecho();
  ::nonl();
  ::meta(stdscr, TRUE);
  ::keypad(stdscr, FALSE);
  ::intrflush(stdscr, FALSE);
  ::typeahead(-1);  // never break off a refresh because a key is waiting
  ::leaveok(stdscr, FALSE);
  ::scrollok(stdscr, FALSE);
}

// The two colour pairs; false when the terminal has no colours, which then
// shows reverse video instead.
bool SetColours() {
  if (::has_colors() && ::start_color() == OK &&
      ::init_pair(kNormalPair, COLOR_WHITE, COLOR_BLACK) == OK &&
      ::init_pair(kReversePair, COLOR_BLACK, COLOR_WHITE) == OK) {
    ::wbkgdset(stdscr, COLOR_PAIR(kNormalPair) | ' ');
    return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<NcursesTerminal> NcursesTerminal::Start(std::string* error) {
  SCREEN* screen = nullptr;
  std::string problem = CheckTerminal();
  if (problem.empty()) {
    SetLocale();
    problem = PrepareSignals();
  }
  if (problem.empty()) problem = OpenScreen(&screen);
  if (!problem.empty()) {
    if (error != nullptr) *error = "tabula: " + problem;
    return nullptr;
  }

  // From here on the terminal is the program's: every way out restores it.
  ArmRestore();
  std::unique_ptr<NcursesTerminal> terminal(new NcursesTerminal());
  terminal->screen_ = screen;
  g_running = terminal.get();
  SetModes();
  terminal->colours_ = SetColours();
  terminal->MapGlyphs();
  terminal->Resize();
  return terminal;
}

void NcursesTerminal::MapGlyphs() {
  // A glyph that the locale cannot show in one column becomes "?".
  for (int byte = 0; byte < 256; ++byte) {
    auto ch = static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    glyphs_[byte] = ::wcwidth(ch) == 1 ? ch : L'?';
  }
}

NcursesTerminal::~NcursesTerminal() { Restore(); }

void NcursesTerminal::EndBySignal(int sig) { DieBySignal(sig); }

void NcursesTerminal::Restore() {
  if (screen_ == nullptr) return;
  g_in_program_mode = false;
  ::endwin();  // main screen, cursor and shell modes back
  ::delscreen(screen_);
  screen_ = nullptr;
  ::tcsetattr(kTerminalFd, TCSADRAIN, &g_shell_modes);
  // Keys typed after the last one read (the rest of a held key, the tail of
  // a cursor key) must not land on the shell's command line.
  ::tcflush(kInputFd, TCIFLUSH);
  UninstallHandlers();
  ClosePipe();
  g_running = nullptr;
}

void NcursesTerminal::Show(const Grid& grid, const CursorState& cursor) {
  pending_ = grid;
  pending_cursor_ = cursor;
  dirty_ = full_redraw_ || pending_ != shown_ ||
           pending_cursor_.row != shown_cursor_.row ||
           pending_cursor_.column != shown_cursor_.column ||
           pending_cursor_.visible != shown_cursor_.visible;
  bool throttled = after_poll_ && Clock::now() - last_refresh_ < kRefreshInterval;
  after_poll_ = false;
  if (dirty_ && !throttled) Flush();
}

std::uint8_t NcursesTerminal::WaitKey() {
  if (screen_ == nullptr) throw InputClosed();
  after_poll_ = false;
  HandleSignals();
  if (dirty_) Flush();
  for (;;) {
    if (auto key = decoder_.Take()) return *key;
    int timeout_ms = -1;
    if (auto deadline = decoder_.Deadline()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      timeout_ms = static_cast<int>(std::max<long long>(0, left.count()));
    }
    ReadInput(timeout_ms);
  }
}

std::optional<std::uint8_t> NcursesTerminal::PollKey() {
  if (screen_ == nullptr) throw InputClosed();
  HandleSignals();
  if (dirty_ && Clock::now() - last_refresh_ >= kRefreshInterval) Flush();
  after_poll_ = true;
  if (auto key = decoder_.Take()) return key;
  ReadInput(0);
  return decoder_.Take();
}

void NcursesTerminal::ReadInput(int timeout_ms) {
  pollfd fds[2] = {{kInputFd, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  int ready = ::poll(fds, 2, timeout_ms);
  if (ready < 0 && errno != EINTR) throw InputClosed();
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
    char drain[64];
    while (::read(g_wake_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  HandleSignals();
  if (ready > 0 && fds[0].revents != 0) {
    std::uint8_t bytes[256];
    ssize_t n = ::read(kInputFd, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) throw InputClosed();
    auto now = Clock::now();
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == kCtrlC) throw Interrupted(SIGINT);
      decoder_.Feed(bytes[i], now);
    }
  }
  decoder_.Expire(Clock::now());
  // The user cannot see the screen a key would act on: it is dropped.
  if (too_small_) {
    while (decoder_.Take()) {
    }
  }
}

void NcursesTerminal::HandleSignals() {
  if (int sig = g_stop_signal; sig != 0) throw Interrupted(sig);
  if (g_resized != 0) {
    g_resized = 0;
    Resize();
  }
}

void NcursesTerminal::Resize() {
  winsize size{};
  if (::ioctl(kTerminalFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    ::resizeterm(size.ws_row, size.ws_col);
  }
  full_redraw_ = true;
  dirty_ = true;
  ::clearok(curscr, TRUE);
  Flush();
}

std::vector<std::string> TooSmallMessage(int columns, int rows) {
  std::string message = "Finestra troppo piccola (" + std::to_string(columns) + "x" +
                        std::to_string(rows) + "): servono 80 colonne e 25 righe";
  std::vector<std::string> lines(1);
  std::size_t start = 0;
  while (start < message.size()) {
    std::size_t end = std::min(message.find(' ', start), message.size());
    std::string_view word(message.data() + start, end - start);
    std::string& line = lines.back();
    if (!line.empty() && line.size() + 1 + word.size() > static_cast<std::size_t>(columns)) {
      lines.emplace_back(word);
    } else {
      if (!line.empty()) line += ' ';
      line += word;
    }
    start = end + 1;
  }
  return lines;
}

void NcursesTerminal::ShowTooSmall() {
  ::werase(stdscr);
  std::vector<std::string> lines = TooSmallMessage(COLS, LINES);
  for (int row = 0; row < LINES && row < static_cast<int>(lines.size()); ++row) {
    ::mvwaddnstr(stdscr, row, 0, lines[static_cast<std::size_t>(row)].c_str(), COLS);
  }
  if (cursor_mode_ != 0) ::curs_set(0);
  cursor_mode_ = 0;
  ::wrefresh(stdscr);
}

void NcursesTerminal::DrawCell(int row, int column, const Cell& cell) {
  bool reverse = (cell.colours & 0x70) != 0;  // any background colour
  wchar_t text[2] = {glyphs_[cell.ch], L'\0'};
  cchar_t drawn;
  if (colours_) {
    ::setcchar(&drawn, text, A_NORMAL, reverse ? kReversePair : kNormalPair, nullptr);
  } else {
    ::setcchar(&drawn, text, reverse ? A_REVERSE : A_NORMAL, 0, nullptr);
  }
  ::mvwadd_wch(stdscr, row, column, &drawn);
}

void NcursesTerminal::Flush() {
  if (screen_ == nullptr) return;
  bool fits = LINES >= kScreenRows && COLS >= kScreenColumns;
  if (!fits) {
    if (!too_small_ || full_redraw_) ShowTooSmall();
    too_small_ = true;
    full_redraw_ = false;
    last_refresh_ = Clock::now();
    return;  // the grid stays pending until the terminal is large enough
  }
  if (too_small_) full_redraw_ = true;
  too_small_ = false;
  if (full_redraw_) ::werase(stdscr);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const Cell& cell = pending_[row][column];
      if (full_redraw_ || cell != shown_[row][column]) DrawCell(row, column, cell);
    }
  }
  shown_ = pending_;
  shown_cursor_ = pending_cursor_;
  full_redraw_ = false;
  dirty_ = false;
  ::wmove(stdscr, shown_cursor_.row - 1, shown_cursor_.column - 1);
  int mode = shown_cursor_.visible ? 1 : 0;
  if (mode != cursor_mode_) ::curs_set(mode);
  cursor_mode_ = mode;
  ::wrefresh(stdscr);
  last_refresh_ = Clock::now();
}

}  // namespace tabula::platform
