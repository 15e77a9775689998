/*
 * Feed is a small state machine. A lead byte sets length_ and the payload bits it carries, each
 * continuation shifts in six more bits, and the last one is checked for shortest form and range.
 * DecodeUtf8 runs a fresh decoder from *pos until it reaches one outcome. IsValidUtf8 chains
 * DecodeUtf8 to the end, and AppendUtf8 is the matching encoder.
 */
#include "platform/utf8.h"

namespace tabula::platform {
namespace {

// Continuation bytes have the form 10xxxxxx.
bool IsUtf8Continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The number of bytes of a character that starts with `byte`, 0 when no
// valid character of two or more bytes starts with it (ASCII, continuation
// bytes, C0, C1, F5-FF).
int Utf8Length(std::uint8_t byte) {
  // C0 and C1 are refused here because they could only encode ASCII. E0 and F0 are accepted, and
  // their overlong forms are caught later by IsValidUtf8Scalar.
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

// Whether `value`, decoded from `length` bytes, is a character in its
// shortest form.
bool IsValidUtf8Scalar(char32_t value, int length) {
  switch (length) {
    case 2:
      return value >= 0x80;
    case 3:
      return value >= 0x800 && (value < 0xD800 || value > 0xDFFF);
    case 4:
      // F4 followed by 90 or more passes the lead check but decodes past 0x10FFFF, and is refused
      // here.
      return value >= 0x10000 && value <= 0x10FFFF;
  }
  return false;
}

}  // namespace

Utf8Decoder::Outcome Utf8Decoder::Feed(std::uint8_t byte) {
  if (missing_ > 0) {
    if (!IsUtf8Continuation(byte)) {
      // The pending character is dropped, and this byte is not consumed; the caller must feed it
      // again.
      missing_ = 0;
      return Outcome::kBroken;
    }
    value_ = (value_ << 6) | (byte & 0x3F);
    if (--missing_ > 0) return Outcome::kPending;
    // Worked example, E2 82 AC: value_ goes 0x2, then 0x82, then 0x20AC, which is at least 0x800
    // and not a surrogate, so the result is kCharacter.
    return IsValidUtf8Scalar(value_, length_) ? Outcome::kCharacter : Outcome::kInvalid;
  }
  if (byte < 0x80) {
    value_ = byte;
    return Outcome::kCharacter;
  }
  length_ = Utf8Length(byte);
  if (length_ == 0) return Outcome::kInvalid;
  // Keeps the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  value_ = byte & (0xFF >> (length_ + 1));
  missing_ = length_ - 1;
  return Outcome::kPending;
}

bool DecodeUtf8(std::string_view text, std::size_t* pos, char32_t* value) {
  Utf8Decoder decoder;
  for (std::size_t i = *pos; i < text.size(); ++i) {
    Utf8Decoder::Outcome outcome = decoder.Feed(static_cast<std::uint8_t>(text[i]));
    if (outcome == Utf8Decoder::Outcome::kPending) continue;
    // kInvalid and kBroken both fail, leaving *pos where it was.
    if (outcome != Utf8Decoder::Outcome::kCharacter) return false;
    *value = decoder.character();
    *pos = i + 1;
    return true;
  }
  // The text ended in the middle of a character.
  return false;
}

// Empty text is valid.
bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  char32_t value;
  while (pos < text.size()) {
    if (!DecodeUtf8(text, &pos, &value)) return false;
  }
  return true;
}

// Picks the byte count from the value: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// else four.
void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace tabula::platform
