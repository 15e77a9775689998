#include "platform/memory.h"

#include <malloc.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tabula::platform {

void AdviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // madvise takes whole pages: the pages wholly inside the buffer.
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void ReturnLargeBuffersWhenFreed() {
  // A fixed threshold also stops the allocator from raising it by itself.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace tabula::platform
