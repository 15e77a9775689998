// The keys of the rebuild: taken from the records, then the name keys and
// the rating keys sorted into key order, equal keys by record number.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/memory.h"

namespace tabula::archive {

// The two keys of every record, as compact as they can be: the name keys
// zero-padded to the key length one after another, the ratings as numbers
// whose byte order is the key order.
struct PlayerKeys {
  int name_length = 0;
  std::vector<std::uint8_t> names;  // players * name_length
  std::vector<std::uint32_t> ratings;
  // How many name keys begin with each pair of bytes.
  std::vector<std::uint32_t> name_buckets = std::vector<std::uint32_t>(65536);

  const std::uint8_t* Name(std::uint32_t record) const {
    return names.data() + static_cast<std::size_t>(record - 1) * name_length;
  }
};

// Makes `buffer` n value-initialised elements long, on huge pages where the
// system gives them: the rebuild's buffers are tens of megabytes, and their
// page faults were a tenth of its time.
template <typename T>
void SizeLargeBuffer(std::vector<T>* buffer, std::size_t n) {
  buffer->clear();
  buffer->reserve(n);
  platform::AdviseHugePages(buffer->data(), n * sizeof(T));
  buffer->resize(n);
}

// Takes the two keys of whole records that follow the first `first`
// records of the file; `keys` is sized for all of them.
void TakeKeys(std::span<const std::uint8_t> records, std::uint64_t first, PlayerKeys* keys);

// One name key in its place in the order: its first twelve bytes as
// numbers, so that most comparisons need not look at the key itself, and
// keys of up to twelve bytes are whole in the item.
struct NameItem {
  std::uint64_t prefix;  // bytes 0-7
  std::uint32_t more;    // bytes 8-11
  std::uint32_t record;
};
constexpr std::size_t kBytesInItem = 12;

inline std::uint8_t ItemByte(const NameItem& item, std::size_t byte) {
  return static_cast<std::uint8_t>(byte < 8 ? item.prefix >> (56 - 8 * byte)
                                            : item.more >> (24 - 8 * (byte - 8)));
}

// Name keys in key order: a counting pass on the first two bytes (stable,
// so each bucket stays in record order), then each bucket by an MSD radix
// sort on the bytes the items hold, the bytes past them compared only among
// equal items; the buckets are shared between two threads by count.
std::vector<NameItem> SortNames(const PlayerKeys& keys);

// Whether the name keys already stand in key order by record number, as in
// a player file that an import wrote: then they need no sort.
bool NamesInRecordOrder(const PlayerKeys& keys);

// Rating keys in key order, each as rating << 32 | record.
std::vector<std::uint64_t> SortRatings(const std::vector<std::uint32_t>& ratings);

}  // namespace tabula::archive
