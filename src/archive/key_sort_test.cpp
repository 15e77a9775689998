// The rebuild's sorts against the plain comparison order: the name keys by
// their bytes then record number, the rating keys by value then record
// number, on keys chosen to trip a radix sort up.
#include "archive/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tabula::archive {
namespace {

// Keys of `length` bytes, zero-padded, in record order.
PlayerKeys NameKeys(const std::vector<std::string>& names, int length) {
  PlayerKeys keys;
  keys.name_length = length;
  keys.names.assign(names.size() * static_cast<std::size_t>(length), 0);
  keys.ratings.assign(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::uint8_t* key = keys.names.data() + i * static_cast<std::size_t>(length);
    std::memcpy(key, names[i].data(), std::min<std::size_t>(names[i].size(), length));
    ++keys.name_buckets[key[0] << 8 | key[1]];
  }
  return keys;
}

// Record numbers in the order of the keys' bytes, then record number.
std::vector<std::uint32_t> ComparisonOrder(const PlayerKeys& keys) {
  std::vector<std::uint32_t> order(keys.ratings.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i + 1;
  std::sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) {
    int c = std::memcmp(keys.Name(a), keys.Name(b), static_cast<std::size_t>(keys.name_length));
    return c != 0 ? c < 0 : a < b;
  });
  return order;
}

// The records in the order SortNames gives; each item holds the first bytes
// of its own key.
std::vector<std::uint32_t> RadixOrder(const PlayerKeys& keys) {
  std::vector<std::uint32_t> order;
  for (const NameItem& item : SortNames(keys)) {
    order.push_back(item.record);
    for (std::size_t b = 0; b < kBytesInItem; ++b) {
      const std::uint8_t expected =
          b < static_cast<std::size_t>(keys.name_length) ? keys.Name(item.record)[b] : 0;
      EXPECT_EQ(ItemByte(item, b), expected) << "record " << item.record << ", byte " << b;
    }
  }
  return order;
}

std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }

// Names alike for more than the twelve bytes an item holds, bytes above 127,
// zero bytes inside a name, equal keys, one-byte keys.
std::vector<std::string> TrickyNames() {
  std::vector<std::string> names = {
      "Rossi, Mario",
      "Rossi, Mario",
      "Rossi, Marion",
      "Rossi, Mari",
      "Rossi, Mario Jr",
      "Rossi, Mario Ja",
      Bytes("Rossi\0, Mario", 13),
      Bytes("Rossi\0\0Mario", 12),
      "\x82lan, Eric",
      "\xff\xff\xff",
      "\x7f\x80\x81",
      "rossi, mario",
      "R",
      "",
      Bytes("\0R", 2),
      "Abcdefghijklmnopqrstuvwxyzabcdef",
      "Abcdefghijklmnopqrstuvwxyzabcdee",
      "Abcdefghijklmnopqrstuvwxyzabcdeg",
  };
  // A thousand names alike in their first fourteen bytes, in falling order
  // of the rest: one large bucket with bytes past the item to compare.
  for (int i = 999; i >= 0; --i) names.push_back("Bianchi, Zeno " + std::to_string(i * 7 % 1000));
  // A hundred alike in their first 24 bytes, and seventy equal keys, which
  // keep their record order.
  for (int i = 99; i >= 0; --i) names.push_back("Abcdefghijklmnopqrstuvwx" + std::to_string(i * 37 % 100));
  for (int i = 0; i < 70; ++i) names.push_back("Verdi, Giuseppe Fortunino");
  return names;
}

TEST(SortNames, RadixOrderIsTheComparisonOrder) {
  struct Case {
    const char* what;
    int key_length;
    std::size_t random_names;  // beyond the tricky ones: enough for two threads
  } cases[] = {
      {"the full name", 32, 0},
      {"a key held whole by its item", 12, 0},
      {"the shortened key", 8, 0},
      {"the shortest key", 3, 0},
      {"the full name on two threads", 32, 40000},
      {"the shortened key on two threads", 9, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names = TrickyNames();
    std::mt19937 random(7);
    for (std::size_t i = 0; i < c.random_names; ++i) {
      // Few letters, so that keys repeat and buckets are large.
      std::string name;
      for (int n = 0; n < 14; ++n) name += static_cast<char>("ABab\x90 \0"[random() % 7]);
      names.push_back(name);
    }
    PlayerKeys keys = NameKeys(names, c.key_length);
    EXPECT_EQ(RadixOrder(keys), ComparisonOrder(keys));
  }
}

// Rating keys as the record holds them: four bytes read as one big-endian
// number; `text` holds at least four bytes.
std::uint32_t Rating(const char* text) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 8 |
         static_cast<std::uint8_t>(text[3]);
}

std::vector<std::uint64_t> ComparisonOrder(const std::vector<std::uint32_t>& ratings) {
  std::vector<std::uint64_t> items;
  for (std::uint32_t i = 0; i < ratings.size(); ++i) {
    items.push_back(static_cast<std::uint64_t>(ratings[i]) << 32 | (i + 1));
  }
  std::sort(items.begin(), items.end());
  return items;
}

TEST(SortRatings, CountingOrderIsTheComparisonOrder) {
  std::vector<std::uint32_t> digits;
  for (const auto& text : {"2100", "1850", "    ", "2100", "999 ", "12\0\0", "2850", "1000", "0000",
                           "9999", "\xff\xff\xff\xff", "\x80\x00\x00\x01", "2100"}) {
    digits.push_back(Rating(text));
  }
  std::mt19937 random(3);
  // Every byte value in every place: too many values for one counting pass.
  std::vector<std::uint32_t> any = digits;
  for (int i = 0; i < 100000; ++i) any.push_back(static_cast<std::uint32_t>(random()));
  // Many players, few values: the one pass.
  std::vector<std::uint32_t> few = digits;
  for (int i = 0; i < 100000; ++i) few.push_back(digits[random() % digits.size()]);
  // Values that differ only in the last byte, all 256 of it.
  std::vector<std::uint32_t> last_byte;
  for (int i = 0; i < 3000; ++i) last_byte.push_back(0x32313000u | static_cast<std::uint32_t>(random() % 256));
  struct Case {
    const char* what;
    std::vector<std::uint32_t> ratings;
  } cases[] = {
      {"digits, blanks and odd bytes", digits},
      {"any value", any},
      {"few values, many players", few},
      {"the last byte only", last_byte},
      {"one player", {Rating("2100")}},
      {"none", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SortRatings(c.ratings), ComparisonOrder(c.ratings));
  }
}

}  // namespace
}  // namespace tabula::archive
