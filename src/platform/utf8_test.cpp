#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tabula::platform {
namespace {

TEST(Utf8, OnlyShortestFormsOfCharactersDecode) {
  struct Case {
    std::string bytes;
    char32_t value;  // 0: not a character
    std::size_t length;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xc3\xa9", U'\u00e9', 2},
      {"\xe2\x82\xac", U'\u20ac', 3},
      {"\xf0\x9f\x98\x80", U'\U0001F600', 4},
      {"\xc0\xaf", 0, 0},          // overlong "/"
      {"\xe0\x83\xac", 0, 0},      // overlong three-byte form
      {"\xed\xa0\x80", 0, 0},      // surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xc3", 0, 0},              // cut short
      {"\xc3(", 0, 0},             // not a continuation
      {"\x80", 0, 0},              // a lone continuation
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    char32_t value = 0;
    bool ok = DecodeUtf8(c.bytes, &pos, &value);
    EXPECT_EQ(ok, c.value != 0) << c.bytes;
    EXPECT_EQ(pos, c.length) << c.bytes;
    if (ok) {
      EXPECT_EQ(value, c.value) << c.bytes;
    }
    EXPECT_EQ(IsValidUtf8(c.bytes), ok && pos == c.bytes.size()) << c.bytes;
  }
}

}  // namespace
}  // namespace tabula::platform
