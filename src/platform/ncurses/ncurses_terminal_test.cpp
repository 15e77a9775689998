// The terminal backend runs in a child process on a pseudo-terminal; the
// test types on the master side, reads what the child draws and checks the
// terminal modes it leaves behind.
#include "platform/ncurses/ncurses_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace tabula::platform {
namespace {

constexpr int kInputClosedStatus = 42;

// One child process with a pseudo-terminal as its controlling terminal and
// standard input and output. The child reports through a pipe: "R" once the
// terminal is started, then each key it reads.
class PtyChild {
 public:
  PtyChild(int rows, int columns) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    ::grantpt(master_);
    ::unlockpt(master_);
    // Held open here too, so that the modes can be read after the child ends.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    ::tcgetattr(slave_, &initial_modes_);
    SetSize(rows, columns);
    EXPECT_EQ(::pipe(report_), 0);
  }

  ~PtyChild() {
    if (pid_ > 0 && !finished_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, report_[0], report_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // Runs `body` in the child with the started terminal; the child ends with
  // status 0 when it returns, kInputClosedStatus on InputClosed.
  void Run(const std::function<void(NcursesTerminal&, int report_fd)>& body,
           bool ignore_hangup = false, bool quiet = false) {
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, STDIN_FILENO);
      ::dup2(slave_, STDOUT_FILENO);
      if (quiet) {
        int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, STDERR_FILENO);
      }
      ::close(master_);
      ::close(report_[0]);
      if (ignore_hangup) ::signal(SIGHUP, SIG_IGN);
      ::setenv("TERM", "xterm", 1);
      std::string error;
      auto terminal = NcursesTerminal::Start(&error);
      if (!terminal) ::_exit(3);
      Report(report_[1], 'R');
      try {
        body(*terminal, report_[1]);
      } catch (const InputClosed&) {
        terminal->Restore();
        ::_exit(kInputClosedStatus);
      } catch (...) {
        ::_exit(4);
      }
      terminal->Restore();
      ::_exit(0);
    }
    ::close(report_[1]);
    report_[1] = -1;
  }

  static void Report(int fd, char c) { [[maybe_unused]] auto n = ::write(fd, &c, 1); }

  // Reads the report and the screen output until `done` holds or the child
  // has been silent too long. Gives whether `done` held.
  bool PumpUntil(const std::function<bool()>& done) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      pollfd fds[2] = {{master_, POLLIN, 0}, {report_[0], POLLIN, 0}};
      if (::poll(fds, 2, 100) <= 0) continue;
      char buffer[4096];
      if (fds[0].revents != 0) {
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
      }
      if (fds[1].revents != 0) {
        ssize_t n = ::read(report_[0], buffer, sizeof buffer);
        if (n > 0) report_text_.append(buffer, static_cast<std::size_t>(n));
        if (n == 0) report_closed_ = true;
      }
      if (report_closed_ && fds[0].revents == 0) {
        // The child is gone or about to be: check once more, then stop.
        if (!done() && Exited()) return done();
      }
    }
    return true;
  }

  bool WaitReady() {
    return PumpUntil([this] { return !report_text_.empty(); }) && report_text_[0] == 'R';
  }
  bool WaitOutput(const std::string& text) {
    return PumpUntil([&] { return output_.find(text) != std::string::npos; });
  }
  bool WaitReport(std::size_t length) {
    return PumpUntil([&] { return report_text_.size() >= length; });
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void SetSize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  void HangUp() {
    ::close(master_);
    master_ = -1;
  }
  pid_t pid() const { return pid_; }

  // Waits for the child to end; gives its wait status.
  int Finish() {
    PumpUntil([this] { return Exited(); });
    if (!finished_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      finished_ = true;
      ADD_FAILURE() << "the child did not end";
    }
    Drain();
    return status_;
  }

  bool ModesRestored() const {
    termios now{};
    if (::tcgetattr(slave_, &now) != 0) return false;
    return now.c_lflag == initial_modes_.c_lflag && now.c_iflag == initial_modes_.c_iflag &&
           now.c_oflag == initial_modes_.c_oflag && now.c_cflag == initial_modes_.c_cflag;
  }

  // What was typed and is still waiting unread in the terminal.
  std::string PendingInput() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    ::tcsetattr(slave_, TCSANOW, &modes);
    std::string pending;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(slave_, buffer, sizeof buffer)) > 0) {
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    return pending;
  }

  const std::string& output() const { return output_; }
  const std::string& report() const { return report_text_; }

 private:
  // Takes what the child left in the terminal and the report pipe.
  void Drain() {
    char buffer[4096];
    for (;;) {
      pollfd fds[2] = {{master_, POLLIN, 0}, {report_[0], POLLIN, 0}};
      if (::poll(fds, 2, 0) <= 0) return;
      ssize_t got = 0;
      if (fds[0].revents & POLLIN) {
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
        got += n > 0 ? n : 0;
      }
      if (fds[1].revents & POLLIN) {
        ssize_t n = ::read(report_[0], buffer, sizeof buffer);
        if (n > 0) report_text_.append(buffer, static_cast<std::size_t>(n));
        got += n > 0 ? n : 0;
      }
      if (got == 0) return;
    }
  }

  bool Exited() {
    if (finished_) return true;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) finished_ = true;
    return finished_;
  }

  int master_ = -1;
  int slave_ = -1;
  int report_[2] = {-1, -1};
  termios initial_modes_{};
  pid_t pid_ = -1;
  bool finished_ = false;
  int status_ = 0;
  bool report_closed_ = false;
  std::string output_;
  std::string report_text_;
};

