// Names of the rating list into code page 437, the character set of the
// player file. The list may be UTF-8 or Latin-1; which one is decided for
// the whole file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabula::import {

enum class Encoding { kAscii, kUtf8, kLatin1 };

// "ASCII", "UTF-8", "Latin-1".
std::string_view EncodingName(Encoding encoding);

inline bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// `text` in code page 437, cut to `width` bytes: a character that code
// page 437 has from 128 up keeps its form ("è"); another Latin letter
// becomes its base letter ("ł" gives "l", "Ş" gives "S"); a control code
// becomes a blank; anything else, and bytes that are not characters of the
// encoding, become "?". Never gives bytes below 32.
std::string ToCp437(std::string_view text, Encoding encoding, std::size_t width);
// The same into `out`, which holds `width` bytes; gives the bytes written.
std::size_t ToCp437(std::string_view text, Encoding encoding, char* out, std::size_t width);

}  // namespace tabula::import
