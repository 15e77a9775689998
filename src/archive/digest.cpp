/*
 * Feeds bytes to a streaming 64-bit XXH3 state, kept behind a pointer so the header needs no
 * xxhash include, and counts the bytes fed. It also digests a span in one call, and digests a
 * file's first size bytes read in pieces of at most 1 MiB.
 */
#include "archive/digest.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tabula::archive {

struct Digest::State {
  XXH3_state_t xxh;
};

Digest::Digest() : state_(std::make_unique<State>()) { XXH3_64bits_reset(&state_->xxh); }
Digest::~Digest() = default;

void Digest::Add(std::span<const std::uint8_t> bytes) {
  XXH3_64bits_update(&state_->xxh, bytes.data(), bytes.size());
  bytes_ += bytes.size();
}

void Digest::Add(std::string_view bytes) {
  Add(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::uint64_t Digest::Value() const { return XXH3_64bits_digest(&state_->xxh); }

std::uint64_t DigestOf(std::span<const std::uint8_t> bytes) {
  return XXH3_64bits(bytes.data(), bytes.size());
}

int DigestOfFile(platform::RandomAccessFile& file, std::uint64_t size, std::uint64_t* digest) {
  constexpr std::size_t kPiece = 1 << 20;
  // Sized to one piece, or to the whole file when that is smaller; a size of 0 reads nothing and
  // gives the digest of no bytes.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kPiece)));
  Digest d;
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
    platform::ReadResult read = file.ReadAt(at, std::span(buffer.data(), n));
    if (read.error != 0) return read.error;
    if (read.bytes != n) return EIO;
    d.Add(std::span<const std::uint8_t>(buffer.data(), n));
    at += n;
  }
  *digest = d.Value();
  return 0;
}

}  // namespace tabula::archive
