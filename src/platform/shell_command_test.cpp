#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

#include "platform/command.h"

namespace tabula::platform {
namespace {

TEST(ShellCommandRunnerTest, CapturesBothOutputsAndGivesTheExitStatus) {
  std::string output;
  int status = ShellCommandRunner().Run("echo uno; echo due >&2; exit 3",
                                        [&](std::string_view piece) { output += piece; });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(output, "uno\ndue\n");
}

TEST(ShellCommandRunnerTest, TheExecutablesFolderComesFirstOnPathAndStdinIsEmpty) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string folder(self, static_cast<std::size_t>(n));
  folder.resize(folder.rfind('/'));
  std::string output;
  ShellCommandRunner().Run("echo \"$PATH\"; cat; echo fine",
                           [&](std::string_view piece) { output += piece; });
  EXPECT_EQ(output.rfind(folder + ":", 0), 0u) << output;
  EXPECT_NE(output.find("\nfine\n"), std::string::npos);
}

TEST(ShellCommandRunnerTest, AMissingCommandGivesTheShellsOwnMessage) {
  std::string output;
  int status = ShellCommandRunner().Run("no-such-command-tabula 0,1,TABULA",
                                        [&](std::string_view piece) { output += piece; });
  EXPECT_EQ(status, 127);
  EXPECT_NE(output.find("not found"), std::string::npos) << output;
}

}  // namespace
}  // namespace tabula::platform
