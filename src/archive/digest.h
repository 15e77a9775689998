// The digest that identifies the contents of an archive's files: 64 bits of
// XXH3, fast enough to go over a whole player file of two million records
// in a few tens of milliseconds.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/file.h"

namespace tabula::archive {

class Digest {
 public:
  Digest();
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Add(std::span<const std::uint8_t> bytes);
  void Add(std::string_view bytes);
  std::uint64_t Value() const;
  std::uint64_t bytes() const { return bytes_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint64_t bytes_ = 0;
};

// The digest of `bytes`, in one call.
std::uint64_t DigestOf(std::span<const std::uint8_t> bytes);

// The digest of the first `size` bytes of `file`. Gives 0 or the errno of
// the read that failed (EIO: the file ends before `size`).
int DigestOfFile(platform::RandomAccessFile& file, std::uint64_t size, std::uint64_t* digest);

// A writable file that digests and counts what is appended to it.
class DigestingFile : public platform::WritableFile {
 public:
  explicit DigestingFile(std::unique_ptr<platform::WritableFile> file) : file_(std::move(file)) {}
  int Append(std::string_view bytes) override {
    if (int e = file_->Append(bytes)) return e;
    digest_.Add(bytes);
    return 0;
  }
  int Flush() override { return file_->Flush(); }
  int Sync() override { return file_->Sync(); }
  int Close() override { return file_->Close(); }

  std::uint64_t size() const { return digest_.bytes(); }
  std::uint64_t digest() const { return digest_.Value(); }

 private:
  std::unique_ptr<platform::WritableFile> file_;
  Digest digest_;
};

}  // namespace tabula::archive
