/*
 * Runs one fixed sequence of steps against a terminal and against a pipe, and compares everything
 * written with the exact expected text.
 */
#include "platform/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace tabula::platform {
namespace {

// The write function appends each piece to out, so the result is every byte that was written, in
// order.
std::string Show(bool terminal) {
  std::string out;
  ProgressLine progress([&out](std::string_view text) { out += text; }, terminal);
  progress.Step("lettura TABULA.TXT", 200);
  progress.Advance(1);    // still 0%
  progress.Advance(100);  // 50%
  progress.Advance(100);  // no change, nothing written
  // Reaching 100% leaves the line open. The next Step's Finish ends it with "\n".
  progress.Advance(200);
  progress.Step("ordinamento dei nomi", 0);
  // A total of 0 makes Advance return at once, so no percentage is shown.
  progress.Advance(5);  // no measure: nothing
  progress.Finish();
  // open_ is already false, so this second Finish writes no extra "\n".
  progress.Finish();  // nothing left open
  return out;
}

TEST(ProgressLine, TerminalRewritesOneLinePerStep) {
  EXPECT_EQ(Show(true),
            "FPI: lettura TABULA.TXT\rFPI: lettura TABULA.TXT 0%"
            "\rFPI: lettura TABULA.TXT 50%\rFPI: lettura TABULA.TXT 100%\n"
            "FPI: ordinamento dei nomi\n");
}

TEST(ProgressLine, PipeGetsOnePlainLinePerStep) {
  EXPECT_EQ(Show(false), "FPI: lettura TABULA.TXT\nFPI: ordinamento dei nomi\n");
}

}  // namespace
}  // namespace tabula::platform
