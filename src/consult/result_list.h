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

#include <string_view>

#include "archive/archive.h"
#include "console/console.h"
#include "consult/consultation.h"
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

// The state of one showing of the list, discarded when it is left.
struct ListWalk {
  int LineCount = 0;     // lines written on the current page, 0 to 20
  bool AtStart = false;  // a backward walk ran out of matches: "I" is refused
  bool AtEnd = false;    // a forward walk ran out of matches: "A" is refused
};

enum class Outcome { Shown, Skipped, EndOfMatches };

struct Examination {
  Outcome outcome;
  bool page_full = false;  // a Shown entry brought LineCount to 20
};

// Examines the entry the last get, next or previous command left current:
// reads its record, then
//   name does not start with the SearchKey          -> EndOfMatches
//   the command's status is not 0                   -> EndOfMatches
//   federation does not start with the NationFilter -> Skipped
//   NameHint not in the name after the prefix       -> Skipped
//   otherwise: the line is written at the cursor    -> Shown
// A failed record read throws platform::Failure.
Examination examineEntry(archive::Archive& archive, console::Console& console,
                         const SearchRequest& request, ListWalk& walk);

// Blanks rows 3 to 22 (73 columns) and puts the cursor at row 3, column 1.
void clearListArea(console::Console& console);

// Issues "G\1\1\" + SearchKey on key file 1. Gives false when the record
// number it yields is 0: there is nothing to show.
bool FindFirstEntry(archive::Archive& archive, const SearchRequest& request);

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
// no prompt, when the get command yields record number 0.
void showResults(shell::Context& context, SearchRequest request);

}  // namespace tabula::consult
