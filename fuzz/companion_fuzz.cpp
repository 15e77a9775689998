// The set's manifest and the companion of the whole record, from any bytes:
// the first line-ended block up to a blank line is read as a manifest
// (which must read back as written when it decodes), the rest is the
// companion. The companion is opened under a manifest that agrees with its
// size and trailer, so that its layout checks and readers are reached:
// every reader gives a value or false, never a read outside a buffer, an
// allocation beyond the file, or an endless loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_set.h"
#include "archive/companion.h"
#include "testing/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabula;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t blank = input.find("\n\n");
  const std::string_view manifest_text = input.substr(0, blank == std::string_view::npos ? 0 : blank + 1);
  const std::string_view companion = input.substr(manifest_text.size());

  if (std::optional<archive::SetManifest> manifest = archive::SetManifest::Decode(manifest_text)) {
    if (archive::SetManifest::Decode(manifest->Encode()) != manifest) std::abort();
  }

  testing::MemoryFileSystem files;
  files.SetFile("T.REC", std::string(companion));
  std::unique_ptr<platform::RandomAccessFile> file;
  if (files.OpenForReading("T.REC", &file) != 0) return 0;
  std::uint64_t records = 0, digest = 0;
  archive::SetManifest manifest;
  if (archive::ReadCompanionIdentity(*file, companion.size(), &records, &digest)) {
    manifest.player_file().records = records;
    manifest.player_file().digest = digest;
  }
  manifest.Of("REC").size = companion.size();
  files.SetFile("T.SET", manifest.Encode());
  std::unique_ptr<archive::Companion> opened;
  if (!archive::Companion::Open(files, "T", &opened).ok()) return 0;
  const std::uint32_t n = opened->records();
  for (std::uint32_t record : {0u, 1u, n / 2, n, n + 1}) {
    archive::CompanionPlayer player;
    opened->Read(record, &player);
    std::array<std::uint64_t, 3> world{}, federation{};
    if (n <= 200000) opened->CountBefore(record, &world, &federation);
    if (opened->Read(record, &player)) opened->FindId(player.row.id);
  }
  std::vector<std::uint16_t> column;
  if (n <= 200000) opened->Column16(0, &column);
  std::vector<std::uint32_t> ids;
  if (n <= 200000) opened->Ids(&ids);
  return 0;
}
