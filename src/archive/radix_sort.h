// A stable sort of items by a 32-bit key: two counting passes of 16 bits
// (least significant first), for the millions of codes and IDs that the
// archive's writers order, where it is several times faster than a
// comparison sort.
#pragma once

#include <cstdint>
#include <vector>

namespace tabula::archive {

// Sorts `items` by key(item), equal keys keeping their order.
template <typename T, typename Key>
void StableSortByKey32(std::vector<T>& items, Key key) {
  if (items.size() < 2) return;
  std::vector<T> scratch(items.size());
  std::vector<std::uint32_t> counts(65536);
  for (int pass = 0; pass < 2; ++pass) {
    const int shift = 16 * pass;
    std::fill(counts.begin(), counts.end(), 0);
    for (const T& item : items) ++counts[(key(item) >> shift) & 0xFFFF];
    if (counts[(key(items[0]) >> shift) & 0xFFFF] == items.size()) continue;  // one value
    std::uint32_t at = 0;
    for (std::uint32_t& count : counts) {
      const std::uint32_t n = count;
      count = at;
      at += n;
    }
    for (const T& item : items) scratch[counts[(key(item) >> shift) & 0xFFFF]++] = item;
    items.swap(scratch);
  }
}

}  // namespace tabula::archive
