// genlist [--official] N [seed [file]]: writes a synthetic rating list of N
// players to `file` (TABULA.TXT when not given), the same list for the same
// seed: as player file records, or with --official as the official
// combined rating list that tabula-import reads.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "genlist/official_list.h"
#include "genlist/player_generator.h"
#include "platform/file.h"

namespace {

template <typename T>
bool ParseNumber(std::string_view text, T* value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

int Usage() {
  std::fprintf(stderr,
               "uso: genlist [--official] N [seme [file]]  (N giocatori, file TABULA.TXT se "
               "omesso)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool official = argc > 1 && std::string_view(argv[1]) == "--official";
  if (official) {
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 4) return Usage();
  std::uint32_t count = 0;
  std::uint64_t seed = 1;
  if (!ParseNumber(argv[1], &count)) return Usage();
  if (argc >= 3 && !ParseNumber(argv[2], &seed)) return Usage();
  std::string path = argc >= 4 ? argv[3] : "TABULA.TXT";

  auto& files = tabula::platform::PosixFileSystem();
  std::unique_ptr<tabula::platform::WritableFile> file;
  int error = files.Create(path, &file);
  // Batches keep memory small however long the list.
  constexpr std::uint32_t kBatch = 65536;
  std::string records = official ? tabula::genlist::OfficialHeader() : "";
  for (std::uint32_t done = 0; error == 0 && done < count; done += kBatch) {
    if (official) {
      tabula::genlist::GenerateOfficialLines(seed, done, std::min(kBatch, count - done), &records);
    } else {
      tabula::genlist::GeneratePlayers(seed, count, done, std::min(kBatch, count - done),
                                       &records);
    }
    error = file->Append(records);
    records.clear();
  }
  if (error == 0) error = file->Close();
  if (error != 0) {
    std::fprintf(stderr, "genlist: %s: %s\n", path.c_str(), std::strerror(error));
    return 1;
  }
  return 0;
}
