// What a second Ctrl-C removes: each writer's real list of the files it may
// leave, handed to the stop signals' handler, and every one of them gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fpi/rebuild.h"
#include "import/download_import.h"
#include "platform/stop_signals.h"

namespace tabula {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryFilesTest, ASecondSignalRemovesEveryFileEachWriterMayLeave) {
  const fs::path folder = fs::temp_directory_path() / ("temporary-files-" + std::to_string(::getpid()));
  const std::string base = (folder / "TABULA").string();
  const struct {
    const char* program;
    std::vector<std::string> names;
    std::size_t at_least;  // the set's four new files, and the download's body
  } cases[] = {
      {"FPI", fpi::TemporaryFileNames(base), 4},
      {"tabula-import", import::ImportTemporaryFileNames(folder.string()), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    fs::create_directories(folder);
    ASSERT_GE(c.names.size(), c.at_least);
    ASSERT_LE(c.names.size(), static_cast<std::size_t>(platform::StopSignals::kMostFiles));
    for (const std::string& name : c.names) {
      EXPECT_EQ(fs::path(name).parent_path(), folder) << name;
      std::ofstream(name) << "left";
    }
    EXPECT_EXIT(
        {
          platform::StopSignals signals(c.names, "stopped\n");
          ::raise(SIGINT);
          ::raise(SIGINT);
          std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "stopped");
    for (const std::string& name : c.names) EXPECT_FALSE(fs::exists(name)) << name;
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace tabula
