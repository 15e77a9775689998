#include "platform/utf8.h"

namespace tabula::platform {

int Utf8Length(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

bool IsValidUtf8Scalar(char32_t value, int length) {
  switch (length) {
    case 2:
      return value >= 0x80;
    case 3:
      return value >= 0x800 && (value < 0xD800 || value > 0xDFFF);
    case 4:
      return value >= 0x10000 && value <= 0x10FFFF;
  }
  return false;
}

bool DecodeUtf8(std::string_view text, std::size_t* pos, char32_t* value) {
  if (*pos >= text.size()) return false;
  auto byte = static_cast<std::uint8_t>(text[*pos]);
  if (byte < 0x80) {
    *value = byte;
    ++*pos;
    return true;
  }
  int length = Utf8Length(byte);
  if (length == 0 || text.size() - *pos < static_cast<std::size_t>(length)) return false;
  char32_t decoded = byte & (0xFF >> (length + 1));
  for (int i = 1; i < length; ++i) {
    auto next = static_cast<std::uint8_t>(text[*pos + i]);
    if (!IsUtf8Continuation(next)) return false;
    decoded = (decoded << 6) | (next & 0x3F);
  }
  if (!IsValidUtf8Scalar(decoded, length)) return false;
  *value = decoded;
  *pos += static_cast<std::size_t>(length);
  return true;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  char32_t value;
  while (pos < text.size()) {
    if (!DecodeUtf8(text, &pos, &value)) return false;
  }
  return true;
}

}  // namespace tabula::platform
