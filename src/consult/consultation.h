// The consultation: the search screen and the paged result list.
#pragma once

#include "shell/screen_loop.h"

namespace tabula::consult {

// Runs searches until Escape in one of the fields; gives the main menu.
shell::NextScreen runConsultation(shell::Context& context);

}  // namespace tabula::consult
