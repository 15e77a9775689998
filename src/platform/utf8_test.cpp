#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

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

// Feeds the bytes one by one, each again after kBroken, and writes down
// what came out: a character as U+XXXX, "!" for kInvalid, "~" for kBroken,
// "..." for a character left pending at the end.
std::string Stream(const std::string& bytes) {
  Utf8Decoder decoder;
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    Utf8Decoder::Outcome outcome = decoder.Feed(byte);
    if (outcome == Utf8Decoder::Outcome::kBroken) {
      out += "~";
      outcome = decoder.Feed(byte);
    }
    if (outcome == Utf8Decoder::Outcome::kInvalid) out += "!";
    if (outcome == Utf8Decoder::Outcome::kCharacter) {
      char text[16];
      std::snprintf(text, sizeof text, "U+%04X ", static_cast<unsigned>(decoder.character()));
      out += text;
    }
  }
  if (decoder.pending()) out += "...";
  return out;
}

TEST(Utf8, TheDecoderTakesOneByteAtATime) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\xc3\xa9\xe2\x82\xac", "U+0061 U+00E9 U+20AC "},
      {"\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf", "U+0080 U+07FF U+0800 U+FFFF "},
      {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", "U+10000 U+10FFFF "},
      {"\x80" "a\xf5\xff", "!U+0061 !!"},           // bytes that start nothing
      {"\xc0\xaf", "!!"},                           // overlong leads start nothing
      {"\xe0\x80\xaf\xf0\x80\x80\xaf", "!!"},      // overlong "/", found at the end
      {"\xed\xa0\x80\xf4\x90\x80\x80", "!!"},      // surrogate, past U+10FFFF
      {"\xc3" "a\xe2\x82\xc3\xa9", "~U+0061 ~U+00E9 "},  // broken, the byte read afresh
      {"\xe2\x82", "..."},
  };
  for (const auto& [bytes, decoded] : cases) EXPECT_EQ(Stream(bytes), decoded) << bytes;
}

}  // namespace
}  // namespace tabula::platform
