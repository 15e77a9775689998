/*
 * Checks, through tables of cases, which width ColumnsFrom chooses from the variable, the terminal
 * and the default, and which locale names NamesUtf8 accepts as UTF-8.
 */
#include "platform/output_terminal.h"

#include <gtest/gtest.h>

namespace tabula::platform {
namespace {

TEST(OutputTerminalTest, ColumnsFromTheVariableThenTheTerminalThenEighty) {
  // Each case gives the COLUMNS text, or none, and the terminal's width, or none, with the width
  // expected back.
  struct Case {
    std::optional<std::string_view> variable;
    std::optional<int> terminal;
    int columns;
  } cases[] = {
      {"120", 100, 120},      // the variable wins over the terminal
      {std::nullopt, 100, 100},
      {std::nullopt, std::nullopt, 80},
      {"", 132, 132},         // an empty or a wrong variable is not a width
      {"12x", 132, 132},
      {"0", 132, 132},
      {"-40", std::nullopt, 80},
      {"1001", std::nullopt, 80},
      {"1000", std::nullopt, 1000},
      {" 90", std::nullopt, 80},
      {std::nullopt, 0, 80},  // a terminal that reports no width
  };
  for (const Case& c : cases) {
    // Labels a failure with the variable's text, or "(unset)" when there is none.
    SCOPED_TRACE(std::string(c.variable.value_or("(unset)")));
    EXPECT_EQ(ColumnsFrom(c.variable, c.terminal), c.columns);
  }
}

TEST(OutputTerminalTest, ALocaleNamesUtf8InAnyCaseWithOrWithoutTheDash) {
  // "UTF-8" alone is false because a codeset counts only after a dot. "de_DE.UTF-16" folds to
  // "utf16", which does not match.
  const std::pair<const char*, bool> cases[] = {
      {"it_IT.UTF-8", true}, {"C.utf8", true},         {"en_US.Utf-8@euro", true},
      {"it_IT", false},      {"it_IT.ISO-8859-1", false}, {"C", false},
      {"POSIX", false},      {"UTF-8", false},          {"de_DE.UTF-16", false},
  };
  for (const auto& [name, utf8] : cases) EXPECT_EQ(NamesUtf8(name), utf8) << name;
}

}  // namespace
}  // namespace tabula::platform
