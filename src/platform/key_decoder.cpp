#include "platform/key_decoder.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace tabula::platform {
namespace {

constexpr std::uint8_t kEsc = 27;

bool IsFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsParameterOrIntermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, Time now) {
  Expire(now);
  last_byte_ = now;
  switch (state_) {
    case State::kGround:
      Ground(byte);
      return;

    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        csi_start_ = true;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else if (byte == kEsc) {
        // A second Escape (two presses, or a key held down): the first one
        // is a key of its own; the second may start a sequence.
        Emit(kEsc);
      } else if (byte >= 0x80) {
        drop_utf8_ = true;  // Alt with a character: read whole, then dropped
        Utf8Byte(byte);
      } else {
        state_ = State::kGround;  // Alt-key: dropped
      }
      return;

    case State::kCsi:
      if (IsFinal(byte)) {
        state_ = csi_start_ && byte == '[' ? State::kLinuxFunction : State::kGround;
      } else if (IsParameterOrIntermediate(byte)) {
        csi_start_ = false;
      } else {
        // Not part of a sequence: the broken sequence is dropped and the
        // byte counts on its own.
        state_ = State::kGround;
        Ground(byte);
      }
      return;

    case State::kLinuxFunction:
      state_ = State::kGround;
      if (!IsFinal(byte)) Ground(byte);
      return;

    case State::kSs3:
      if (IsFinal(byte)) {
        state_ = State::kGround;
      } else if (!IsParameterOrIntermediate(byte)) {
        state_ = State::kGround;
        Ground(byte);
      }
      return;

    case State::kUtf8:
      Utf8Byte(byte);
      return;
  }
}

void KeyDecoder::Utf8Byte(std::uint8_t byte) {
  state_ = State::kGround;
  switch (utf8_.Feed(byte)) {
    case Utf8Decoder::Outcome::kPending:
      state_ = State::kUtf8;
      return;
    case Utf8Decoder::Outcome::kCharacter:
      if (drop_utf8_) return;
      if (auto code = UnicodeToCp437(utf8_.character()); code && *code >= 128) Emit(*code);
      return;
    case Utf8Decoder::Outcome::kInvalid:
      return;
    case Utf8Decoder::Outcome::kBroken:
      Ground(byte);  // the broken character is dropped; the byte counts on its own
      return;
  }
}

void KeyDecoder::Ground(std::uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::kEscape;
    return;
  }
  if (byte < 0x80) {
    if (byte == '\n') byte = '\r';
    if (byte == 127) byte = 8;
    Emit(byte);
    return;
  }
  drop_utf8_ = false;
  Utf8Byte(byte);
}

void KeyDecoder::Expire(Time now) {
  if (state_ != State::kGround && now - last_byte_ >= kSequenceTimeout) Settle();
}

void KeyDecoder::Settle() {
  if (state_ == State::kEscape) Emit(kEsc);
  utf8_.Reset();
  state_ = State::kGround;
}

std::optional<std::uint8_t> KeyDecoder::Take() {
  if (keys_.empty()) return std::nullopt;
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<KeyDecoder::Time> KeyDecoder::Deadline() const {
  if (state_ == State::kGround) return std::nullopt;
  return last_byte_ + kSequenceTimeout;
}

}  // namespace tabula::platform
