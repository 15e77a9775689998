#include "archive/key_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <thread>
#include <utility>

#include "archive/bytes.h"
#include "archive/player_file.h"

namespace tabula::archive {
namespace {

// A rating's four bytes are one number whose order is theirs.
static_assert(kRatingField.width == sizeof(std::uint32_t));

// Lists shorter than this sort their names on one thread.
constexpr std::size_t kPlayersForTwoThreads = 16384;

// Orders name items by their key, then by record number, among items whose
// keys agree on their first `window` bytes and which hold the twelve bytes
// from there.
class NameOrder {
 public:
  NameOrder(const PlayerKeys& keys, std::size_t window)
      : keys_(keys),
        window_(window),
        length_(static_cast<std::size_t>(keys.name_length) - window),
        rest_(length_ > kBytesInItem ? length_ - kBytesInItem : 0) {}

  bool operator()(const NameItem& a, const NameItem& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (a.more != b.more) return a.more < b.more;
    if (int c = RestCompare(a, b)) return c < 0;
    return a.record < b.record;
  }
  // The key bytes that the items do not hold.
  int RestCompare(const NameItem& a, const NameItem& b) const {
    if (rest_ == 0) return 0;
    const std::size_t from = window_ + kBytesInItem;
    return std::memcmp(keys_.Name(a.record) + from, keys_.Name(b.record) + from, rest_);
  }
  bool HasRest() const { return rest_ != 0; }
  // Key bytes held by the items.
  std::size_t ItemBytes() const { return std::min(length_, kBytesInItem); }
  // The order of the bytes past the items.
  NameOrder Next() const { return NameOrder(keys_, window_ + kBytesInItem); }
  std::size_t window() const { return window_; }
  std::size_t length() const { return length_; }
  const PlayerKeys& keys() const { return keys_; }

 private:
  const PlayerKeys& keys_;
  std::size_t window_;
  std::size_t length_;  // key bytes from the window on
  std::size_t rest_;
};

// The item of a name key: its first bytes, zero beyond the key's length.
[[gnu::always_inline]] inline NameItem MakeItem(const std::uint8_t* name, std::size_t length,
                                                std::uint32_t record) {
  std::uint8_t head[kBytesInItem] = {};
  std::memcpy(head, name, std::min(length, kBytesInItem));
  NameItem item{0, 0, record};
  ReadBe64(head, 0, &item.prefix);
  ReadBe32(head, 8, &item.more);
  return item;
}

// Sorts items that agree on the first `byte` key bytes of the order's
// window: a stable counting pass on the next byte, then each part on its
// own, down to parts small enough for a comparison sort. Record order
// within equal bytes is kept by every pass. Items equal in all the bytes
// they hold, when the key goes on past them, are sorted on the next twelve
// bytes the same way: those bytes are put into the items for the while, and
// the ones the items held, the same in all of them, put back after.
void SortNameRange(NameItem* items, NameItem* scratch, std::size_t n, std::size_t byte,
                   const NameOrder& order) {
  constexpr std::size_t kSmall = 64;
  if (n <= kSmall) {
    std::sort(items, items + n, order);
    return;
  }
  if (byte == order.ItemBytes()) {
    if (order.HasRest()) {
      const NameItem held = items[0];
      const NameOrder next = order.Next();
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t record = items[i].record;
        items[i] = MakeItem(next.keys().Name(record) + next.window(), next.length(), record);
      }
      SortNameRange(items, scratch, n, 0, next);
      for (std::size_t i = 0; i < n; ++i) {
        items[i].prefix = held.prefix;
        items[i].more = held.more;
      }
    }
    return;
  }
  std::size_t counts[256] = {};
  for (std::size_t i = 0; i < n; ++i) ++counts[ItemByte(items[i], byte)];
  if (counts[ItemByte(items[0], byte)] == n) {
    // One value here: items alike in every byte they hold (equal names) go
    // straight to the bytes past them, without a pass for each byte.
    std::size_t alike = 1;
    while (alike < n && items[alike].prefix == items[0].prefix && items[alike].more == items[0].more) {
      ++alike;
    }
    SortNameRange(items, scratch, n, alike == n ? order.ItemBytes() : byte + 1, order);
    return;
  }
  std::size_t starts[257];
  starts[0] = 0;
  for (int b = 0; b < 256; ++b) starts[b + 1] = starts[b] + counts[b];
  std::size_t next[256];
  std::copy(starts, starts + 256, next);
  for (std::size_t i = 0; i < n; ++i) scratch[next[ItemByte(items[i], byte)]++] = items[i];
  std::copy(scratch, scratch + n, items);
  for (int b = 0; b < 256; ++b) {
    if (counts[b] > 1) {
      SortNameRange(items + starts[b], scratch + starts[b], counts[b], byte + 1, order);
    }
  }
}

// Length of `text` without its trailing blanks and zero bytes.
std::size_t TrimmedLength(const std::uint8_t* text, std::size_t length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return length;
}

}  // namespace

void TakeKeys(std::span<const std::uint8_t> records, std::uint64_t first, PlayerKeys* keys) {
  const std::size_t length = static_cast<std::size_t>(keys->name_length);
  const std::size_t count = records.size() / kPlayerRecordSize;
  for (std::size_t i = 0; i < count; ++i) {
    auto record = records.subspan(i * kPlayerRecordSize, kPlayerRecordSize);
    const std::uint8_t* name = record.data() + kNameField.offset;
    // The key's first `length` bytes less their trailing blanks and zeros:
    // what the whole field trimmed and then cut would leave.
    std::size_t n = TrimmedLength(name, std::min<std::size_t>(kNameField.width, length));
    std::uint8_t* key = keys->names.data() + (first + i) * length;
    std::memcpy(key, name, n);
    ++keys->name_buckets[key[0] << 8 | key[1]];
    ReadBe32(record, kRatingField.offset, &keys->ratings[first + i]);
  }
}

