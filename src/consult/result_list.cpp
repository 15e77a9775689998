#include "consult/result_list.h"

#include <string>

#include "console/keys.h"

namespace tabula::consult {

using archive::IndexStatus;

Examination examineEntry(archive::Archive& archive, console::Console& console,
                         const SearchRequest& request, ListWalk& walk) {
  const archive::PlayerRecord record = archive.ReadPlayerRecord(archive.RecordNumber());
  const std::string_view name = record.name();
  const std::string_view key = request.SearchKey;

  // The name is tested before the status: a get that found nothing, or a
  // step that could not move, still leaves an entry whose record is read.
  if (!name.starts_with(key)) return {Outcome::EndOfMatches};
  if (archive.status() != IndexStatus::kOk) return {Outcome::EndOfMatches};
  if (!record.federation().starts_with(request.NationFilter)) return {Outcome::Skipped};
  if (!request.NameHint.empty() && name.find(request.NameHint, key.size()) == std::string_view::npos) {
    return {Outcome::Skipped};
  }

  ++walk.LineCount;
  console.WriteLine(archive::FormatListingLine(record.code(), record));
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

bool FindFirstEntry(archive::Archive& archive, const SearchRequest& request) {
  archive.IndexFileNumber = 1;
  archive.IndexKeyNumber = 1;
  archive.IndexKeyTexts[1] = request.SearchKey;
  archive.GetIndexEntry();
  return archive.RecordNumber() != 0;
}

void WalkForward(archive::Archive& archive, console::Console& console, const SearchRequest& request,
                 ListWalk& walk, bool examine_current) {
  for (;;) {
    if (!examine_current) {
      walk.AtStart = false;
      archive.NextIndexEntry();
      // The last entry of the name key: the walk ends, but "A" stays open.
      if (archive.status() != IndexStatus::kOk) return;
    }
    examine_current = false;
    Examination examination = examineEntry(archive, console, request, walk);
    if (examination.page_full) return;
    if (examination.outcome == Outcome::EndOfMatches) {
      walk.AtEnd = true;
      return;
    }
  }
}

void WalkBackward(archive::Archive& archive, console::Console& console, const SearchRequest& request,
                  ListWalk& walk) {
  for (;;) {
    walk.AtEnd = false;
    // At the first entry of the name key "P\1" fails and leaves that entry
    // current; examineEntry sees the status and ends the walk there.
    archive.PreviousIndexEntry();
    Examination examination = examineEntry(archive, console, request, walk);
    if (examination.page_full) return;
    if (examination.outcome == Outcome::EndOfMatches) {
      walk.AtStart = true;
      return;
    }
  }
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
