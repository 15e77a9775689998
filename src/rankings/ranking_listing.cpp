#include "rankings/ranking_listing.h"

#include <string>

#include "console/keys.h"
#include "rankings/ranking_file.h"
#include "rankings/ranking_walk.h"

namespace tabula::rankings {
namespace {

using console::Console;

constexpr int kFirstPageRow = 3;
constexpr int kPageEndRow = 20;  // rows 3 to 19 hold the 17 lines of a page

// Writes a listing line and its line end. A row of exactly 80 characters (a
// five-digit running count before the line) has already moved the cursor to
// the next row by the console's wrap; a line end on top of it would leave an
// empty row and push the page past its end.
void WriteListingRow(Console& console, std::string_view line) {
  console.Write(line);
  if (console.column() != 1) console.NewLine();
}

// The page is full once the cursor reaches row 20. The absolute ranking's
// rows never wrap, so it gets there exactly; a row of the other kinds wraps
// when its running count has six digits or more, and the page must end even
// when the cursor goes past row 20 without stopping on it.
bool PageIsFull(const Console& console) { return console.row() >= kPageEndRow; }

shell::NextScreen BackToMenu() { return shell::RankingMenuScreen{}; }

}  // namespace

void RankingPageHeader(Console& console, std::string_view title, std::string_view rule) {
  console.Clear();
  console.MoveTo(1, 20);
  console.Write(title);
  console.MoveTo(2, 1);
  console.Write(rule);
  console.MoveTo(kFirstPageRow, 1);
}

PageAnswer RankingPagePause(Console& console, std::string_view title, std::string_view rule) {
  console.MoveTo(23, 1);
  console.Write(rule);
  console.MoveTo(24, 1);
  console.Write(kPagePausePrompt);
  for (;;) {
    std::uint8_t key = console::ReadKey(console);
    if (key == 'A') {
      RankingPageHeader(console, title, rule);
      return PageAnswer::kNextPage;
    }
    if (key == console::kEscape) return PageAnswer::kAbandon;
  }
}

shell::NextScreen RunRankingListing(shell::Context& context, int menu_key) {
  const RankingKind* kind = FindRankingKind(menu_key);
  if (kind == nullptr) return BackToMenu();
  Console& console = context.console;
  const int scope = context.RankingScope != 0 ? 1 : 0;
  const std::string title = std::string(kind->title) + context.ScopeLabel[scope];

  RankingPageHeader(console, title, context.RuleLine);
  RankingFile file(context.files, std::string(kind->file_name));
  RankingWalk walk(context.archive, *kind, scope, context.CurrentYear, context.Blanks36);
  file.WriteLine(title);
  file.WriteLine("");
  file.WriteLine(kind->header);

  // Every line on the screen is in the file whenever the screen is shown:
  // the file is flushed before each wait and poll, and on every way out (the
  // file's destructor covers a failure on its way to the error trap).
  for (bool more = walk.Start(); more; more = walk.Advance()) {
    RankingWalk::Step step = walk.TakeRecord();
    if (step != RankingWalk::Step::kOutsideCategory && kind->running_count) {
      console.MoveTo(console.row(), 1);
      console.WriteNumber(static_cast<long long>(walk.rank_count()));
    }
    if (step == RankingWalk::Step::kListed) {
      WriteListingRow(console, walk.line());
      file.WriteLine(walk.line());
    }
    if (PageIsFull(console)) {
      file.Flush();
      if (RankingPagePause(console, title, context.RuleLine) == PageAnswer::kAbandon) {
        file.Close();
        return BackToMenu();
      }
    } else if (kind->running_count) {
      file.Flush();
      if (console::ListingPauseCheck(console) == console::PauseAnswer::kAbandon) {
        file.Close();
        return BackToMenu();
      }
    }
  }

  file.Close();
  console::ReadKey(console);
  return BackToMenu();
}

}  // namespace tabula::rankings
