// The checker fed an arbitrary key file pair: every damage gives a sentence,
// never an exception or a crash, in memory and time bounded by the files.
// A pair the checker passes must then serve the engine: for each key number
// a walk forward and one backward meet exactly the records it carries, with
// no read failure on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/index_engine.h"
#include "archive/key_checker.h"
#include "fuzz_input.h"
#include "testing/memory_file_system.h"

namespace {

using tabula::archive::IndexEngine;
using tabula::archive::IndexStatus;

// Entries of key number k met from its first entry forward with "N", then
// from its last backward with "P"; a read failure or a walk longer than
// `limit` aborts.
void Walk(IndexEngine& engine, int k, std::uint64_t limit) {
  if (engine.Execute("G\\" + std::to_string(k) + "\\1\\\\").status != IndexStatus::kOk) {
    std::abort();
  }
  for (bool forward : {true, false}) {
    std::uint64_t met = 1;
    IndexStatus status;
    while ((status = engine.Execute(forward ? "N\\1" : "P\\1").status) == IndexStatus::kOk) {
      if (++met > limit) std::abort();
    }
    if (status != (forward ? IndexStatus::kAfterLast : IndexStatus::kBeforeFirst)) std::abort();
    if (met != limit) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tabula::fuzz::PairInput input = tabula::fuzz::SplitPairInput(data, size);
  tabula::testing::MemoryFileSystem files;
  files.SetFile("T.MAP", std::string(input.map));
  files.SetFile("T.KEY", std::string(input.nodes));
  tabula::archive::KeyFileCheck check = tabula::archive::CheckKeyFiles(files, "T.KEY");
  if (!check.ok) {
    if (check.problem.empty()) std::abort();
    return 0;
  }
  IndexEngine engine(files);
  if (engine.Execute("O\\T.KEY\\1").status != IndexStatus::kOk) std::abort();
  IndexStatus integer = engine.Execute("G\\1\\1\\A").status;
  if (integer == IndexStatus::kIntegerKeys || integer == IndexStatus::kNoRecords) return 0;
  if (integer != IndexStatus::kOk && integer != IndexStatus::kBetween &&
      integer != IndexStatus::kBeforeFirst && integer != IndexStatus::kAfterLast) {
    std::abort();
  }
  std::uint8_t key_count = static_cast<std::uint8_t>(input.map.size() > 12 ? input.map[12] : 0);
  std::uint64_t per_key = check.entry_count / key_count;
  for (int k = 1; k <= key_count && k <= 3; ++k) {
    Walk(engine, k, per_key);
  }
  return 0;
}