// Deep enough to overflow any stack; the depth test only keeps the compiler
// from seeing an endless recursion.
int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == -1) return 0;
  return Recurse(depth + 1) + frame[0];
}

// Reads keys and reports them until "q". "A" aborts, "S" faults, "O"
// overflows the stack, "T" calls std::terminate.
// Reads keys as the program does, ending as it does on an interruption.
void ReadKeysUntilQ(NcursesTerminal& terminal, int report_fd) {
  try {
    for (;;) {
      std::uint8_t key = terminal.WaitKey();
      PtyChild::Report(report_fd, static_cast<char>(key));
      if (key == 'q') return;
      if (key == 'A') std::abort();
      if (key == 'S') {
        // A real fault, which the sanitizers do not catch before it happens.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
      }
      if (key == 'O') Recurse(0);
      if (key == 'T') std::terminate();
    }
  } catch (const Interrupted& interrupted) {
    terminal.Restore();
    NcursesTerminal::EndBySignal(interrupted.signal_number());
  }
}

Grid GridWithTopRow(const std::string& text) {
  Grid grid{};
  for (std::size_t i = 0; i < text.size() && i < grid[0].size(); ++i) {
    grid[0][i].ch = static_cast<std::uint8_t>(text[i]);
  }
  return grid;
}

TEST(NcursesTerminalTest, StartFailsWithoutATerminal) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    std::string error;
    auto terminal = NcursesTerminal::Start(&error);
    bool clear = !terminal && error.find("serve un terminale") != std::string::npos;
    ::_exit(clear ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "Start must give nullptr and name the missing terminal";
}

TEST(NcursesTerminalTest, ShowsGlyphsAndDecodesKeysThenRestores) {
  PtyChild child(25, 80);
  child.Run([](NcursesTerminal& terminal, int report_fd) {
    // An escape code held in the grid must come out as glyphs.
    terminal.Show(GridWithTopRow("PRIMA"), CursorState{});
    // Shown straight after: it may be held back, but not past the wait.
    terminal.Show(GridWithTopRow("\x1b[2J\xc9\x8d"), CursorState{});
    ReadKeysUntilQ(terminal, report_fd);
  });
  ASSERT_TRUE(child.WaitReady());
  EXPECT_TRUE(child.WaitOutput("\u2190[2J\u2554\u00ec")) << child.output();
  EXPECT_NE(child.output().find("\x1b[?1049h"), std::string::npos) << "alternate screen";

  child.Type("a\x1b[A\x1bOP\xc3\xac\r\x7f\x1b");
  EXPECT_TRUE(child.WaitReport(6));
  child.Type("q");
  int status = child.Finish();
  EXPECT_EQ(child.report(), "Ra\x8d\r\b\x1bq");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(child.ModesRestored());
  EXPECT_NE(child.output().find("\x1b[?1049l"), std::string::npos) << "main screen back";
}

TEST(NcursesTerminalTest, ShowOutsideAListingDrawsAtOnce) {
  // As the rebuild's output is shown while the program waits for the
  // utility, not for a key.
  PtyChild child(25, 80);
  child.Run([](NcursesTerminal& terminal, int) {
    terminal.Show(GridWithTopRow("PRIMA"), CursorState{});
    terminal.Show(GridWithTopRow("SECONDA"), CursorState{});
    ::poll(nullptr, 0, 30000);
  });
  ASSERT_TRUE(child.WaitReady());
  EXPECT_TRUE(child.WaitOutput("SECONDA")) << child.output();
}

