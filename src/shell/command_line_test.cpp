/*
 * Checks AnswerCommandLine against a table of argument lists, each with the status it must give
 * back, the start of standard output and the whole of standard error. Only --help and --version,
 * given alone, are answered with 0; any other argument, or a second one, gives 2 and a one-line
 * message naming the first argument that is not accepted.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tabula::shell {
namespace {

TEST(CommandLineTest, AnswersHelpAndVersionAndRefusesEverythingElse) {
  struct Case {
    std::vector<std::string_view> arguments;
    // std::nullopt expects no status at all, as for an empty argument list.
    std::optional<int> status;
    const char* out_begins;  // what standard output begins with
    const char* err;
  } cases[] = {
      {{}, std::nullopt, "", ""},
      {{"--help"}, 0, "Usage: tabula [--help | --version]\n", ""},
      {{"--version"}, 0, "tabula Rel. 2002\n", ""},
      {{"-h"}, 2, "", "tabula: invalid argument \"-h\" (tabula --help for the usage)\n"},
      {{"TABULA.TXT"}, 2, "", "tabula: invalid argument \"TABULA.TXT\" (tabula --help for the usage)\n"},
      {{""}, 2, "", "tabula: invalid argument \"\" (tabula --help for the usage)\n"},
      {{"--help", "x"}, 2, "", "tabula: invalid argument \"x\" (tabula --help for the usage)\n"},
      {{"x", "--help"}, 2, "", "tabula: invalid argument \"x\" (tabula --help for the usage)\n"},
      {{"a\nb\x1b"}, 2, "", "tabula: invalid argument \"a?b?\" (tabula --help for the usage)\n"},
  };
  for (const Case& c : cases) {
    // Labels a failing case by its first argument, "(none)" for the empty list.
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : std::string(c.arguments[0]));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(AnswerCommandLine(c.arguments, out, err), c.status);
    const std::string out_begins = c.out_begins;
    // Only the beginning of standard output is compared, so the usage or version text may go on
    // after its first line; the next check still demands empty output exactly when nothing is
    // expected.
    EXPECT_EQ(out.str().substr(0, out_begins.size()), out_begins);
    EXPECT_EQ(out.str().empty(), out_begins.empty());
    // Standard error is compared whole; in the last case the line feed and the Escape byte of the
    // argument each come out as "?".
    EXPECT_EQ(err.str(), c.err);
  }
}

}  // namespace
}  // namespace tabula::shell
