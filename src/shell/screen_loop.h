// Screens hand control on by returning the screen that comes next; one loop
// runs them, and its single catch is the program-wide error trap.
#pragma once

#include <functional>
#include <map>
#include <optional>

#include "platform/failure.h"
#include "shell/context.h"

namespace tabula::shell {

enum class ScreenId {
  kMainMenu,
  kRebuild,
  kConsultation,
  kRankingMenu,
  kRankingListing,  // argument: the menu key of the ranking, 1 to 4
  kEnd,
};

struct NextScreen {
  ScreenId id = ScreenId::kMainMenu;
  int argument = 0;
};

using ScreenFunction = std::function<NextScreen(Context&, int argument)>;

struct LoopOutcome {
  int exit_status = 0;
  // The failure that ended the program, for the line on stderr once the
  // terminal is restored.
  std::optional<platform::Failure> failure;
  // The signal that interrupted the program, 0 when none did.
  int end_signal = 0;
};

class ScreenLoop {
 public:
  // The main menu, the rebuild and the end belong to the shell and are
  // registered already; the consultation and the rankings are added by the
  // program's wiring.
  ScreenLoop();
  void Register(ScreenId id, ScreenFunction screen);

  // Runs start-up's first screen, the main menu, and then whatever each
  // screen returns, until the program ends.
  LoopOutcome Run(Context& context);

 private:
  std::map<ScreenId, ScreenFunction> screens_;
};

}  // namespace tabula::shell