TEST(NcursesTerminalTest, SmallTerminalShowsAMessageAndIgnoresKeysUntilResized) {
  PtyChild child(10, 20);
  child.Run([](NcursesTerminal& terminal, int report_fd) {
    terminal.Show(GridWithTopRow("GRIGLIA"), CursorState{});
    ReadKeysUntilQ(terminal, report_fd);
  });
  ASSERT_TRUE(child.WaitReady());
  // Broken between words, never inside one.
  EXPECT_TRUE(child.WaitOutput("righe")) << child.output();
  for (const char* word : {"Finestra", "piccola", "(20x10):", "colonne"}) {
    EXPECT_NE(child.output().find(word), std::string::npos) << word << ": " << child.output();
  }
  EXPECT_EQ(child.output().find("GRIGLIA"), std::string::npos);
  // A key typed while the grid cannot be seen does nothing. Time for the
  // child to read it before the resize arrives.
  child.Type("C");
  ::poll(nullptr, 0, 300);
  child.SetSize(25, 80);  // the kernel sends SIGWINCH
  EXPECT_TRUE(child.WaitOutput("GRIGLIA")) << child.output();
  child.Type("q");
  child.Finish();
  EXPECT_EQ(child.report(), "Rq");
  EXPECT_TRUE(child.ModesRestored());
}

TEST(NcursesTerminalTest, TooSmallMessageFitsEveryWidthFromTwenty) {
  const std::string whole =
      "Finestra troppo piccola (79x24): servono 80 colonne e 25 righe";
  EXPECT_EQ(TooSmallMessage(79, 24), std::vector<std::string>{whole});
  for (int columns = 20; columns < 80; ++columns) {
    SCOPED_TRACE(columns);
    std::vector<std::string> lines = TooSmallMessage(columns, 24);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
      joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, "Finestra troppo piccola (" + std::to_string(columns) +
                          "x24): servono 80 colonne e 25 righe");
  }
}

TEST(NcursesTerminalTest, InputLeftUnreadIsDiscardedAtTheEnd) {
  PtyChild child(25, 80);
  child.Run([](NcursesTerminal& terminal, int report_fd) {
    PtyChild::Report(report_fd, static_cast<char>(terminal.WaitKey()));
    // Ends once more has been typed, leaving it unread.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    ::poll(&input, 1, 20000);
  });
  ASSERT_TRUE(child.WaitReady());
  child.Type("q");
  ASSERT_TRUE(child.WaitReport(2));
  child.Type("\x1b[Ax\r");
  int status = child.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(child.ModesRestored());
  EXPECT_EQ(child.PendingInput(), "");
}

enum class Action { kType, kSignal, kHangUp };

struct WayOut {
  const char* name;
  Action action;
  std::string keys;  // kType
  int signal;        // kSignal
  bool ignore_hangup;
  int killed_by;     // 0: exits with `exit_status`
  int exit_status;   // with killed_by > 0: an exit with this status is as good
  bool modes_checkable;  // false once the terminal has hung up
};

TEST(NcursesTerminalTest, EveryWayOutRestoresTheTerminal) {
  const WayOut cases[] = {
      {"Ctrl-C", Action::kType, "\x03", 0, false, SIGINT, 0, true},
      {"SIGINT", Action::kSignal, "", SIGINT, false, SIGINT, 0, true},
      {"SIGTERM", Action::kSignal, "", SIGTERM, false, SIGTERM, 0, true},
      {"SIGHUP", Action::kSignal, "", SIGHUP, false, SIGHUP, 0, true},
      {"abort", Action::kType, "A", 0, false, SIGABRT, 0, true},
      {"terminate", Action::kType, "T", 0, false, SIGABRT, 0, true},
      // A sanitizer may report the fault and exit instead of dying by it.
      {"segmentation fault", Action::kType, "S", 0, false, -1, 0, true},
      {"stack overflow", Action::kType, "O", 0, false, -1, 0, true},
      // The hang-up wakes the blocked read and signals the process at about
      // the same moment: either may end it first.
      {"terminal gone", Action::kHangUp, "", 0, false, SIGHUP, kInputClosedStatus, false},
      {"terminal gone, SIGHUP ignored", Action::kHangUp, "", 0, true, 0, kInputClosedStatus, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyChild child(25, 80);
    child.Run(ReadKeysUntilQ, c.ignore_hangup, /*quiet=*/true);
    ASSERT_TRUE(child.WaitReady());
    switch (c.action) {
      case Action::kType:
        child.Type(c.keys);
        break;
      case Action::kSignal:
        ::kill(child.pid(), c.signal);
        break;
      case Action::kHangUp:
        child.HangUp();
        break;
    }
    int status = child.Finish();
    if (c.killed_by > 0) {
      bool killed = WIFSIGNALED(status) && WTERMSIG(status) == c.killed_by;
      bool exited = c.exit_status != 0 && WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status;
      EXPECT_TRUE(killed || exited) << status;
    } else if (c.killed_by < 0) {
      EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status) << status;
    }
    if (c.modes_checkable) {
      EXPECT_TRUE(child.ModesRestored());
      EXPECT_NE(child.output().find("\x1b[?1049l"), std::string::npos) << "main screen back";
    }
  }
}

}  // namespace
}  // namespace tabula::platform
