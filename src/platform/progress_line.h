// FPI's progress as the user sees it. On a terminal one line is rewritten in
// place ("\r") as the percentage grows; through a pipe, as when the program
// runs FPI and shows its output on its own screen, each step gets one plain
// line, so nothing depends on how "\r" is shown there.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/progress.h"

namespace tabula::platform {

class ProgressLine : public Progress {
 public:
  // `write` gets every piece of text, in order; each step's line begins
  // with `prefix`.
  ProgressLine(std::function<void(std::string_view)> write, bool terminal,
               std::string prefix = "FPI: ");

  void Step(std::string_view what, std::uint64_t total) override;
  void Advance(std::uint64_t done) override;
  // Ends a line left open on a terminal; call before writing anything else.
  void Finish();

 private:
  std::function<void(std::string_view)> write_;
  bool terminal_;
  std::string prefix_;
  bool open_ = false;
  std::string what_;
  std::uint64_t total_ = 0;
  int percent_ = -1;
};

}  // namespace tabula::platform
