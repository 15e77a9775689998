// The rating history from any bytes. The trailer's digest is set to the
// digest of the bytes before it, so that the readers and the writer that
// check it get past it to the months' blobs: every reader gives values or
// false, and adding a list either refuses the file as damaged or leaves a
// history that reads back; never a read outside a buffer, an allocation
// beyond the file, or an endless loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "archive/bytes.h"
#include "archive/digest.h"
#include "archive/history.h"
#include "testing/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabula;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= archive::kHistoryTrailerSize) {
    const std::size_t body = bytes.size() - archive::kHistoryTrailerSize;
    archive::Digest digest;
    digest.Add(std::string_view(bytes).substr(0, body));
    const std::uint64_t value = digest.Value();
    for (int i = 0; i < 8; ++i) bytes[body + 32 + i] = static_cast<char>(value >> (8 * i));
  }
  testing::MemoryFileSystem files;
  files.SetFile("T.HIS", bytes);
  std::unique_ptr<archive::History> history;
  if (archive::History::Open(files, "T", &history).ok()) {
    std::vector<archive::PlayerMonth> months;
    for (std::uint32_t id : {1u, 1000u, 1007u, 537000000u, 0xFFFFFFFFu}) history->Player(id, &months);
    if (!history->months().empty() && history->players() <= 200000) {
      const platform::MonthNumber last = history->months().back().month;
      std::vector<archive::HistoryState> states;
      std::vector<std::uint32_t> ids;
      history->States(std::span(&last, 1), &states, &ids);
    }
  }
  if (bytes.size() > (1 << 20)) return 0;
  std::vector<archive::HistoryRow> rows = {{1000, {1500, 0, 1400}, {'I', 'T', 'A'}},
                                           {537000000, {2100, 2000, 0}, {'N', 'O', 'R'}}};
  if (archive::AddToHistory(files, "T", platform::MakeMonth(2025, 8), 1, rows).ok()) {
    if (!archive::History::Open(files, "T", &history).ok()) std::abort();
    std::vector<archive::PlayerMonth> months;
    if (!history->Player(537000000, &months) || months.empty()) std::abort();
  }
  return 0;
}
