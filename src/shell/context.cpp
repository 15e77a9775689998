/*
 * Binds the four devices by reference and fills the start-up texts once, the current year taken
 * from the clock's year as four digits.
 */
#include "shell/context.h"

namespace tabula::shell {

Context::Context(console::Console& console_in, archive::Archive& archive_in, platform::FileSystem& files_in,
                 platform::CommandRunner& commands_in, const platform::Clock& clock)
    : console(console_in), archive(archive_in), files(files_in), commands(commands_in) {
  RuleLine.assign(78, '-');
  ReleaseText = " Rel.     2002 ";
  EnterKey = 13;
  Blanks36.assign(36, ' ');
  ScopeLabel = {"Ital.", "tutti"};
  // The century follows the last two digits: e.g. a clock year of 1990 gives "2090".
  CurrentYear = platform::CurrentYearText(clock.Year());
}

}  // namespace tabula::shell
