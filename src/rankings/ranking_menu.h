// The ranking menu with the Italy filter: starts one of the four listings,
// switches RankingScope between Italian players only ("Ital.") and all
// federations ("tutti"), or goes back to the main menu.
#pragma once

#include "shell/screen_loop.h"

namespace tabula::rankings {

// Draws the menu and reads keys until one of "0" to "4" is pressed; "5"
// toggles RankingScope and draws the menu again. Returns the main menu ("0")
// or the listing {kRankingListing, 1..4}.
shell::NextScreen ShowRankingMenu(shell::Context& context);

}  // namespace tabula::rankings
