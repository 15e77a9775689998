// FPI's command line: "FPI 0,1,BASE", or --help, or --version.
#pragma once

#include <optional>
#include <string>

namespace tabula::fpi {

struct Command {
  enum class Kind { kRebuild, kHelp, kVersion };
  Kind kind = Kind::kRebuild;
  std::string base;  // kRebuild: the base name of the three files
  // --no-wait: end at once when another program is writing the folder.
  bool no_wait = false;
};

// "0,1,BASE" with BASE of 1 to 8 letters, digits, "_" or "-", after or
// before "--no-wait"; "--help"; "--version". Nothing when the arguments are
// anything else.
std::optional<Command> ParseCommandLine(int argc, const char* const* argv);

// The usage line for standard error, without its line end.
std::string UsageLine();
// What --help shows: the usage line and what its parts mean.
std::string HelpText();
// What --version shows, without its line end.
std::string VersionLine();

}  // namespace tabula::fpi
