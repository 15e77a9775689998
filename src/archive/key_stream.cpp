#include "archive/key_stream.h"

#include <cerrno>
#include <string_view>
#include <thread>

#include "archive/player_file.h"
#include "archive/player_keys.h"
#include "platform/memory.h"

namespace tabula::archive {

int AddSortedKeys(std::vector<NameItem> names, PlayerKeys& keys, KeyFileBuilder& builder,
                  const std::function<bool(std::uint64_t)>& tick) {
  // The ratings are sorted on the second core while the names are added;
  // every way out of here waits for it.
  std::vector<std::uint64_t> ratings;
  std::jthread rating_sort([&keys, &ratings] { ratings = SortRatings(keys.ratings); });

  std::uint64_t added = 0;
  auto add = [&](std::uint8_t key_number, const char* key, std::size_t length,
                 std::uint32_t record) {
    while (length > 0 && key[length - 1] == '\0') --length;
    if (int error = builder.Add(key_number, std::string_view(key, length), record)) return error;
    if (++added % kEntriesPerTick == 0 && !tick(added)) return ECANCELED;
    return 0;
  };
  // Short keys are whole in the items; longer ones are fetched from the
  // key array in an order that is random there, so ahead of their turn.
  const std::size_t length = static_cast<std::size_t>(keys.name_length);
  if (names.empty()) {
    // The records stand in name order already.
    const std::uint32_t players = static_cast<std::uint32_t>(keys.ratings.size());
    for (std::uint32_t record = 1; record <= players; ++record) {
      if (int error = add(kNameKeyNumber, reinterpret_cast<const char*>(keys.Name(record)),
                          length, record)) {
        return error;
      }
    }
  }
  char whole[kBytesInItem];
  for (std::size_t i = 0; i < names.size(); ++i) {
    const NameItem& item = names[i];
    const char* name = whole;
    if (length <= kBytesInItem) {
      for (std::size_t b = 0; b < length; ++b) whole[b] = static_cast<char>(ItemByte(item, b));
    } else {
      constexpr std::size_t kAhead = 16;
      if (i + kAhead < names.size()) __builtin_prefetch(keys.Name(names[i + kAhead].record));
      name = reinterpret_cast<const char*>(keys.Name(item.record));
    }
    if (int error = add(kNameKeyNumber, name, length, item.record)) return error;
  }
  platform::Release(names);
  platform::Release(keys.names);
  rating_sort.join();
  platform::Release(keys.ratings);
  constexpr std::size_t kRatingWidth = kRatingField.width;
  for (std::uint64_t item : ratings) {
    char rating[kRatingWidth];
    for (std::size_t i = 0; i < kRatingWidth; ++i) {
      rating[i] = static_cast<char>(item >> (56 - 8 * i));
    }
    if (int error = add(kRatingKeyNumber, rating, kRatingWidth,
                        static_cast<std::uint32_t>(item))) {
      return error;
    }
  }
  return 0;
}

}  // namespace tabula::archive
