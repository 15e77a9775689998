// FPI killed with SIGKILL at random moments of real runs, many times over:
// after each kill the folder must hold the old pair or the new one, whole
// (the checker passes and the count of keys is that of one of the two
// lists), and the next run must clean up what the killed one left.
//
//   fpi_kill_runs FPI_PATH [RUNS [PLAYERS]]     (defaults: 50 runs, 200000)
//
// Two lists of different lengths take turns in the folder, so that each
// kill falls on a rebuild that changes the pair. Prints one line a run and
// a summary; exits 1 on the first folder found in a bad state.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "archive/key_checker.h"
#include "genlist/player_generator.h"
#include "platform/file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Starts FPI in `folder`, its output thrown away.
pid_t StartFpi(const std::string& fpi, const fs::path& folder) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execl(fpi.c_str(), "FPI", "0,1,TABULA", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

void WriteList(const fs::path& path, const std::string& list) {
  std::ofstream(path, std::ios::binary) << list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fpi_kill_runs FPI_PATH [RUNS [PLAYERS]]\n");
    return 2;
  }
  const std::string fpi = fs::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
  const std::uint32_t players = argc > 3 ? static_cast<std::uint32_t>(std::atoi(argv[3])) : 200000;
  const fs::path folder = fs::temp_directory_path() / ("fpi-kill-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string lists[2] = {tabula::genlist::GeneratePlayers(1, players),
                                tabula::genlist::GeneratePlayers(2, players - 1000)};
  const std::uint64_t keys[2] = {2ull * players, 2ull * (players - 1000)};

  // A first whole run: the old pair, and how long a run takes.
  WriteList(folder / "TABULA.TXT", lists[0]);
  auto start = Clock::now();
  if (Wait(StartFpi(fpi, folder)) != 0) {
    std::fprintf(stderr, "fpi_kill_runs: the first run failed\n");
    return 1;
  }
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  std::printf("one whole run: %.3f s\n", whole.count() / 1e6);

  std::mt19937 random(static_cast<unsigned>(::getpid()));
  int old_pairs = 0, new_pairs = 0, finished = 0, strays = 0;
  int failures = 0;
  for (int run = 1; run <= runs && failures == 0; ++run) {
    int list = run % 2;
    WriteList(folder / "TABULA.TXT", lists[list]);
    // Up to a little past a whole run, so that some runs end before the kill.
    std::uniform_int_distribution<long> delay(0, whole.count() * 11 / 10);
    long after = delay(random);
    pid_t pid = StartFpi(fpi, folder);
    std::this_thread::sleep_for(std::chrono::microseconds(after));
    ::kill(pid, SIGKILL);
    int status = Wait(pid);
    bool killed = WIFSIGNALED(status);
    finished += killed ? 0 : 1;
    bool stray = fs::exists(folder / "TABULA.NEW.KEY") || fs::exists(folder / "TABULA.NEW.MAP");
    strays += stray ? 1 : 0;

    tabula::archive::KeyFileCheck check =
        tabula::archive::CheckKeyFiles(tabula::platform::PosixFileSystem(), (folder / "TABULA.KEY").string());
    const char* pair = "none";
    if (check.ok && check.entry_count == keys[list]) {
      pair = "new";
      ++new_pairs;
    } else if (check.ok && check.entry_count == keys[1 - list]) {
      pair = "old";
      ++old_pairs;
    } else {
      ++failures;
    }
    std::printf("run %d: %s after %.3f s, %s pair%s%s\n", run, killed ? "killed" : "ended",
                after / 1e6, pair, stray ? ", temporary files left" : "",
                check.ok ? "" : (", checker: " + check.problem).c_str());
    if (!killed && !check.ok) ++failures;
  }
  // A last whole run must leave the new pair and no temporary file.
  if (failures == 0) {
    if (Wait(StartFpi(fpi, folder)) != 0 || fs::exists(folder / "TABULA.NEW.KEY") ||
        fs::exists(folder / "TABULA.NEW.MAP")) {
      std::printf("the run after the kills left temporary files or failed\n");
      ++failures;
    }
  }
  std::printf("%d runs: %d old pairs, %d new pairs, %d ended before the kill, %d left temporary "
              "files (cleaned by the next run), %d bad folders\n",
              runs, old_pairs, new_pairs, finished, strays, failures);
  if (failures == 0) fs::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
