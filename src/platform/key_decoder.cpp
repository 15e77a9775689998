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
      } else if (int length = Utf8Length(byte); length > 0) {
        state_ = State::kUtf8;
        drop_utf8_ = true;
        utf8_length_ = length;
        utf8_missing_ = length - 1;
        utf8_value_ = byte & (0xFF >> (length + 1));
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
      if (!IsUtf8Continuation(byte)) {
        state_ = State::kGround;
        Ground(byte);
        return;
      }
      utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
      if (--utf8_missing_ > 0) return;
      state_ = State::kGround;
      if (drop_utf8_ || !IsValidUtf8Scalar(utf8_value_, utf8_length_)) return;
      if (auto code = UnicodeToCp437(utf8_value_); code && *code >= 128) Emit(*code);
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
  if (int length = Utf8Length(byte); length > 0) {
    state_ = State::kUtf8;
    drop_utf8_ = false;
    utf8_length_ = length;
    utf8_missing_ = length - 1;
    utf8_value_ = byte & (0xFF >> (length + 1));
  }
  // Any other byte from 128 up cannot start a character: dropped.
}

void KeyDecoder::Expire(Time now) {
  if (state_ != State::kGround && now - last_byte_ >= kSequenceTimeout) Settle();
}

void KeyDecoder::Settle() {
  if (state_ == State::kEscape) Emit(kEsc);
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
