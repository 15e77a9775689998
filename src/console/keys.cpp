/*
 * ReadKey folds a waited key. ListingPauseCheck drops a polled key, whatever it is, and lets the
 * next key decide.
 */
#include "console/keys.h"

namespace tabula::console {

std::uint8_t ReadKey(Console& console) { return FoldKey(console.WaitKey()); }

PauseAnswer ListingPauseCheck(Console& console) {
  if (!console.PollKey()) return PauseAnswer::kContinue;
  return ReadKey(console) == kEscape ? PauseAnswer::kAbandon : PauseAnswer::kContinue;
}

}  // namespace tabula::console
