// One page of the consultation's result list over a list of 2,000,000
// players: the get command for the surname prefix, then up to twenty steps
// with "N\1", a record read for every entry reached, the name, federation
// and hint tests, and the listing line formatted and written into the
// console model. Nothing reaches a terminal: the console shows itself on a
// terminal that does nothing.
//
// A thousand surname prefixes are drawn at random from the list itself, cut
// to a random length of 1 to 8 characters, as a user would type them. Each
// run pages through all of them, timing every page on its own. A prefix's
// page time is its median over the runs (which keeps out the odd run that
// the scheduler interrupted); the figures reported are the median, the 90th
// percentile and the worst of those over the thousand prefixes.
//
// The list is invented by genlist and indexed by the rebuild utility's own
// code, once per run; it is read in memory (the in-memory file system) and
// on disk (a temporary folder, POSIX files: records, and nodes not yet in the
// level buffers, copied from a memory map of their file). For comparison, the same page made without
// the index: scan the whole player file for the prefix and keep the first
// twenty names in name order.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "console/console.h"
#include "consult/consultation.h"
#include "consult/result_list.h"
#include "fpi/rebuild.h"
#include "generated_list.h"
#include "genlist/player_generator.h"
#include "platform/terminal.h"
#include "testing/memory_file_system.h"

namespace tabula::consult {
namespace {

using bench::kPlayers;
using bench::kSeed;
constexpr int kPrefixes = 1000;

class NullTerminal : public platform::Terminal {
 public:
  void Show(const platform::Grid&, const platform::CursorState&) override {}
  std::uint8_t WaitKey() override { throw platform::InputClosed(); }
  std::optional<std::uint8_t> PollKey() override { return std::nullopt; }
};


// Surname prefixes as a user types them: the surname of a random player (up
// to its comma or blank), cut to 1 to 8 characters, capitalised.
const std::vector<std::string>& Prefixes() {
  static std::vector<std::string>* prefixes = [] {
    const std::string text = bench::GeneratedList().Contents("TABULA.TXT");
    std::mt19937_64 random(kSeed);
    auto* out = new std::vector<std::string>;
    for (int i = 0; i < kPrefixes; ++i) {
      std::uint64_t record = random() % kPlayers;
      std::string_view name =
          std::string_view(text).substr(record * archive::kPlayerRecordSize + 8, 32);
      std::size_t end = std::min({name.find(','), name.find(' '), std::size_t{8}});
      if (end == 0 || end == std::string_view::npos) end = std::min<std::size_t>(8, name.size());
      std::size_t length = 1 + random() % end;
      out->push_back(normaliseSurname(name.substr(0, length)));
    }
    return out;
  }();
  return *prefixes;
}

// One result page as showResults makes its first one, less the prompt.
int ShowOnePage(archive::Archive& archive, console::Console& console, const SearchRequest& request) {
  console.MoveTo(kListFirstRow, 1);
  ListWalk walk;
  if (!FindFirstEntry(archive, request)) return 0;
  WalkForward(archive, console, request, walk, /*examine_current=*/true);
  return walk.LineCount;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Argument: 0 for no federation filter, 1 for "ITA" (about a third of the
// players), which makes a page examine about three entries per line.
void PageThroughPrefixes(archive::Archive& archive, benchmark::State& state) {
  NullTerminal terminal;
  console::Console console(terminal);
  const std::vector<std::string>& prefixes = Prefixes();
  std::vector<SearchRequest> requests;
  for (const std::string& prefix : prefixes) {
    requests.push_back({prefix, "", state.range(0) == 1 ? "ITA" : ""});
  }
  archive.OpenArchive();

  std::vector<std::vector<double>> samples_us(requests.size());
  std::uint64_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      auto start = std::chrono::steady_clock::now();
      lines += static_cast<std::uint64_t>(ShowOnePage(archive, console, requests[i]));
      auto stop = std::chrono::steady_clock::now();
      samples_us[i].push_back(
          std::chrono::duration<double, std::micro>(stop - start).count());
    }
    benchmark::DoNotOptimize(console.grid());
  }
  std::vector<double> page_us;
  for (const std::vector<double>& samples : samples_us) page_us.push_back(Percentile(samples, 0.5));
  state.counters["median_us"] = Percentile(page_us, 0.5);
  state.counters["p90_us"] = Percentile(page_us, 0.9);
  state.counters["max_us"] = Percentile(page_us, 1.0);
  state.counters["lines/page"] =
      static_cast<double>(lines) / static_cast<double>(requests.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(requests.size()) * state.iterations());
}

void BM_ResultPageInMemory(benchmark::State& state) {
  archive::Archive archive(bench::GeneratedList());
  PageThroughPrefixes(archive, state);
}

void BM_ResultPageOnDisk(benchmark::State& state) {
  bench::UseGeneratedListFolder();
  archive::Archive archive(platform::PosixFileSystem());
  PageThroughPrefixes(archive, state);
}

BENCHMARK(BM_ResultPageInMemory)->ArgName("ita")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultPageOnDisk)->ArgName("ita")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Without the index: the player file already in memory, scanned whole for
// names with the prefix; the twenty first in name order are formatted. One
// prefix per iteration, taken in turn.
void BM_ResultPageWithoutIndex(benchmark::State& state) {
  const std::string text = bench::GeneratedList().Contents("TABULA.TXT");
  const std::vector<std::string>& prefixes = Prefixes();
  std::size_t next = 0;
  std::string line;
  std::vector<std::string_view> matches;
  for (auto _ : state) {
    const std::string& prefix = prefixes[next++ % prefixes.size()];
    matches.clear();
    for (std::size_t offset = 0; offset + archive::kPlayerRecordSize <= text.size();
         offset += archive::kPlayerRecordSize) {
      std::string_view record(text.data() + offset, archive::kPlayerRecordSize);
      if (record.substr(8, 32).starts_with(prefix)) matches.push_back(record);
    }
    std::size_t shown = std::min<std::size_t>(kPageLines, matches.size());
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(shown),
                      matches.end(), [](std::string_view a, std::string_view b) {
                        return a.substr(8, 32) < b.substr(8, 32);
                      });
    archive::PlayerRecord record;
    for (std::size_t i = 0; i < shown; ++i) {
      std::copy_n(matches[i].data(), archive::kPlayerRecordSize, record.raw.begin());
      archive::FormatListingLine(record.code(), record, &line);
      benchmark::DoNotOptimize(line);
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResultPageWithoutIndex)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabula::consult

BENCHMARK_MAIN();
