// UTF-8, strictly: overlong forms, surrogates, values past U+10FFFF and
// broken sequences are not characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabula::platform {

// The number of bytes of a UTF-8 character that starts with `byte`, 0 when
// no valid character of two or more bytes starts with it (ASCII,
// continuation bytes, C0, C1, F5-FF).
int Utf8Length(std::uint8_t byte);

inline bool IsUtf8Continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Whether `value`, decoded from `length` bytes, is a character in its
// shortest form.
bool IsValidUtf8Scalar(char32_t value, int length);

// Decodes the character at text[*pos] and moves *pos past it. False, with
// *pos unmoved, when no valid character starts there; ASCII is one byte.
bool DecodeUtf8(std::string_view text, std::size_t* pos, char32_t* value);

// Whether the whole of `text` is valid UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace tabula::platform
