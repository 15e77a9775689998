// The ranking menu with the Italy filter.
#pragma once

#include "shell/screen_loop.h"

namespace tabula::rankings {

shell::NextScreen ShowRankingMenu(shell::Context& context);

}  // namespace tabula::rankings
