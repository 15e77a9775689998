// tabula-import as a user meets it: an official combined list of 2,000,000
// generated players (about 330 MB of text), as .txt and as .zip, made into
// an archive in a folder on disk, the key rebuild and its check included.
//
//   BM_ImportCommand/zip:0|1/previous:0|1
//       runs the tabula-import executable: wall time of the whole run and
//       its peak memory (ru_maxrss of the child); with previous:1 the
//       folder holds last month's archive, which the summary compares with
//   BM_ImportOverTheLimit
//       once, a list of 2,300,000 players, more than the key file can
//       index: the run must leave out exactly the players without any
//       rating, and the archive must check as valid
//
// The lists are made once, before the timing starts, and sit in the page
// cache as a download just unpacked would.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "archive/key_checker.h"
#include "archive/player_keys.h"
#include "genlist/official_list.h"
#include "import/list_reader.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPlayers = 2'000'000;
constexpr std::uint32_t kOverTheLimit = 2'300'000;

struct Lists {
  fs::path folder;
  fs::path text, zip, long_text;

  Lists() {
    folder = fs::temp_directory_path() / ("import-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    text = folder / "players_list.txt";
    zip = folder / "players_list.zip";
    long_text = folder / "long_list.txt";
  }
  ~Lists() { fs::remove_all(folder); }

  static void Write(const fs::path& path, std::uint32_t players, std::uint64_t seed) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk = tabula::genlist::OfficialHeader();
    for (std::uint32_t first = 0; first < players; first += 65536) {
      tabula::genlist::GenerateOfficialLines(seed, first, std::min(65536u, players - first),
                                             &chunk);
      out << chunk;
      chunk.clear();
    }
  }

  const fs::path& Text() {
    if (!fs::exists(text)) Write(text, kPlayers, 2026);
    return text;
  }
  const fs::path& Zip() {
    if (fs::exists(zip)) return zip;
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t* source = zip_source_file(archive, Text().c_str(), 0, -1);
    if (archive == nullptr || source == nullptr ||
        zip_file_add(archive, "players_list_foa.txt", source, 0) < 0 || zip_close(archive) != 0) {
      std::abort();
    }
    return zip;
  }
  const fs::path& LongText() {
    if (!fs::exists(long_text)) Write(long_text, kOverTheLimit, 2028);
    return long_text;
  }
  fs::path Archive() const { return folder / "archive"; }
};

Lists lists;

struct Run {
  bool ok = false;
  long peak_kb = 0;
  double cpu_s = 0;  // user and system time of the child
  std::string out;
};

Run Import(const fs::path& list, const fs::path& archive) {
  fs::path out = lists.folder / "import.out";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!::freopen(out.c_str(), "w", stdout)) ::_exit(126);
    ::execl(TABULA_IMPORT_PATH, "tabula-import", list.c_str(), archive.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peak_kb = usage.ru_maxrss;
  run.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  run.out = text.str();
  return run;
}

void BM_ImportCommand(benchmark::State& state) {
  const bool from_zip = state.range(0) != 0;
  const bool previous = state.range(1) != 0;
  const fs::path list = from_zip ? lists.Zip() : lists.Text();
  const fs::path archive = lists.Archive();
  long peak_kb = 0;
  double cpu_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(archive);
    fs::create_directories(archive);
    if (previous && !Import(lists.Text(), archive).ok) state.SkipWithError("first import failed");
    state.ResumeTiming();
    Run run = Import(list, archive);
    if (!run.ok) {
      state.SkipWithError("tabula-import failed");
      break;
    }
    peak_kb = std::max(peak_kb, run.peak_kb);
    cpu_s += run.cpu_s;
  }
  state.counters["players"] = kPlayers;
  state.counters["cpu_s"] = cpu_s / static_cast<double>(state.iterations());
  state.counters["list_MB"] = static_cast<double>(fs::file_size(list)) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
}

// The FIDE IDs of the players of a list that have some rating, and the
// number of players, read with the importer's own line reader.
std::set<std::uint64_t> RatedIds(const fs::path& list, std::uint64_t* players) {
  std::ifstream in(list, std::ios::binary);
  std::string line;
  std::getline(in, line);
  tabula::import::ListColumns columns;
  if (!tabula::import::ReadHeader(line.substr(0, line.size() - 1), &columns).empty()) std::abort();
  std::set<std::uint64_t> ids;
  *players = 0;
  while (std::getline(in, line)) {
    tabula::import::ListPlayer player;
    if (!tabula::import::ReadPlayerLine(columns, line.substr(0, line.size() - 1), &player).empty()) {
      std::abort();
    }
    ++*players;
    if (player.rating[0] || player.rating[1] || player.rating[2]) ids.insert(player.id);
  }
  return ids;
}

void BM_ImportOverTheLimit(benchmark::State& state) {
  const fs::path list = lists.LongText();
  const fs::path archive = lists.Archive();
  Run run;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(archive);
    fs::create_directories(archive);
    state.ResumeTiming();
    run = Import(list, archive);
  }
  if (!run.ok) {
    state.SkipWithError("tabula-import failed");
    return;
  }
  std::fprintf(stderr, "%s", run.out.c_str());
  std::uint64_t players = 0;
  std::set<std::uint64_t> rated = RatedIds(list, &players);
  // Every record kept is a rated player, and every rated player with a code
  // is there.
  std::ifstream in(archive / "TABULA.TXT", std::ios::binary);
  std::string record(66, ' ');
  std::uint64_t records = 0, coded = 0, unrated_found = 0;
  std::set<std::uint64_t> found;
  while (in.read(record.data(), 66)) {
    ++records;
    std::string code = record.substr(0, 8);
    code.erase(code.find_last_not_of(' ') + 1);
    if (code.empty()) continue;
    ++coded;
    std::uint64_t id = std::stoull(code);
    found.insert(id);
    unrated_found += !rated.count(id);
  }
  std::uint64_t rated_coded = 0;
  for (std::uint64_t id : rated) rated_coded += id <= 99999999;
  auto check = tabula::archive::CheckKeyFiles(tabula::platform::PosixFileSystem(),
                                              (archive / "TABULA.KEY").string());
  bool exact = records == rated.size() && unrated_found == 0 && coded == rated_coded &&
               found.size() == coded && check.ok && records <= tabula::archive::MaxPlayers();
  if (!exact) state.SkipWithError("the players left out are not exactly the unrated ones");
  state.counters["players"] = static_cast<double>(players);
  state.counters["kept"] = static_cast<double>(records);
  state.counters["left_out"] = static_cast<double>(players - records);
  state.counters["limit"] = tabula::archive::MaxPlayers();
  state.counters["peak_MB"] = static_cast<double>(run.peak_kb) / 1024.0;
  state.counters["cpu_s"] = run.cpu_s;
}

BENCHMARK(BM_ImportCommand)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"zip", "previous"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ImportOverTheLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
