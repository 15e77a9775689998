// Hints about memory to the operating system.
#pragma once

#include <cstddef>

namespace tabula::platform {

// Asks for [data, data + size) to be backed by huge pages where the system
// can: a buffer of many megabytes then costs a few hundred page faults
// instead of tens of thousands. Best before the buffer is first touched.
// Only a hint: nothing changes where it is not taken.
void AdviseHugePages(void* data, std::size_t size);

}  // namespace tabula::platform
