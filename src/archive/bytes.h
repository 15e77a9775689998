// Fixed-width unsigned numbers in byte buffers, little-endian and big-endian,
// of 1, 2, 4 and 8 bytes. Every reader and
// writer is bounded: a field that does not lie wholly inside the buffer is
// neither read nor written, and the call answers false (a reader then
// gives 0). Every format of the archive reads
// and writes its numbers through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tabula::archive {

namespace bytes_internal {
// Checks offset <= size first, so size - offset cannot wrap. Adding offset + width could overflow
// for a huge offset. Example: size 4, offset 3, width 2 gives 2 <= 1, which is false.
inline bool Fits(std::size_t size, std::size_t offset, std::size_t width) {
  return offset <= size && width <= size - offset;
}
}  // namespace bytes_internal

// Every reader stores 0 before the bounds check, so on false the caller still gets a defined 0.
inline bool ReadU8(std::span<const std::uint8_t> in, std::size_t offset, std::uint8_t* value) {
  *value = 0;
  if (!bytes_internal::Fits(in.size(), offset, 1)) return false;
  *value = in[offset];
  return true;
}

// Low byte first: bytes 0x34 0x12 read as 0x1234. The bytes are promoted to int before the shift,
// so the shift by 8 cannot lose bits.
inline bool ReadLe16(std::span<const std::uint8_t> in, std::size_t offset, std::uint16_t* value) {
  *value = 0;
  if (!bytes_internal::Fits(in.size(), offset, 2)) return false;
  *value = static_cast<std::uint16_t>(in[offset] | (in[offset + 1] << 8));
  return true;
}

// The same bytes 0x34 0x12 read big-endian give 0x3412.
inline bool ReadBe16(std::span<const std::uint8_t> in, std::size_t offset, std::uint16_t* value) {
  *value = 0;
  if (!bytes_internal::Fits(in.size(), offset, 2)) return false;
  *value = static_cast<std::uint16_t>((in[offset] << 8) | in[offset + 1]);
  return true;
}

inline bool ReadLe32(std::span<const std::uint8_t> in, std::size_t offset, std::uint32_t* value) {
  *value = 0;
  if (!bytes_internal::Fits(in.size(), offset, 4)) return false;
  *value = static_cast<std::uint32_t>(in[offset]) | (static_cast<std::uint32_t>(in[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(in[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(in[offset + 3]) << 24);
  return true;
}

inline bool ReadBe32(std::span<const std::uint8_t> in, std::size_t offset, std::uint32_t* value) {
  *value = 0;
  if (!bytes_internal::Fits(in.size(), offset, 4)) return false;
  *value = (static_cast<std::uint32_t>(in[offset]) << 24) |
           (static_cast<std::uint32_t>(in[offset + 1]) << 16) |
           (static_cast<std::uint32_t>(in[offset + 2]) << 8) | static_cast<std::uint32_t>(in[offset + 3]);
  return true;
}

inline bool ReadBe64(std::span<const std::uint8_t> in, std::size_t offset, std::uint64_t* value) {
  *value = 0;
  if (!bytes_internal::Fits(in.size(), offset, 8)) return false;
  // The bytes are taken from the first onward; each step moves the earlier ones up by 8 bits, so
  // the first byte ends highest.
  for (std::size_t i = 0; i < 8; ++i) *value = *value << 8 | in[offset + i];
  return true;
}

inline bool ReadLe64(std::span<const std::uint8_t> in, std::size_t offset, std::uint64_t* value) {
  *value = 0;
  if (!bytes_internal::Fits(in.size(), offset, 8)) return false;
  // The index runs from 8 down to 1 and reads byte i - 1, so the unsigned counter never has to go
  // below zero. The last byte is taken first and ends highest.
  for (std::size_t i = 8; i > 0; --i) *value = *value << 8 | in[offset + i - 1];
  return true;
}

// Writers check bounds before touching anything, so a false return leaves the buffer unchanged.
inline bool WriteU8(std::span<std::uint8_t> out, std::size_t offset, std::uint8_t value) {
  if (!bytes_internal::Fits(out.size(), offset, 1)) return false;
  out[offset] = value;
  return true;
}

inline bool WriteLe16(std::span<std::uint8_t> out, std::size_t offset, std::uint16_t value) {
  if (!bytes_internal::Fits(out.size(), offset, 2)) return false;
  out[offset] = static_cast<std::uint8_t>(value);
  out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  return true;
}

inline bool WriteBe16(std::span<std::uint8_t> out, std::size_t offset, std::uint16_t value) {
  if (!bytes_internal::Fits(out.size(), offset, 2)) return false;
  out[offset] = static_cast<std::uint8_t>(value >> 8);
  out[offset + 1] = static_cast<std::uint8_t>(value);
  return true;
}

inline bool WriteLe32(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) {
  if (!bytes_internal::Fits(out.size(), offset, 4)) return false;
  // Byte i gets bits 8 * i to 8 * i + 7; the cast keeps only those low 8 bits.
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return true;
}

inline bool WriteBe32(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) {
  if (!bytes_internal::Fits(out.size(), offset, 4)) return false;
  // Byte i gets the shift 8 * (3 - i): 0x11223344 is written as 11 22 33 44.
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
  return true;
}

inline bool WriteLe64(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t value) {
  if (!bytes_internal::Fits(out.size(), offset, 8)) return false;
  for (int i = 0; i < 8; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return true;
}

inline bool WriteBe64(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t value) {
  if (!bytes_internal::Fits(out.size(), offset, 8)) return false;
  for (int i = 0; i < 8; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * (7 - i)));
  return true;
}

// Appending to a growing buffer cannot run out of room.
inline void AppendLe32(std::string* out, std::uint32_t value) {
  // Always adds exactly four bytes, low byte first, so there is nothing to report.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

inline void AppendBytes(std::string* out, std::span<const std::uint8_t> bytes) {
  out->append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The span shares the text's storage and copies nothing, so it is valid only while that storage
// lives.
inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace tabula::archive
