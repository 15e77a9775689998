// A read-only memory map of a whole file, for small reads without a system
// call each. The file may shrink under the map (another program truncates or
// rewrites it): touching a page that lies wholly past the new end raises
// SIGBUS, which a handler of this module turns into a failed Copy; bytes of
// the new last page that lie past the end read as zeros, which the caller
// has to tell from data (posix_file.cpp checks the size when the last byte
// copied is 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tabula::platform {

class MappedRegion {
 public:
  MappedRegion() = default;
  ~MappedRegion() { Unmap(); }
  MappedRegion(const MappedRegion&) = delete;
  MappedRegion& operator=(const MappedRegion&) = delete;

  // Maps the first `size` bytes of the open file `fd`. False when the file
  // cannot be mapped (size 0, a device, no address space left); the caller
  // reads with system calls then.
  bool Map(int fd, std::uint64_t size);
  void Unmap();

  bool mapped() const { return base_ != nullptr; }
  std::uint64_t size() const { return size_; }

  // Copies out.size() bytes from `offset`. REQUIRES: mapped() and the range
  // inside size(). False when a page of the range is no longer backed by the
  // file; `out` then holds anything.
  bool Copy(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Asks the processor to bring the range into its caches; never faults.
  // REQUIRES: mapped() and the range inside size().
  void Prefetch(std::uint64_t offset, std::size_t size) const;

 private:
  const std::uint8_t* base_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace tabula::platform
