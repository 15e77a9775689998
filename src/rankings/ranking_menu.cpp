/*
 * Draws the ranking menu from a table of placed texts and reads keys until a choice leaves it: 0
 * goes back to the main menu and 1 to 4 pick a listing. 5 flips RankingScope in the shared context
 * and redraws, so the choice holds for later visits.
 */
#include "rankings/ranking_menu.h"

#include "console/keys.h"

namespace tabula::rankings {
namespace {

using console::Console;

// Row and column where each text starts. Row 18 is the only row that DrawRankingMenu extends with
// the scope label.
constexpr console::PlacedText kMenuTexts[] = {
    {2, 20, "LETTURA CLASSIFICHE"},
    {4, 1, "Ogni volta che si legge una classifica, si produce automaticamente un file con"},
    {5, 1, "suffisso .TXT uguale al tipo e alla lunghezza della classifica letta."},
    {10, 20, "ASSOLUTA  . . . . . . . . 1"},
    {12, 20, "FEMMINILE . . . . . . . . 2"},
    {14, 20, "UNDER 20  . . . . . . . . 3"},
    {16, 20, "UNDER 16  . . . . . . . . 4"},
    {18, 20, "Tutti o solo Italia   . . 5  "},  // the scope label follows
    {20, 20, "TORNA     . . . . . . . . 0"},
};

void DrawRankingMenu(shell::Context& context) {
  Console& console = context.console;
  console.Clear();
  for (const console::PlacedText& item : kMenuTexts) {
    console.MoveTo(item.row, item.column);
    console.Write(item.text);
    if (item.row == 18) console.Write(context.ScopeLabel[context.RankingScope != 0 ? 1 : 0]);
  }
}

}  // namespace

shell::NextScreen ShowRankingMenu(shell::Context& context) {
  for (;;) {
    DrawRankingMenu(context);
    std::uint8_t key;
    do {
      key = console::ReadKey(context.console);
    } while (key < '0' || key > '5');  // everything else is ignored, nothing redrawn
    if (key == '0') return shell::MainMenuScreen{};
    if (key != '5') return shell::RankingListingScreen{key - '0'};
    // Any nonzero scope becomes 0 and 0 becomes 1, so after a toggle the scope is one of the two
    // indices of ScopeLabel.
    context.RankingScope = context.RankingScope != 0 ? 0 : 1;  // |scope - 1|
  }
}

}  // namespace tabula::rankings