std::vector<NameItem> SortNames(const PlayerKeys& keys) {
  const std::size_t players = keys.ratings.size();
  const std::size_t length = static_cast<std::size_t>(keys.name_length);
  std::vector<std::uint32_t> starts(65537, 0);
  for (std::size_t b = 0; b < 65536; ++b) starts[b + 1] = starts[b] + keys.name_buckets[b];
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  std::vector<NameItem> items;
  SizeLargeBuffer(&items, players);
  for (std::uint32_t record = 1; record <= players; ++record) {
    const std::uint8_t* name = keys.Name(record);
    items[next[name[0] << 8 | name[1]]++] = MakeItem(name, length, record);
  }
  const NameOrder order(keys, 0);
  // Each thread's scratch holds its largest bucket, not the whole list: a
  // few megabytes that the kernel clears, instead of as many as the items.
  auto sort_buckets = [&](std::size_t first, std::size_t last) {
    std::uint32_t largest = 0;
    for (std::size_t b = first; b < last; ++b) largest = std::max(largest, starts[b + 1] - starts[b]);
    std::vector<NameItem> scratch(largest);
    for (std::size_t b = first; b < last; ++b) {
      if (starts[b + 1] - starts[b] > 1) {
        SortNameRange(items.data() + starts[b], scratch.data(), starts[b + 1] - starts[b], 2, order);
      }
    }
  };
  // The first bucket that starts past the middle.
  std::size_t half = static_cast<std::size_t>(
      std::upper_bound(starts.begin(), starts.end(), players / 2) - starts.begin());
  half = std::min<std::size_t>(half, 65536);
  if (players < kPlayersForTwoThreads) {
    sort_buckets(0, 65536);
  } else {
    std::thread other(sort_buckets, half, 65536);
    sort_buckets(0, half);
    other.join();
  }
  return items;
}

// Rating keys hold few distinct values (four digits, or blanks): each byte
// of the key is replaced by its rank among the values that byte takes in
// the list, and the ranks read as one number keep the key order. When that
// number stays small, one stable counting pass places every entry; else two
// passes of 16 bits, the low half first. Entries start in record order.
std::vector<std::uint64_t> SortRatings(const std::vector<std::uint32_t>& ratings) {
  const std::size_t players = ratings.size();
  std::vector<std::uint64_t> sorted;
  SizeLargeBuffer(&sorted, players);
  if (players == 0) return sorted;
  auto item = [&ratings](std::uint32_t i) {
    return static_cast<std::uint64_t>(ratings[i]) << 32 | (i + 1);
  };
  constexpr std::size_t kMostCounts = 1 << 16;
  std::array<std::array<std::uint32_t, 256>, 4> rank{};  // presence, then rank
  for (std::uint32_t rating : ratings) {
    for (int b = 0; b < 4; ++b) rank[b][(rating >> (24 - 8 * b)) & 0xff] = 1;
  }
  std::size_t values = 1;  // the weight of the next byte, least significant first
  for (auto byte = rank.rbegin(); byte != rank.rend(); ++byte) {
    std::uint32_t present = 0;
    for (std::uint32_t& r : *byte) present += std::exchange(r, present * r) != 0 ? 1 : 0;
    for (std::uint32_t& r : *byte) r *= static_cast<std::uint32_t>(values);
    values *= present;
  }
  if (values <= kMostCounts) {
    auto slot = [&rank](std::uint32_t rating) {
      return rank[0][rating >> 24] + rank[1][(rating >> 16) & 0xff] + rank[2][(rating >> 8) & 0xff] +
             rank[3][rating & 0xff];
    };
    std::vector<std::uint32_t> next(values, 0);
    for (std::uint32_t rating : ratings) ++next[slot(rating)];
    std::uint32_t sum = 0;
    for (auto& n : next) sum += std::exchange(n, sum);
    for (std::uint32_t i = 0; i < players; ++i) sorted[next[slot(ratings[i])]++] = item(i);
    return sorted;
  }
  std::vector<std::uint64_t> low;
  SizeLargeBuffer(&low, players);
  std::vector<std::uint32_t> next(65536, 0);
  for (std::uint32_t rating : ratings) ++next[rating & 0xffff];
  std::uint32_t sum = 0;
  for (auto& n : next) sum += std::exchange(n, sum);
  for (std::uint32_t i = 0; i < players; ++i) low[next[ratings[i] & 0xffff]++] = item(i);
  std::fill(next.begin(), next.end(), 0);
  for (std::uint32_t rating : ratings) ++next[rating >> 16];
  sum = 0;
  for (auto& n : next) sum += std::exchange(n, sum);
  for (std::uint64_t entry : low) sorted[next[entry >> 48]++] = entry;
  return sorted;
}

bool NamesInRecordOrder(const PlayerKeys& keys) {
  const std::size_t length = static_cast<std::size_t>(keys.name_length);
  const std::size_t players = keys.ratings.size();
  for (std::size_t i = 1; i < players; ++i) {
    const std::uint8_t* name = keys.names.data() + i * length;
    if (std::memcmp(name - length, name, length) > 0) return false;
  }
  return true;
}

}  // namespace tabula::archive
