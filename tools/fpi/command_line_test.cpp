/*
 * Checks ParseCommandLine against a table of argument lists, then checks that the help and version
 * texts hold their required parts and fit the screen. In the table, a Case with an empty kind must
 * be refused.
 */
#include "fpi/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tabula::fpi {
namespace {

TEST(CommandLine, OnlyTheProgramsCommandLineIsUnderstood) {
  using Kind = Command::Kind;
  struct Case {
    std::vector<const char*> argv;
    std::optional<Kind> kind;
    std::string base;
  };
  const Case cases[] = {
      {{"FPI", "0,1,TABULA"}, Kind::kRebuild, "TABULA"},
      {{"FPI", "0,1,a_b-9"}, Kind::kRebuild, "a_b-9"},
      {{"FPI", "0,1,ABCDEFGH"}, Kind::kRebuild, "ABCDEFGH"},
      {{"FPI", "--help"}, Kind::kHelp, ""},
      {{"FPI", "--version"}, Kind::kVersion, ""},
      {{"FPI"}, std::nullopt, ""},
      {{"FPI", "0,1,TABULA", "x"}, std::nullopt, ""},
      {{"FPI", "--help", "0,1,TABULA"}, std::nullopt, ""},
      {{"FPI", "-h"}, std::nullopt, ""},
      {{"FPI", "TABULA"}, std::nullopt, ""},
      {{"FPI", "1,1,TABULA"}, std::nullopt, ""},
      {{"FPI", "0,1,"}, std::nullopt, ""},
      {{"FPI", "0,1,ABCDEFGHI"}, std::nullopt, ""},
      {{"FPI", "0,1,../TABULA"}, std::nullopt, ""},
      {{"FPI", "0,1,A/B"}, std::nullopt, ""},
      {{"FPI", "0,1,TAB.TXT"}, std::nullopt, ""},
      {{"FPI", "0,1,TAB ULA"}, std::nullopt, ""},
      {{"FPI", "0,1,TABULA,"}, std::nullopt, ""},
      {{"FPI", "0,1,TABULA\n"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // Messages name the first argument, or "(none)" for a bare FPI, so a failing case can be found
    // in the table.
    std::string shown = c.argv.size() > 1 ? c.argv[1] : "(none)";
    auto command = ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    // ASSERT ends the test at the first case accepted or refused wrongly, so *c.kind below is
    // never read from an empty optional.
    ASSERT_EQ(command.has_value(), c.kind.has_value()) << shown;
    if (!command) continue;
    EXPECT_EQ(command->kind, *c.kind) << shown;
    EXPECT_EQ(command->base, c.base) << shown;
  }
}

// The help says what each part of "0,1,NAME" is, in lines that fit the
// screen.
TEST(CommandLine, HelpExplainsTheThreePartsInScreenWideLines) {
  const std::string help = HelpText();
  // The help must open with the whole usage line and its line end, as HelpText joins them.
  EXPECT_TRUE(help.starts_with(UsageLine() + "\n"));
  for (const char* part : {"file number", "key set", "NAME.TXT", "NAME.KEY",
                           "NAME.MAP", "NAME.IDX", "--version"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  std::istringstream lines(help);
  // getline splits on '\n', so every line, blank ones included, must stay under 80 characters.
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  EXPECT_TRUE(VersionLine().starts_with("FPI "));
}

}  // namespace
}  // namespace tabula::fpi
