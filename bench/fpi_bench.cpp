// The key rebuild as a user meets it: a list of N generated players in a
// folder on disk, rebuilt into a checked, synced key file pair.
//
//   BM_FpiCommand      runs the FPI executable on the list: wall time of the
//                      whole run, and the peak memory of that process
//   BM_RebuildKeyFiles the same work in this process, with and without the
//                      check of the new pair, so that the check's share shows
//
// The lists are made once per size by genlist before the timing starts; the
// player file is then in the page cache, as it is right after an import.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fpi/rebuild.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;

// One folder per list size, removed at exit.
class Folders {
 public:
  ~Folders() {
    for (const auto& [players, folder] : folders_) fs::remove_all(folder);
  }
  const fs::path& For(std::int64_t players) {
    auto it = folders_.find(players);
    if (it != folders_.end()) return it->second;
    fs::path folder = fs::temp_directory_path() /
                      ("fpi-bench-" + std::to_string(::getpid()) + "-" + std::to_string(players));
    fs::create_directories(folder);
    std::string command = std::string("'") + TABULA_GENLIST_PATH + "' " + std::to_string(players) +
                          " 1 '" + (folder / "TABULA.TXT").string() + "'";
    if (std::system(command.c_str()) != 0) std::abort();
    return folders_[players] = folder;
  }

 private:
  std::map<std::int64_t, fs::path> folders_;
};

Folders folders;

void BM_FpiCommand(benchmark::State& state) {
  const fs::path& folder = folders.For(state.range(0));
  long peak_kb = 0;
  for (auto _ : state) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::freopen("/dev/null", "w", stdout);
      ::execl(TABULA_FPI_PATH, "FPI", "0,1,TABULA", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("FPI failed");
      break;
    }
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
  }
  state.counters["players"] = static_cast<double>(state.range(0));
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["players/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RebuildKeyFiles(benchmark::State& state) {
  const fs::path& folder = folders.For(state.range(0));
  tabula::fpi::RebuildOptions options;
  options.verify = state.range(1) != 0;
  tabula::fpi::RebuildResult result;
  for (auto _ : state) {
    result = tabula::fpi::RebuildKeyFiles(tabula::platform::PosixFileSystem(),
                                          (folder / "TABULA").string(), nullptr, options);
    if (result.outcome != tabula::fpi::RebuildResult::Outcome::kDone) {
      state.SkipWithError(result.message.c_str());
      break;
    }
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["players"] = static_cast<double>(state.range(0));
  state.counters["levels"] = result.levels;
  state.counters["nodes"] = result.nodes;
  state.counters["name_key"] = result.name_key_length;
  // The process's peak so far, so it includes earlier, smaller runs.
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_FpiCommand)
    ->Arg(100000)
    ->Arg(850000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_RebuildKeyFiles)
    ->ArgsProduct({{100000, 850000, 2000000}, {0, 1}})
    ->ArgNames({"players", "verify"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
