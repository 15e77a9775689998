// The four ranking listings (absolute, women, under 20, under 16): one
// procedure driven by the table of kinds in ranking_walk.h. A listing shows
// 17 lines a page from the highest rating down and writes every line it
// shows, at the moment it shows it, into the kind's file.
#pragma once

#include <string_view>

#include "console/console.h"
#include "shell/screen_loop.h"

namespace tabula::rankings {

inline constexpr std::string_view kPagePausePrompt = "    A = AVANTI              ESC = ESCI";

// Runs the listing of menu key 1 to 4 and comes back to the ranking menu,
// whether it ended, was abandoned or had nothing to show. Failures of the
// player file or of the output file leave as platform::Failure, with the
// output file closed and holding every line shown.
shell::NextScreen RunRankingListing(shell::Context& context, int menu_key);

// Clears the screen, writes the title at row 1, column 20 and the rule at
// row 2, and leaves the cursor at row 3, column 1.
void RankingPageHeader(console::Console& console, std::string_view title, std::string_view rule);

enum class PageAnswer { kNextPage, kAbandon };

// The prompt at the end of a page: "A" draws a fresh page header and goes
// on, Escape abandons, other keys are ignored.
PageAnswer RankingPagePause(console::Console& console, std::string_view title, std::string_view rule);

}  // namespace tabula::rankings
