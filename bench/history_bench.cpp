// The rating history at full size: ten years of monthly lists of the
// 2,000,000 invented players of genlist's official list.
//
//   history_bench FOLDER [players]
//
// prepares FOLDER/history/TABULA.HIS once: 120 months, 2016-01 to 2025-12,
// worked out backwards from the official list of `players` (genlist's seed),
// whose month is 2026-01: each month before it a fiftieth of the standard
// ratings and a hundredth of the rapid and blitz ones moved by up to 25
// points, fifty players changed federation, and a thousand of the newest
// players were not yet listed. The months are added newest first, through
// the same AddToHistory the import uses. Then it prints the history's size
// and the time AddToHistory takes to add 2026-01, the list itself (what an
// import spends on the history beyond its other work), as the median of
// three runs on fresh copies.
//
// `tabula history ID` and `tabula top gainers --all` are timed as whole
// processes with farm-bench on the folder this leaves (see the README).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/history.h"
#include "genlist/official_list.h"
#include "platform/file.h"
#include "platform/month.h"

namespace {

namespace fs = std::filesystem;
using tabula::archive::HistoryRow;
using tabula::platform::MakeMonth;
using tabula::platform::MonthNumber;

constexpr std::uint64_t kSeed = 20261213;
constexpr int kMonths = 120;
constexpr std::uint32_t kNewEachMonth = 1000;

std::uint64_t Next(std::uint64_t* state) {
  *state ^= *state << 13;
  *state ^= *state >> 7;
  *state ^= *state << 17;
  return *state;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The players of the list, as the history takes them.
std::vector<HistoryRow> ListRows(std::uint32_t players) {
  std::vector<HistoryRow> rows(players);
  for (std::uint32_t i = 0; i < players; ++i) {
    const tabula::genlist::OfficialPlayer player = tabula::genlist::MakeOfficialPlayer(kSeed, i);
    rows[i].id = static_cast<std::uint32_t>(player.id);
    for (int k = 0; k < 3; ++k) rows[i].rating[k] = static_cast<std::uint16_t>(player.rating[k]);
    for (std::size_t c = 0; c < 3 && c < player.federation.size(); ++c) {
      rows[i].federation[c] = player.federation[c];
    }
  }
  return rows;
}

// One month back: some ratings and federations as they were before.
void StepBack(std::vector<HistoryRow>* state, std::uint64_t* random) {
  const std::size_t n = state->size();
  for (int k = 0; k < 3; ++k) {
    const std::size_t moved = n / (k == 0 ? 50 : 100);
    for (std::size_t j = 0; j < moved; ++j) {
      HistoryRow& row = (*state)[Next(random) % n];
      if (row.rating[k] == 0) continue;
      const int change = static_cast<int>(Next(random) % 51) - 25;
      row.rating[k] = static_cast<std::uint16_t>(std::clamp(row.rating[k] + change, 1000, 2900));
    }
  }
  for (int j = 0; j < 50; ++j) {
    HistoryRow& row = (*state)[Next(random) % n];
    row.federation = (*state)[Next(random) % n].federation;
  }
}

void Prepare(const fs::path& folder, std::uint32_t players) {
  const fs::path stamp = folder / "prepared";
  const std::string prepared = "history of " + std::to_string(players) + " players\n";
  std::ifstream in(stamp);
  std::string line;
  if (std::getline(in, line) && line + "\n" == prepared) return;
  std::fprintf(stderr, "preparing %s (once, a few minutes)...\n", folder.c_str());
  fs::remove_all(folder / "history");
  fs::create_directories(folder / "history");
  tabula::platform::FileSystem& files = tabula::platform::PosixFileSystem();
  const std::string base = (folder / "history" / "TABULA").string();
  std::vector<HistoryRow> state = ListRows(players);
  std::uint64_t random = 88172645463325252ull;
  const MonthNumber last = MakeMonth(2025, 12);
  for (int m = 0; m < kMonths; ++m) {
    StepBack(&state, &random);
    // The newest players were not there yet.
    const std::size_t listed = players - std::min<std::size_t>(players, (m + 1) * std::size_t{kNewEachMonth});
    std::vector<HistoryRow> rows(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(listed));
    tabula::archive::Problem problem =
        tabula::archive::AddToHistory(files, base, last - m, tabula::archive::kAllRatingKinds, rows);
    if (!problem.ok()) {
      std::fprintf(stderr, "history_bench: adding %s failed\n", tabula::platform::MonthText(last - m).c_str());
      std::exit(1);
    }
    if (m % 12 == 11) std::fprintf(stderr, "  %d months\n", m + 1);
  }
  std::ofstream(stamp) << prepared;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: history_bench FOLDER [players]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  const std::uint32_t players = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 2000000;
  fs::create_directories(folder);
  Prepare(folder, players);
  const fs::path history = folder / "history" / "TABULA.HIS";
  const std::uint64_t size = fs::file_size(history);

  tabula::platform::FileSystem& files = tabula::platform::PosixFileSystem();
  const std::vector<HistoryRow> list = ListRows(players);
  std::vector<double> times;
  tabula::archive::HistoryAddition addition;
  for (int run = 0; run < 3; ++run) {
    const fs::path copy = folder / "copy";
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy_file(history, copy / "TABULA.HIS");
    const auto start = std::chrono::steady_clock::now();
    tabula::archive::Problem problem = tabula::archive::AddToHistory(
        files, (copy / "TABULA").string(), MakeMonth(2026, 1), tabula::archive::kAllRatingKinds, list,
        &addition);
    times.push_back(Seconds(std::chrono::steady_clock::now() - start));
    if (!problem.ok()) {
      std::fprintf(stderr, "history_bench: adding 2026-01 failed\n");
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  std::printf("| history of %u players, %d months (2016-01 to 2025-12) | %.1f MB, %.0f kB a month on average |\n",
              players, kMonths, static_cast<double>(size) / 1e6,
              static_cast<double>(size) / 1e3 / kMonths);
  std::printf("| adding 2026-01 (%llu players changed, %llu new): AddToHistory, median of 3 | %.2f s (%.2f to %.2f) |\n",
              static_cast<unsigned long long>(addition.players_changed),
              static_cast<unsigned long long>(addition.new_players), times[1], times[0], times[2]);
  return 0;
}
