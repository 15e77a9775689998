// The importer's reader of official lists: the first line of the input is
// read as a header, every further line as a player line. Any bytes give a
// value or a problem, never a crash; what is read views its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "import/list_reader.h"

namespace {

void ExpectWithin(std::string_view part, std::string_view line) {
  if (!part.empty() &&
      (part.data() < line.data() || part.data() + part.size() > line.data() + line.size())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto next_line = [&input]() {
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  tabula::import::ListColumns columns;
  std::string problem = tabula::import::ReadHeader(next_line(), &columns);
  if (!problem.empty()) return 0;
  if (columns.columns.empty()) std::abort();
  int lines = 0;
  while (!input.empty() && lines++ < 1000) {
    std::string_view line = next_line();
    tabula::import::ListPlayer player;
    if (!tabula::import::ReadPlayerLine(columns, line, &player).empty()) continue;
    for (std::string_view part : {player.name, player.federation, player.sex, player.title,
                                  player.women_title, player.flag}) {
      ExpectWithin(part, line);
    }
  }
  return 0;
}
