// Reading keys: folding to upper case, and the pause-and-abandon check that
// long listings run between records.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace tabula::console {

// "a" to "z" become "A" to "Z"; every other code comes back unchanged.
constexpr std::uint8_t FoldKey(std::uint8_t key) {
  return key > 96 && key < 123 ? static_cast<std::uint8_t>(key ^ 32) : key;
}

// Waits for one key and gives it back folded.
std::uint8_t ReadKey(Console& console);

enum class PauseAnswer { kContinue, kAbandon };

// With no key waiting: continue at once. A waiting key is dropped, whatever
// it is, and the next key decides: Escape abandons, anything else goes on.
PauseAnswer ListingPauseCheck(Console& console);

}  // namespace tabula::console
