/*
 * Turns FPI's arguments into a Command and supplies the usage, help and version texts.
 * ParseCommandLine hands the options to platform::ReadArguments, then checks the one remaining
 * word itself: first the fixed "0,1," prefix, then a base that IsBaseNameCharacter accepts
 * character by character. HelpText begins with UsageLine, so the two cannot drift apart, and both
 * go through platform::Tr; VersionLine is not translated.
 */
#include "fpi/command_line.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/arguments.h"
#include "platform/translation.h"

#ifndef TABULA_VERSION
// Used only when the build does not define TABULA_VERSION, so the version line always has text
// after its prefix.
#define TABULA_VERSION "0"
#endif

namespace tabula::fpi {
namespace {

// Explicit ASCII ranges instead of a locale-dependent test: '.', '/', ',', spaces and line ends
// all fail, so the base can neither carry an extension nor reach into another folder
// ("0,1,../TABULA" and "0,1,TAB.TXT" are refused).
bool IsBaseNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::optional<Command> ParseCommandLine(int argc, const char* const* argv) {
  static constexpr platform::KnownOption kOptions[] = {{"--no-wait"}, {"--help"}, {"--version"}};
  const std::vector<std::string> args(argv + 1, argv + argc);
  platform::ArgumentProblem problem;
  std::optional<platform::Arguments> read = platform::ReadArguments(args, kOptions, &problem);
  if (!read) return std::nullopt;
  // --help and --version win only when they stand alone; next to a word or the other option, the
  // check below rejects the whole command line, as for "--help 0,1,TABULA".
  if (read->Alone("--help")) return Command{Command::Kind::kHelp, "", false};
  if (read->Alone("--version")) return Command{Command::Kind::kVersion, "", false};
  if (read->Has("--help") || read->Has("--version") || read->words.size() != 1) return std::nullopt;
  const bool no_wait = read->Has("--no-wait");
  std::string_view text = read->words[0];
  // The prefix is matched whole, so "1,1,TABULA" fails here. "0,1,ABCDEFGHI" passes it but leaves
  // a 9-character base, which the length test refuses.
  constexpr std::string_view kPrefix = "0,1,";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  std::string_view base = text.substr(kPrefix.size());
  if (base.empty() || base.size() > 8) return std::nullopt;
  if (!std::all_of(base.begin(), base.end(), IsBaseNameCharacter)) return std::nullopt;
  return Command{Command::Kind::kRebuild, std::string(base), no_wait};
}

std::string UsageLine() {
  return platform::Tr("usage: FPI [--no-wait] 0,1,NAME  (from NAME.TXT: NAME.KEY, NAME.MAP, NAME.IDX)");
}

std::string HelpText() {
  return UsageLine() +
         platform::Tr(
         "\n"
         "\n"
         "Rebuilds the index of the player file of the current folder.\n"
         "  0      file number: always 0\n"
         "  1      key set: always 1 (key 1 the name, key 2 the rating)\n"
         "  NAME   the files' name without extension, 1 to 8 letters, digits, _ or -:\n"
         "         NAME.TXT  the player file, records of 66 bytes (read)\n"
         "         NAME.KEY  the nodes of the index (rewritten)\n"
         "         NAME.MAP  the header of the index (rewritten)\n"
         "         NAME.IDX  the index of FIDE IDs (rewritten)\n"
         "         NAME.SET  the list of the archive's files, with their digest\n"
         "                   (rewritten)\n"
         "\n"
         "Whoever writes the folder (FPI, tabula-import) keeps it to itself while it\n"
         "works: a second one that starts meanwhile waits for it to finish, and says so.\n"
         "\n"
         "Example: FPI 0,1,TABULA   (the program's $ key does the same)\n"
         "Exit status: 0 index rebuilt; 1 error, the index unchanged unless the line\n"
         "says to run FPI again; 2 invalid command; ended by SIGINT, SIGTERM or SIGHUP,\n"
         "the index unchanged.\n"
         "\n"
         "  --no-wait   if another program is writing the folder, end at once\n"
         "              (exit status 1) instead of waiting\n"
         "  --help      show this help\n"
         "  --version   show the version\n");
}

// Literal concatenation: TABULA_VERSION must expand to a string literal.
std::string VersionLine() { return "FPI (tabula) " TABULA_VERSION; }

}  // namespace tabula::fpi
