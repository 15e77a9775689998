#include "consult/result_list.h"

#include <string>

#include "console/keys.h"
#include "consult/player_card.h"

namespace tabula::consult {

Examination examineEntry(archive::Archive& archive, console::Console& console,
                         const SearchRequest& request, ListWalk& walk) {
  archive::PlayerRecord record;
  const Outcome outcome = ExamineCurrentEntry(archive, request, &record);
  if (outcome != Outcome::Shown) return {outcome};
  ++walk.LineCount;
  walk.records.push_back(archive.RecordNumber());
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

namespace {

// Asks on the prompt row which line's card to show: its number, 1 to
// `lines`; 0 when the answer is Escape or no such line.
int AskCardLine(shell::Context& context, int lines) {
  console::Console& console = context.console;
  console.MoveTo(kPromptRow, 1);
  console.Write(std::string(79, ' '));
  console.MoveTo(kPromptRow, 1);
  console.Write(kCardLinePrompt);
  std::string text;
  context.field_editor.Edit(console, 2, text);
  if (context.field_editor.EscapeFlag) {
    context.field_editor.EscapeFlag = false;
    return 0;
  }
  int line = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return 0;
    line = line * 10 + (c - '0');
  }
  return line >= 1 && line <= lines ? line : 0;
}

// The page as it was before a card covered it.
void RedrawPage(shell::Context& context, ListWalk& walk) {
  console::Console& console = context.console;
  console.Clear();
  console.WriteLine(kListHeader);
  console.MoveTo(kListFirstRow, 1);
  for (std::uint32_t number : walk.records) {
    const archive::PlayerRecord record = context.archive.ReadPlayerRecord(number);
    archive::FormatListingLine(record.code(), record, &walk.line);
    console.WriteLine(walk.line);
  }
}

}  // namespace

namespace {

// Where the list is taken up again after the chart of a card on it.
shell::ResultListPlace PlaceOf(const SearchRequest& request, const ListWalk& walk,
                               std::uint32_t card) {
  return {request.SearchKey, request.NameHint, request.NationFilter, walk.records,
          walk.AtStart, walk.AtEnd, card};
}

// Shows the card of `record`; the chart screen when the card asks for it.
std::optional<shell::NextScreen> ShowCard(shell::Context& context, const SearchRequest& request,
                                          const ListWalk& walk, std::uint32_t record) {
  const CardExit exit = showPlayerCard(context, record);
  if (!exit.chart) return std::nullopt;
  return shell::RatingChartScreen{record, exit.id, PlaceOf(request, walk, record)};
}

// The list's prompt and keys, on the page `walk` shows.
std::optional<shell::NextScreen> RunList(shell::Context& context, const SearchRequest& request,
                                         ListWalk& walk) {
  console::Console& console = context.console;
  archive::Archive& archive = context.archive;
  for (;;) {
    console.MoveTo(kPromptRow, 1);
    console.Write(kListPrompt);
    const int after_prompt = console.column();
    console.Write(kCardHint);
    console.MoveTo(kListFirstRow, after_prompt);
    for (;;) {
      const std::uint8_t key = console::ReadKey(console);
      // Every key that is not a digit counts as 0 here.
      const int value = key >= '0' && key <= '9' ? key - '0' : 0;
      if (value > walk.LineCount) continue;
      if (key >= '1' && key <= '9') return std::nullopt;
      if (key == 'S' && walk.LineCount > 0) {
        // The card of one of the lines, then the same page again.
        if (const int line = AskCardLine(context, walk.LineCount); line > 0) {
          const std::uint32_t record = walk.records[static_cast<std::size_t>(line - 1)];
          if (auto chart = ShowCard(context, request, walk, record)) return chart;
        }
        RedrawPage(context, walk);
        break;
      }
      if (key == 'A' && !walk.AtEnd) {
        walk.LineCount = 0;
        walk.records.clear();
        clearListArea(console);
        WalkForward(archive, console, request, walk, /*examine_current=*/false);
        break;
      }
      if (key == 'I' && !walk.AtStart) {
        walk.LineCount = 0;
        walk.records.clear();
        clearListArea(console);
        WalkBackward(archive, console, request, walk);
        break;
      }
      if (key == static_cast<std::uint8_t>(context.EnterKey) || key == console::kEscape) {
        return std::nullopt;
      }
    }
  }
}

}  // namespace

std::optional<shell::NextScreen> showResults(shell::Context& context, SearchRequest request) {
  console::Console& console = context.console;
  archive::Archive& archive = context.archive;

  console.Clear();
  console.WriteLine(kListHeader);
  console.MoveTo(kListFirstRow, 1);
  ListWalk walk;
  if (!FindFirstEntry(archive, request)) return std::nullopt;
  WalkForward(archive, console, request, walk, /*examine_current=*/true);
  return RunList(context, request, walk);
}

std::optional<shell::NextScreen> ResumeResults(shell::Context& context,
                                               const shell::ResultListPlace& place) {
  const SearchRequest request{place.search_key, place.name_hint, place.nation_filter};
  ListWalk walk;
  walk.records = place.records;
  walk.LineCount = static_cast<int>(walk.records.size());
  walk.AtStart = place.at_start;
  walk.AtEnd = place.at_end;
  if (place.card != 0) {
    if (auto chart = ShowCard(context, request, walk, place.card)) return chart;
  }
  RedrawPage(context, walk);
  return RunList(context, request, walk);
}

}  // namespace tabula::consult
