// Everything a screen needs, in memory: files, scripted keys, a pinned year,
// a recording command runner, the console model, the archive and the
// program-wide context.
#pragma once

#include <string>

#include "archive/archive.h"
#include "console/console.h"
#include "shell/context.h"
#include "testing/fakes.h"
#include "testing/memory_file_system.h"

namespace tabula::testing {

struct ScreenHarness {
  MemoryFileSystem files;
  ScriptedTerminal terminal;
  FixedClock clock{2026};
  FakeCommandRunner commands;
  console::Console console{terminal};
  archive::Archive archive{files};
  shell::Context context{console, archive, files, commands, clock};

  // Row r of the model, trailing blanks removed.
  std::string Row(int row) const {
    std::string text = console.RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // The whole model, one line per row, trailing blanks removed.
  std::string Screen() const {
    std::string all;
    for (int row = 1; row <= platform::kScreenRows; ++row) all += Row(row) + "\n";
    return all;
  }
};

}  // namespace tabula::testing
