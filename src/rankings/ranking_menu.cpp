#include "rankings/ranking_menu.h"

namespace tabula::rankings {

shell::NextScreen ShowRankingMenu(shell::Context&) { return {shell::ScreenId::kMainMenu}; }

}  // namespace tabula::rankings
