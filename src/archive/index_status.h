// The answers of the key-index engine. Every outcome of an IndexCommand is
// one of these; the engine never throws and never writes to the screen.
#pragma once

#include <cstdint>

namespace tabula::archive {

enum class IndexStatus : std::uint16_t {
  kOk = 0,
  kIntegerKeys = 5,    // G on a key file of the integer kind
  kMalformed = 8,      // the command cannot be read
  kTooDeep = 9,        // the tree is deeper than seven levels
  kKeyTooLong = 10,    // key text longer than the file's key length
  kNotOpen = 11,       // the slot is not open
  kBetween = 12,       // G: no match; current entry is the last below the text
  kBeforeFirst = 13,   // G: no match and nothing below; P: no earlier entry
  kAfterLast = 15,     // G: no match and nothing above; N: no later entry
  kNoRecords = 16,     // the key file holds no records
  kOpenFailed = 22,    // opening the map file or the node file failed
  kCloseFailed = 26,   // closing a file failed
  kReadFailed = 27,    // a read failed or was short, or a node cannot be used
  kDeviceError = 28,   // a device reported a critical error (EIO)
};

struct IndexAnswer {
  IndexStatus status = IndexStatus::kOk;
  std::uint16_t result_low = 0;
};

}  // namespace tabula::archive
