// The writers killed with SIGKILL at random moments of real runs, many
// times over: after each kill the folder must hold the old archive or the
// new one, whole (the checker passes, the count of keys is that of one of
// the two lists, and for tabula-import the player file has as many records),
// once opened as the program opens it (completing a commit the kill cut
// short), and the next run must clean up the temporary files a killed one
// left.
//
//   kill_runs fpi FPI_PATH [RUNS [PLAYERS]]
//   kill_runs import TABULA_IMPORT_PATH [RUNS [PLAYERS]]
//                                       (defaults: 50 runs, 200000 players)
//
// Two lists of different lengths take turns, so that each kill falls on a
// run that changes the archive. One whole run of each comes first: it gives
// the two archives a kill may leave, and how long a run takes; each kill
// then falls at a random moment up to a little past that. Prints one line a
// run and a summary; exits 1 on the first folder found in a bad state.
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
#include <vector>

#include "archive/archive_set.h"
#include "archive/key_checker.h"
#include "genlist/official_list.h"
#include "genlist/player_generator.h"
#include "platform/file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Starts `argv` in `folder`, its output thrown away.
pid_t Start(const std::vector<std::string>& argv, const fs::path& folder) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) {
      ::_exit(126);
    }
    ::execv(args[0], args.data());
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

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a folder holds: the checker's word on the key pair, its keys, and
// the player file's size.
struct Archive {
  bool ok = false;
  std::string problem;
  std::uint64_t keys = 0;
  std::uintmax_t player_bytes = 0;
  bool operator==(const Archive& other) const {
    return ok && other.ok && keys == other.keys && player_bytes == other.player_bytes;
  }
};

// The folder as the program opens it: a commit that the kill left half done
// is completed first.
// `trusted`: the set must pass the one check as well (not for FPI, whose
// harness replaces the player file before each run, so that the old keys
// rightly no longer match it).
Archive Look(const fs::path& folder, bool trusted) {
  const std::string base = (folder / "TABULA").string();
  if (!tabula::archive::CompleteInterruptedCommit(tabula::platform::PosixFileSystem(), base).ok()) {
    return {false, "an interrupted commit could not be completed", 0, 0};
  }
  tabula::archive::SetCheck set = tabula::archive::CheckSet(tabula::platform::PosixFileSystem(), base);
  if (trusted && !set.problem.ok()) {
    return {false, "the set is not trusted: problem " + std::to_string(static_cast<int>(set.problem.kind())) +
                       " " + set.problem.file(), 0, 0};
  }
  tabula::archive::KeyFileCheck check = tabula::archive::CheckKeyFiles(
      tabula::platform::PosixFileSystem(), (folder / "TABULA.KEY").string());
  std::error_code error;
  std::uintmax_t bytes = fs::file_size(folder / "TABULA.TXT", error);
  return {check.ok, check.problem, check.entry_count, error ? 0 : bytes};
}

bool TemporaryFilesLeft(const fs::path& folder) {
  for (const char* name :
       {"TABULA.NEW.TXT", "TABULA.NEW.KEY", "TABULA.NEW.MAP", "TABULA.NEW.IDX", "TABULA.NEW.OK"}) {
    if (fs::exists(folder / name)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 3 || (mode != "fpi" && mode != "import")) {
    std::fprintf(stderr, "usage: kill_runs fpi|import PROGRAM [RUNS [PLAYERS]]\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[2]).string();
  const int runs = argc > 3 ? std::atoi(argv[3]) : 50;
  const std::uint32_t players = argc > 4 ? static_cast<std::uint32_t>(std::atoi(argv[4])) : 200000;
  const fs::path folder = fs::temp_directory_path() / ("kill-runs-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::uint32_t lengths[2] = {players, players - players / 10};
  const bool import = mode == "import";
  if (import) {
    for (int i = 0; i < 2; ++i) {
      WriteFile(folder / ("list" + std::to_string(i) + ".txt"),
                tabula::genlist::GenerateOfficialList(i + 1, lengths[i]));
    }
  }
  const std::string lists[2] = {import ? "" : tabula::genlist::GeneratePlayers(1, lengths[0]),
                                import ? "" : tabula::genlist::GeneratePlayers(2, lengths[1])};
  // Readies the folder for a run on list i and gives its command line.
  auto prepare = [&](int i) -> std::vector<std::string> {
    if (import) return {program, "list" + std::to_string(i) + ".txt", "."};
    WriteFile(folder / "TABULA.TXT", lists[i]);
    return {program, "0,1,TABULA"};
  };

  // A whole run of each list: the two archives, and how long a run takes.
  Archive whole[2];
  std::chrono::microseconds longest{0};
  for (int i : {1, 0}) {
    auto start = Clock::now();
    if (Wait(Start(prepare(i), folder)) != 0) {
      std::fprintf(stderr, "kill_runs: a whole run failed\n");
      return 1;
    }
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                    Clock::now() - start));
    whole[i] = Look(folder, import);
    if (!whole[i].ok) {
      std::fprintf(stderr, "kill_runs: a whole run left a bad pair: %s\n",
                   whole[i].problem.c_str());
      return 1;
    }
  }
  std::printf("%s, %u and %u players: a whole run takes %.3f s\n", mode.c_str(), lengths[0],
              lengths[1], longest.count() / 1e6);

  std::mt19937 random(static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<long> delay(0, longest.count() * 11 / 10);
  int seen[2] = {0, 0}, finished = 0, strays = 0, bad = 0;
  for (int run = 1; run <= runs && bad == 0; ++run) {
    int list = run % 2;
    std::vector<std::string> command = prepare(list);
    long after = delay(random);
    pid_t pid = Start(command, folder);
    std::this_thread::sleep_for(std::chrono::microseconds(after));
    ::kill(pid, SIGKILL);
    bool killed = WIFSIGNALED(Wait(pid));
    finished += killed ? 0 : 1;
    bool stray = TemporaryFilesLeft(folder);
    strays += stray ? 1 : 0;
    Archive found = Look(folder, import);
    // For FPI the player file is the harness's, already the new list's.
    if (!import) found.player_bytes = 0;
    int which = -1;
    for (int i : {0, 1}) {
      Archive expected = whole[i];
      if (!import) expected.player_bytes = 0;
      if (found == expected) which = i;
    }
    if (which < 0 || (!killed && which != list)) ++bad;
    if (which >= 0) ++seen[which == list ? 1 : 0];
    std::printf("run %d: %s after %.3f s: %s%s%s\n", run, killed ? "killed" : "ended", after / 1e6,
                which < 0 ? "BAD ARCHIVE" : which == list ? "new archive" : "old archive",
                stray ? ", temporary files left" : "",
                found.ok ? "" : (" (" + found.problem + ")").c_str());
  }
  // A last whole run must leave the new archive and no temporary file.
  if (bad == 0) {
    if (Wait(Start(prepare(0), folder)) != 0 || TemporaryFilesLeft(folder) ||
        !(Look(folder, import) == whole[0] ||
          (!import && Look(folder, import).keys == whole[0].keys))) {
      std::printf("the run after the kills failed or left temporary files\n");
      ++bad;
    }
  }
  std::printf("%s: %d runs: %d left the old archive, %d the new one, %d ended before the kill, "
              "%d left temporary files (cleaned by the next run), %d bad\n",
              mode.c_str(), runs, seen[0], seen[1], finished, strays, bad);
  if (bad == 0) fs::remove_all(folder);
  return bad == 0 ? 0 : 1;
}
