// UTF-8, strictly: overlong forms, surrogates, values past U+10FFFF and
// broken sequences are not characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabula::platform {

// Decodes UTF-8 a byte at a time, for text that arrives in pieces (keys
// from the terminal, the output of a command). DecodeUtf8 below is this
// decoder run over a whole text.
class Utf8Decoder {
 public:
  enum class Outcome {
    kPending,    // the byte began or went on with a character
    kCharacter,  // the byte finished a character, or was ASCII: character()
    kInvalid,    // the byte, or the character it finished, is not valid:
                 // a lone continuation byte, a byte that starts nothing,
                 // an overlong form, a surrogate, a value past U+10FFFF
    kBroken,     // a character was pending and the byte cannot go on with
                 // it: the pending bytes are dropped and the byte is not
                 // taken; feed it again
  };

  Outcome Feed(std::uint8_t byte);
  // The character of the last kCharacter.
  char32_t character() const { return value_; }
  // A character has begun and is not finished.
  bool pending() const { return missing_ > 0; }
  // Drops a pending character.
  void Reset() { missing_ = 0; }

 private:
  int missing_ = 0;
  int length_ = 0;
  char32_t value_ = 0;
};

// Decodes the character at text[*pos] and moves *pos past it. False, with
// *pos unmoved, when no valid character starts there; ASCII is one byte.
bool DecodeUtf8(std::string_view text, std::size_t* pos, char32_t* value);

// Whether the whole of `text` is valid UTF-8.
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 bytes of the character `c` (at most U+10FFFF).
void AppendUtf8(std::string* out, char32_t c);

}  // namespace tabula::platform
