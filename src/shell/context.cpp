#include "shell/context.h"

#include <cstdio>

namespace tabula::shell {

std::string CurrentYearText(int year) {
  char yy[3];
  std::snprintf(yy, sizeof yy, "%02d", ((year % 100) + 100) % 100);
  return std::string(std::string_view(yy) > "90" ? "19" : "20") + yy;
}

Context::Context(console::Console& console_in, archive::Archive& archive_in, platform::FileSystem& files_in,
                 platform::CommandRunner& commands_in, const platform::Clock& clock)
    : console(console_in), archive(archive_in), files(files_in), commands(commands_in) {
  RuleLine.assign(78, '-');
  ReleaseText = " Rel.     2002 ";
  EnterKey = 13;
  Blanks36.assign(36, ' ');
  ScopeLabel = {"Ital.", "tutti"};
  CurrentYear = CurrentYearText(clock.Year());
}

}  // namespace tabula::shell
