#include "consult/result_list.h"

#include <string>

#include "console/keys.h"

namespace tabula::consult {

Examination examineEntry(archive::Archive& archive, console::Console& console,
                         const SearchRequest& request, ListWalk& walk) {
  archive::PlayerRecord record;
  const Outcome outcome = ExamineCurrentEntry(archive, request, &record);
  if (outcome != Outcome::Shown) return {outcome};
  ++walk.LineCount;
  archive::FormatListingLine(record.code(), record, &walk.line);
  console.WriteLine(walk.line);
  return {Outcome::Shown, walk.LineCount > kPageLines - 1};
}

void clearListArea(console::Console& console) {
  const std::string blanks(archive::kListingLineWidth, ' ');
  for (int row = kListFirstRow; row <= kListLastRow; ++row) {
    console.MoveTo(row, 1);
    console.Write(blanks);
  }
  console.MoveTo(kListFirstRow, 1);
}

void WalkForward(archive::Archive& archive, console::Console& console, const SearchRequest& request,
                 ListWalk& walk, bool examine_current) {
  // Every step forward ("N\1") makes "I" possible again; the initial walk
  // starts with AtStart clear anyway.
  walk.AtStart = false;
  const WalkEnd end = WalkMatchesForward(archive, examine_current, [&] {
    return examineEntry(archive, console, request, walk);
  });
  // A walk that ran off the last entry of the name key leaves "A" open.
  if (end == WalkEnd::kEndOfMatches) walk.AtEnd = true;
}

void WalkBackward(archive::Archive& archive, console::Console& console, const SearchRequest& request,
                  ListWalk& walk) {
  walk.AtEnd = false;
  const WalkEnd end = WalkMatchesBackward(archive, [&] {
    return examineEntry(archive, console, request, walk);
  });
  if (end == WalkEnd::kEndOfMatches) walk.AtStart = true;
}

void showResults(shell::Context& context, SearchRequest request) {
  console::Console& console = context.console;
  archive::Archive& archive = context.archive;

  console.Clear();
  console.WriteLine(kListHeader);
  console.MoveTo(kListFirstRow, 1);
  ListWalk walk;
  if (!FindFirstEntry(archive, request)) return;
  WalkForward(archive, console, request, walk, /*examine_current=*/true);

  for (;;) {
    console.MoveTo(kPromptRow, 1);
    console.Write(kListPrompt);
    console.MoveTo(kListFirstRow, console.column());
    for (;;) {
      const std::uint8_t key = console::ReadKey(console);
      // Every key that is not a digit counts as 0 here.
      const int value = key >= '0' && key <= '9' ? key - '0' : 0;
      if (value > walk.LineCount) continue;
      if (key >= '1' && key <= '9') return;
      if (key == 'A' && !walk.AtEnd) {
        walk.LineCount = 0;
        clearListArea(console);
        WalkForward(archive, console, request, walk, /*examine_current=*/false);
        break;
      }
      if (key == 'I' && !walk.AtStart) {
        walk.LineCount = 0;
        clearListArea(console);
        WalkBackward(archive, console, request, walk);
        break;
      }
      if (key == static_cast<std::uint8_t>(context.EnterKey) || key == console::kEscape) return;
    }
  }
}

}  // namespace tabula::consult
