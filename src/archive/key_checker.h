// Verifies every invariant of a key file pair: order within and across
// nodes, child ranges, equal leaf depth, one end marker, entry counts, node
// numbers, the free node list, the free record stack, and every record
// number carried once per key number.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace tabula::archive {

struct KeyFileCheck {
  bool ok = false;
  std::string problem;  // the first invariant found broken, in words
  int tree_height = 0;
  std::uint32_t node_count = 0;
  std::uint64_t entry_count = 0;  // end marker excluded
};

KeyFileCheck CheckKeyFiles(platform::FileSystem& files, const std::string& node_path);

}  // namespace tabula::archive
