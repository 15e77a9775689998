/*
 * Turns list names into code page 437, one output byte per input character. Each character is
 * decoded from UTF-8, or for Latin-1 and ASCII is taken as its byte value, which equals its code
 * point. ToByte then maps it: control codes become a blank and ASCII stays as it is. Characters
 * that code page 437 holds in its upper half take that byte, and the base letter tables or '?'
 * cover the rest.
 */
#include "import/name_text.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace tabula::import {
namespace {

// Base letters of the Latin letters with marks, "." where there is none.
// U+00C0 to U+024F
constexpr std::string_view kLatin =
    "AAAAAAACEEEEIIIIDNOOOOO.OUUUUYTsaaaaaaaceeeeiiiidnooooo.ouuuuyty"  // U+00C0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKkkLlLlLlL"  // U+0100
    "lLlNnNnNn.NnOoOoOoOoRrRrRrSsSsSsSsTtTt..UuUuUuUuUuUuWwYyYZzZzZzs"  // U+0140
    ".........D.......Ff.............Oo.............Uu..............."  // U+0180
    ".............AaIiOoUuUuUuUuUu.AaAa....GgKkOoOo..j...Gg..NnAa...."  // U+01C0
    "AaAaEeEeIiIiOoOoRrRrUuUuSsTt..Hh......AaEeOoOoOoOoYy............"  // U+0200
    "................";                                                 // U+0240
// U+1E00 to U+1EFF
constexpr std::string_view kLatinAdditional =
    "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFfGgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"  // U+1E00
    "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRrSsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"  // U+1E40
    "WwWwWwWwWwXxXxYyZzZzZzhtwy......AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"  // U+1E80
    "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOoOoOoUuUuUuUuUuUuUuYyYyYyYy......";  // U+1EC0

// The two tables cover separate ranges, indexed by the code point's distance from each start. A
// '.' entry, or a point outside both ranges, gives '?'.
char BaseLetter(char32_t ch) {
  char base = '.';
  if (ch >= 0xC0 && ch < 0xC0 + kLatin.size()) base = kLatin[ch - 0xC0];
  if (ch >= 0x1E00 && ch < 0x1E00 + kLatinAdditional.size()) base = kLatinAdditional[ch - 0x1E00];
  return base == '.' ? '?' : base;
}

char ToByte(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) return ' ';
  if (ch < 0x80) return static_cast<char>(ch);
  // Mapped codes below 128 are not taken, so such characters fall through to the base letter.
  if (auto code = platform::UnicodeToCp437(ch); code && *code >= 128) {
    return static_cast<char>(*code);
  }
  return BaseLetter(ch);
}

}  // namespace

std::string_view EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kAscii: return "ASCII";
    case Encoding::kUtf8: return "UTF-8";
    case Encoding::kLatin1: return "Latin-1";
  }
  return "";
}

std::size_t ToCp437(std::string_view text, Encoding encoding, char* out, std::size_t width) {
  std::size_t written = 0;
  std::size_t pos = 0;
  while (pos < text.size() && written < width) {
    char32_t ch = static_cast<unsigned char>(text[pos]);
    if (encoding == Encoding::kUtf8) {
      // On a byte that does not decode, one '?' is written and pos moves on by one. The test's
      // broken input shows the following byte, its '(', still being read.
      if (!platform::DecodeUtf8(text, &pos, &ch)) {
        out[written++] = '?';
        ++pos;
        continue;
      }
    } else {
      ++pos;
    }
    out[written++] = ToByte(ch);
  }
  return written;
}

std::string ToCp437(std::string_view text, Encoding encoding, std::size_t width) {
  // The string is filled with blanks, then cut to the bytes written, so a short name keeps no
  // trailing blanks.
  std::string out(width, ' ');
  out.resize(ToCp437(text, encoding, out.data(), width));
  return out;
}

}  // namespace tabula::import
