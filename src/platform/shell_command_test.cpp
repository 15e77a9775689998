/*
 * Runs the shell command runner against real /bin/sh children and checks what its callers rely on.
 * Standard output and standard error arrive through the one pipe in the order written. PATH is led
 * by the test binary's own folder, the rest of the environment is passed on, and stdin is empty. A
 * throwing callback leaves no descriptor and no child behind, and a command the shell cannot find
 * gives status 127.
 */
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/command.h"

namespace tabula::platform {
namespace {

TEST(ShellCommandRunnerTest, CapturesBothOutputsAndGivesTheExitStatus) {
  std::string output;
  int status = ShellCommandRunner().Run("echo uno; echo due >&2; exit 3",
                                        [&](std::string_view piece) { output += piece; });
  // The shell's exit code comes back through WEXITSTATUS unchanged.
  EXPECT_EQ(status, 3);
  EXPECT_EQ(output, "uno\ndue\n");
}

TEST(ShellCommandRunnerTest, TheExecutablesFolderComesFirstOnPathAndStdinIsEmpty) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string folder(self, static_cast<std::size_t>(n));
  // Cuts the path at its last slash, leaving the folder, the same way the runner builds the front
  // of PATH.
  folder.resize(folder.rfind('/'));
  ::setenv("TABULA_PROBE", "passed on", 1);
  std::string output;
  // cat returns at once only because the child's stdin is /dev/null; the probe variable shows that
  // the environment taken before fork is copied over.
  ShellCommandRunner().Run("echo \"$PATH\"; cat; echo \"$TABULA_PROBE\"",
                           [&](std::string_view piece) { output += piece; });
  ::unsetenv("TABULA_PROBE");
  EXPECT_EQ(output.rfind(folder + ":", 0), 0u) << output;
  EXPECT_NE(output.find("\npassed on\n"), std::string::npos) << "the rest of the environment";
}

// Counts the entries of /proc/self/fd. The iterator's own directory descriptor is among them in
// both counts, so the before and after counts can be compared.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// An output callback that throws (a failing console, say): the exception
// comes through, and the pipe is closed and the child reaped on the way.
TEST(ShellCommandRunnerTest, AThrowingOutputCallbackLeavesNoPipeAndNoChild) {
  int before = OpenDescriptors();
  // The sleep keeps the child running when the first piece of output makes the callback throw, so
  // the guard must still wait for it.
  EXPECT_THROW(ShellCommandRunner().Run("echo one; sleep 0.2; echo two",
                                        [](std::string_view) { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(OpenDescriptors(), before);
  errno = 0;
  // With WNOHANG, -1 and ECHILD mean this process has no children at all, neither running nor
  // unreaped.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child left to reap";
  EXPECT_EQ(errno, ECHILD);
}

TEST(ShellCommandRunnerTest, AMissingCommandGivesTheShellsOwnMessage) {
  std::string output;
  int status = ShellCommandRunner().Run("no-such-command-tabula 0,1,TABULA",
                                        [&](std::string_view piece) { output += piece; });
  // The shell itself reports the missing command and exits 127, the same code the runner's child
  // uses when execve fails.
  EXPECT_EQ(status, 127);
  EXPECT_NE(output.find("not found"), std::string::npos) << output;
}

}  // namespace
}  // namespace tabula::platform
