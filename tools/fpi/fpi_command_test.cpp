// FPI as the program and a user run it: the real executable in a folder of
// its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "archive/key_checker.h"
#include "fpi/command_line.h"
#include "fpi/rebuild.h"
#include "genlist/player_generator.h"
#include "platform/file.h"

namespace tabula::fpi {
namespace {

namespace fs = std::filesystem;

// The exit code, or -1 when the process did not exit normally, with all it wrote to standard
// output and standard error.
struct Ran {
  int status = -1;
  std::string out, err;
};

class FpiCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder for each process and test, emptied first so that leftovers of an earlier run
    // cannot change Names().
    folder_ = fs::temp_directory_path() /
              ("fpi-command-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  Ran Fpi(const std::string& arguments) {
    // TABULA_FPI_PATH is a string literal joined at compile time. Arguments reach the shell
    // unquoted, so a caller quotes whatever the shell must not split. Both streams go to files
    // inside the folder.
    std::string command = "cd '" + folder_.string() + "' && '" TABULA_FPI_PATH "' " + arguments +
                          " >out.log 2>err.log";
    int raw = std::system(command.c_str());
    Ran ran;
    // WEXITSTATUS is meaningful only after a normal exit; a death by signal shows as -1.
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    ran.out = Read("out.log");
    ran.err = Read("err.log");
    // Removing the logs leaves Names() listing only what FPI itself left.
    fs::remove(folder_ / "out.log");
    fs::remove(folder_ / "err.log");
    return ran;
  }

  std::string Read(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST_F(FpiCommand, RebuildsThePairAndSumsUp) {
  // 1000 players give 2000 keys, one per player for each of the two key sets, and the checker's
  // count must match that.
  Write("ELO.TXT", genlist::GeneratePlayers(9, 1000));
  Ran ran = Fpi("0,1,ELO");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  // The summary must be the last line of standard output, after whatever progress comes before it.
  EXPECT_TRUE(std::regex_search(
      ran.out, std::regex("\nFPI: ELO\\.TXT: 1000 giocatori, 2000 chiavi, 3 livelli, "
                          "[0-9]+\\.[0-9] secondi\n$")))
      << ran.out;
  // Standard output is a file here, not a terminal, so the progress must not redraw its line with
  // carriage returns.
  EXPECT_EQ(ran.out.find('\r'), std::string::npos) << "no terminal here";
  // Exactly the four rewritten files beside the list, so no temporary file is left.
  EXPECT_EQ(Names(), (std::vector<std::string>{"ELO.IDX", "ELO.KEY", "ELO.MAP", "ELO.SET", "ELO.TXT"}));
  auto check = archive::CheckKeyFiles(platform::PosixFileSystem(), (folder_ / "ELO.KEY").string());
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.entry_count, 2000u);
}

TEST_F(FpiCommand, RefusesWhatItDoesNotUnderstand) {
  // An empty command line, an extra word, a missing prefix, a base with a path and a wrong key set
  // must each end with status 2 and the usage line alone. The inner quotes keep "../" inside one
  // shell word.
  for (const char* arguments : {"", "0,1,TABULA extra", "TABULA", "'0,1,../TABULA'", "0,2,TABULA"}) {
    Ran ran = Fpi(arguments);
    EXPECT_EQ(ran.status, 2) << arguments;
    EXPECT_EQ(ran.err, UsageLine() + "\n") << arguments;
    EXPECT_EQ(ran.out, "") << arguments;
  }
}

TEST_F(FpiCommand, HelpAndVersionAnswerOnStandardOutput) {
  Ran help = Fpi("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, HelpText());
  EXPECT_EQ(help.err, "");
  Ran version = Fpi("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, VersionLine() + "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(Names(), std::vector<std::string>{}) << "nothing written";
}

TEST_F(FpiCommand, FailuresSayWhyAndReplaceNothing) {
  Ran ran = Fpi("0,1,TABULA");
  EXPECT_EQ(ran.status, 1);
  // With no list there is nothing to rebuild, and the failure is one line on standard error.
  EXPECT_EQ(ran.err, "FPI: TABULA.TXT: non trovato; chiavi invariate\n");

  std::string players = genlist::GeneratePlayers(5, 50);
  Write("TABULA.TXT", players);
  ASSERT_EQ(Fpi("0,1,TABULA").status, 0);
  const std::string key = Read("TABULA.KEY"), map = Read("TABULA.MAP");

  // The list plus the first 65 bytes of a record leaves a short last record. The rebuild must
  // refuse it and keep the earlier KEY and MAP byte for byte.
  Write("TABULA.TXT", players + players.substr(0, 65));
  ran = Fpi("0,1,TABULA");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err,
            "FPI: TABULA.TXT: l'ultimo record ha 65 byte invece di 66; chiavi invariate\n");
  EXPECT_EQ(Read("TABULA.KEY"), key);
  EXPECT_EQ(Read("TABULA.MAP"), map);
  // The failed run must not leave a temporary file either.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"TABULA.IDX", "TABULA.KEY", "TABULA.MAP", "TABULA.SET", "TABULA.TXT"}));
}

}  // namespace
}  // namespace tabula::fpi
