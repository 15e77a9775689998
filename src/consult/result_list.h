// The result list: the players whose name starts with the search key, in the
// order of the name key, twenty to a page, paged forwards with "A" and
// backwards with "I". The list keeps no position of its own: it walks the
// current entry of key file 1 with the get, next and previous commands and
// decides entry by entry whether to show it, skip it or stop.
//
//   row  1      header (73 characters)
//   rows 3-22   one 73-column listing line per player shown
//   row 24      prompt (68 characters); the cursor waits on row 3, column 69
#pragma once

#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "archive/archive.h"
#include "console/console.h"
#include "consult/consultation.h"
#include "consult/match_walk.h"
#include "shell/context.h"

namespace tabula::consult {

inline constexpr std::string_view kListHeader =
    "Codice   Cognome,   nome                tit Naz. Elo F  games  birth  nor";
inline constexpr std::string_view kListPrompt =
    "  A=Avanti            I=Indietro           <invio>  per  cambiare   ";
inline constexpr int kPageLines = 20;
inline constexpr int kListFirstRow = 3;
inline constexpr int kListLastRow = 22;
inline constexpr int kPromptRow = 24;
// After the prompt, on its row: the key that opens a player's card.
inline constexpr std::string_view kCardHint = "S=Scheda";
// After "S": which line's card to show.
inline constexpr std::string_view kCardLinePrompt = "  Scheda del giocatore della riga n. ";

// The state of one showing of the list, discarded when it is left.
struct ListWalk {
  int LineCount = 0;     // lines written on the current page, 0 to 20
  bool AtStart = false;  // a backward walk ran out of matches: "I" is refused
  bool AtEnd = false;    // a forward walk ran out of matches: "A" is refused
  std::string line;      // the listing line being written, reused line by line
  std::vector<std::uint32_t> records;  // of the lines of the page, top to bottom
};

// Examines the entry the last get, next or previous command left current
// (ExamineCurrentEntry in match_walk.h); a Shown entry has its line written
// at the cursor and counts on the page, and the twentieth fills the page.
// A failed record read throws platform::Failure.
Examination examineEntry(archive::Archive& archive, console::Console& console,
                         const SearchRequest& request, ListWalk& walk);

// Blanks rows 3 to 22 (73 columns) and puts the cursor at row 3, column 1.
void clearListArea(console::Console& console);

// Lists forwards until the page is full, the names stop matching (AtEnd) or
// the name key ends. `examine_current` starts on the entry the get command
// reached; otherwise the walk first steps to the next entry.
void WalkForward(archive::Archive& archive, console::Console& console, const SearchRequest& request,
                 ListWalk& walk, bool examine_current);

// Lists backwards, from the entry before the current one, until the page is
// full or the names stop matching (AtStart). Lines still go from row 3 down.
void WalkBackward(archive::Archive& archive, console::Console& console, const SearchRequest& request,
                  ListWalk& walk);

// Draws the list, walks and pages it, and returns when it is left with a
// digit no greater than the page's line count, Enter or Escape; at once, with
// no prompt, when the get command yields record number 0. S shows the card
// of a line; when the card opens the chart, the list is left for it and the
// chart screen (with the place to come back to) is given.
std::optional<shell::NextScreen> showResults(shell::Context& context, SearchRequest request);

// Takes the list up again where `place` says: the card open on it first,
// when there is one, then the page as it was; then as showResults.
std::optional<shell::NextScreen> ResumeResults(shell::Context& context,
                                               const shell::ResultListPlace& place);

}  // namespace tabula::consult
