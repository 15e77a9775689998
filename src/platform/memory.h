// Hints about memory to the operating system.
#pragma once

#include <cstddef>
#include <vector>

namespace tabula::platform {

// Asks for [data, data + size) to be backed by huge pages where the system
// can: a buffer of many megabytes then costs a few hundred page faults
// instead of tens of thousands. Best before the buffer is first touched.
// Only a hint: nothing changes where it is not taken.
void AdviseHugePages(void* data, std::size_t size);

// Has every buffer of a megabyte or more come straight from the system and
// go straight back to it when freed. A program that builds a few buffers of
// tens of megabytes one after another then holds only those it uses: the
// allocator's default, which learns to keep such buffers in its heap after
// the first is freed, left them resident after use (64 MB more at the peak
// of an import of two million players). Call first thing in main().
void ReturnLargeBuffersWhenFreed();

// Frees a vector's memory. Assigning {} would only empty it: that picks the
// initializer-list assignment, which keeps the capacity.
template <typename T, typename Allocator>
void Release(std::vector<T, Allocator>& items) {
  std::vector<T, Allocator>().swap(items);
}

}  // namespace tabula::platform
