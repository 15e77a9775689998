/*
 * Shows the steps of a long task through one write function. On a terminal a step's line stays
 * open and is rewritten with its percentage. Otherwise each step is one finished line, and Advance
 * writes nothing.
 */
#include "platform/progress_line.h"

#include <algorithm>
#include <utility>

namespace tabula::platform {

ProgressLine::ProgressLine(std::function<void(std::string_view)> write, bool terminal,
                           std::string prefix)
    : write_(std::move(write)), terminal_(terminal), prefix_(std::move(prefix)) {}

void ProgressLine::Step(std::string_view what, std::uint64_t total) {
  // Ends the previous step's open line first, so the new step does not overwrite it.
  Finish();
  what_ = prefix_ + std::string(what);
  total_ = total;
  percent_ = -1;
  if (terminal_) {
    write_(what_);
    open_ = true;
    // percent_ was reset to -1, so even 0% differs from it and is written.
    Advance(0);
  } else {
    write_(what_ + "\n");
  }
}

void ProgressLine::Advance(std::uint64_t done) {
  if (!terminal_ || !open_ || total_ == 0) return;
  // Clamps done to total before scaling, so 1 of 200 gives 0, 100 of 200 gives 50, and any overrun
  // stops at 100.
  int percent = static_cast<int>(std::min<std::uint64_t>(done, total_) * 100 / total_);
  if (percent == percent_) return;
  percent_ = percent;
  write_("\r" + what_ + " " + std::to_string(percent) + "%");
}

void ProgressLine::Finish() {
  if (open_) write_("\n");
  open_ = false;
}

}  // namespace tabula::platform
