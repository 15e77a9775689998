// The key-index engine fed an arbitrary key file pair and a sequence of
// commands: whatever the bytes, every command must end with a status, never
// with a read outside a buffer, a leak or an endless walk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/index_engine.h"
#include "fuzz_input.h"
#include "testing/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tabula::fuzz::PairInput input = tabula::fuzz::SplitPairInput(data, size);
  tabula::testing::MemoryFileSystem files;
  files.SetFile("T.MAP", std::string(input.map));
  files.SetFile("T.KEY", std::string(input.nodes));
  tabula::archive::IndexEngine engine(files);
  std::string_view rest = input.rest;
  int commands = 0;
  while (!rest.empty() && commands++ < 1000) {
    std::size_t end = rest.find('\n');
    engine.Execute(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return 0;
}
