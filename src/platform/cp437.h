// Code page 437, the PC character set the console model holds, and Unicode,
// which the terminal shows and the keyboard delivers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabula::platform {

// The character a byte stands for on the PC screen. The control codes 1-31
// and 127 are glyphs too (1 is U+263A, 27 is U+2190, 127 is U+2302) and 0
// is a blank, so every byte maps to a printable character: text from a file
// can never reach the terminal as a control code.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte that stands for a character, if code page 437 has one. U+0020 is
// 32 (never 0); the glyphs of the control codes give back those codes.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// A code page 437 text as UTF-8, byte by byte as Cp437ToUnicode shows it.
std::string Cp437ToUtf8(std::string_view text);

// A UTF-8 text in code page 437; nothing when it is not well-formed UTF-8
// or holds a character that the code page lacks (control codes included).
std::optional<std::string> Utf8ToCp437(std::string_view text);

}  // namespace tabula::platform
