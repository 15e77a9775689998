// What the program keeps between screens: the devices, the archive, the
// program-wide texts set at start-up, the current year and the ranking scope.
#pragma once

#include <array>
#include <string>

#include "archive/archive.h"
#include "console/console.h"
#include "console/field_editor.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "platform/file.h"

namespace tabula::shell {

struct Context {
  Context(console::Console& console, archive::Archive& archive, platform::FileSystem& files,
          platform::CommandRunner& commands, const platform::Clock& clock);

  console::Console& console;
  archive::Archive& archive;
  platform::FileSystem& files;
  platform::CommandRunner& commands;

  // Set once by start-up, read afterwards.
  std::string RuleLine;     // 78 "-"
  std::string ReleaseText;  // " Rel.     2002 "
  char EnterKey = 13;
  std::string Blanks36;     // 36 blanks
  std::array<std::string, 2> ScopeLabel;  // "Ital.", "tutti"
  std::string CurrentYear;  // four digits

  // 0: Italian players only, 1: all federations. Kept for the whole run.
  int RankingScope = 0;

  console::FieldEditor field_editor;
};

// The maker's name (17 characters, the last a blank), which begins the
// status text of the main menu's frame.
inline constexpr const char* kMakerName = "Tabula Elo FIDE  ";

}  // namespace tabula::shell
