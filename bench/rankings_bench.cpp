// The whole walk of a ranking over a list of 2,000,000 players: every entry
// of the rating key from the highest down ("G\2\1\3000", then "P\1" to the
// first), every record read and tested, each listed line formatted and
// written to the ranking's file. Nothing is drawn: the console is left out,
// so the figures are those of the archive, the tests and the file.
//
// The list is invented by genlist and indexed by the rebuild utility's own
// code, once per run. It is walked in memory (the files held by the
// in-memory file system) and on disk (a temporary folder, POSIX files:
// records copied from a memory map of the list, as the program reads them). For comparison, the same ranking
// made without the index: read the whole file, sort it by rating, write it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "fpi/rebuild.h"
#include "genlist/player_generator.h"
#include "rankings/ranking_file.h"
#include "rankings/ranking_walk.h"
#include "generated_list.h"
#include "testing/memory_file_system.h"

namespace tabula::rankings {
namespace {

using bench::kPlayers;
using bench::kSeed;
const std::string kBlanks36(36, ' ');


// What RunRankingListing does between its page header and its end, less the
// screen: the three opening lines, then the walk.
void WalkRanking(platform::FileSystem& files, archive::Archive& archive, const RankingKind& kind,
                 int scope, benchmark::State& state) {
  std::uint64_t entries = 0;
  std::uint64_t listed = 0;
  for (auto _ : state) {
    RankingFile file(files, std::string(kind.file_name));
    file.WriteLine(std::string(kind.title) + (scope == 0 ? "Ital." : "tutti"));
    file.WriteLine("");
    file.WriteLine(kind.header);
    RankingWalk walk(archive, kind, scope, "2026", kBlanks36);
    entries = listed = 0;
    for (bool more = walk.Start(); more; more = walk.Advance()) {
      ++entries;
      if (walk.TakeRecord() == RankingWalk::Step::kListed) {
        file.WriteLine(walk.line());
        ++listed;
      }
    }
    file.Close();
  }
  if (entries != kPlayers) state.SkipWithError("the walk did not meet every entry of key 2");
  state.SetItemsProcessed(static_cast<std::int64_t>(entries * state.iterations()));
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["lines"] = static_cast<double>(listed);
  state.counters["ns/entry"] = benchmark::Counter(
      static_cast<double>(entries * state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// Arguments: menu key of the ranking, RankingScope.
void BM_RankingWalkInMemory(benchmark::State& state) {
  testing::MemoryFileSystem& files = bench::GeneratedList();
  archive::Archive archive(files);
  archive.OpenArchive();
  WalkRanking(files, archive, *FindRankingKind(static_cast<int>(state.range(0))),
              static_cast<int>(state.range(1)), state);
}

void BM_RankingWalkOnDisk(benchmark::State& state) {
  bench::UseGeneratedListFolder();
  archive::Archive archive(platform::PosixFileSystem());
  archive.OpenArchive();
  WalkRanking(platform::PosixFileSystem(), archive,
              *FindRankingKind(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)),
              state);
}

void RankingArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "scope"});
  for (int kind = 1; kind <= 4; ++kind) {
    for (int scope = 0; scope <= 1; ++scope) b->Args({kind, scope});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RankingWalkInMemory)->Apply(RankingArguments);
BENCHMARK(BM_RankingWalkOnDisk)->Apply(RankingArguments);

// Without the index: read the whole player file from disk, order the records
// by rating (equal ratings by falling record number), write every line.
void BM_SortWholeFileWithoutIndex(benchmark::State& state) {
  bench::UseGeneratedListFolder();
  std::string line;
  std::string rank_buffer;
  for (auto _ : state) {
    std::string text;
    {
      std::FILE* in = std::fopen("TABULA.TXT", "rb");
      text.resize(static_cast<std::size_t>(kPlayers) * archive::kPlayerRecordSize);
      if (std::fread(text.data(), 1, text.size(), in) != text.size()) std::abort();
      std::fclose(in);
    }
    std::vector<std::uint32_t> order(kPlayers);
    std::iota(order.begin(), order.end(), 0);
    auto rating = [&](std::uint32_t i) {
      return std::string_view(text).substr(i * archive::kPlayerRecordSize + 45, 4);
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      std::string_view ra = rating(a), rb = rating(b);
      return ra != rb ? ra > rb : a > b;
    });
    RankingFile file(platform::PosixFileSystem(), "ASS.TXT");
    std::uint64_t rank = 0;
    archive::PlayerRecord record;
    for (std::uint32_t i : order) {
      std::copy_n(text.data() + i * archive::kPlayerRecordSize, archive::kPlayerRecordSize,
                  record.raw.begin());
      archive::FormatListingLine(RankText(++rank, kBlanks36, &rank_buffer), record, &line);
      file.WriteLine(line);
    }
    file.Close();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(kPlayers) * state.iterations());
}
BENCHMARK(BM_SortWholeFileWithoutIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tabula::rankings

BENCHMARK_MAIN();
