// Turns the bytes a terminal sends into the one-byte key codes the program
// reads. It is fed bytes with the time they arrived and never reads or
// waits by itself, so it can be driven by a table of byte sequences.
//
// What comes out:
// - printable ASCII and control codes as themselves, except that line feed
//   (10) becomes carriage return (13) and DEL (127) becomes backspace (8);
// - Escape (27) when no further byte follows it within kSequenceTimeout, or
//   when the byte that follows is another Escape (two quick presses, or an
//   auto-repeating key): that second Escape is then read afresh, so no press
//   of Escape is lost;
// - nothing for a multi-code key: CSI sequences (ESC [ parameters final, the
//   Linux console's ESC [ [ x included), SS3 sequences (ESC O x), Escape
//   followed by any other key (Alt-key); the sequence is swallowed whole and
//   no stray letter of it comes through;
// - for a UTF-8 character, its code page 437 code when it has one from 128
//   to 255 ("ì" U+00EC gives 141); other characters, and invalid or broken
//   UTF-8, give nothing.
// A sequence left unfinished for kSequenceTimeout is settled: a lone Escape
// gives 27, anything else is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/utf8.h"

namespace tabula::platform {

class KeyDecoder {
 public:
  using Time = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kSequenceTimeout{50};

  // Takes one byte that arrived at `now`. Times must not go backwards.
  void Feed(std::uint8_t byte, Time now);
  // Settles an unfinished sequence whose last byte came kSequenceTimeout or
  // more before `now`.
  void Expire(Time now);
  // The oldest decoded key, taken off the queue.
  std::optional<std::uint8_t> Take();
  // When Expire will settle the unfinished sequence; nothing when there is
  // none. A reader that waits for input should wait no longer than this.
  std::optional<Time> Deadline() const;

 private:
  enum class State {
    kGround,
    kEscape,       // after ESC
    kCsi,          // after ESC [
    kLinuxFunction,  // after ESC [ [: one more byte
    kSs3,          // after ESC O
    kUtf8,         // inside a multi-byte character
  };

  void Ground(std::uint8_t byte);
  // A byte from 128 up, or any byte while a character is pending.
  void Utf8Byte(std::uint8_t byte);
  void Settle();
  void Emit(std::uint8_t key) { keys_.push_back(key); }

  State state_ = State::kGround;
  Time last_byte_{};
  bool csi_start_ = false;  // no byte after ESC [ yet
  bool drop_utf8_ = false;  // the character came with Alt: decode, then drop
  Utf8Decoder utf8_;
  std::deque<std::uint8_t> keys_;
};

}  // namespace tabula::platform
