// Screens hand control on by returning the screen that comes next; one loop
// runs them, and its single catch is the program-wide error trap.
#pragma once

#include <functional>
#include <optional>
#include <tuple>
#include <variant>

#include "platform/failure.h"
#include "shell/context.h"

namespace tabula::shell {

// The screens, as values. A screen returns the value of the screen that
// comes next; the value carries what that screen needs.
struct MainMenuScreen {
  bool operator==(const MainMenuScreen&) const = default;
};
struct RebuildScreen {
  bool operator==(const RebuildScreen&) const = default;
};
struct ConsultationScreen {
  bool operator==(const ConsultationScreen&) const = default;
};
struct RankingMenuScreen {
  bool operator==(const RankingMenuScreen&) const = default;
};
struct RankingListingScreen {
  int menu_key = 1;  // the ranking's key on the ranking menu, 1 to 4
  bool operator==(const RankingListingScreen&) const = default;
};
struct EndScreen {
  bool operator==(const EndScreen&) const = default;
};

using NextScreen = std::variant<MainMenuScreen, RebuildScreen, ConsultationScreen,
                                RankingMenuScreen, RankingListingScreen, EndScreen>;

// Runs the screen `Screen` and gives the next one.
template <typename Screen>
using ScreenFunction = std::function<NextScreen(Context&, const Screen&)>;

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
  // program's wiring. A screen left unregistered leads back to the main menu.
  ScreenLoop();
  template <typename Screen>
  void Register(ScreenFunction<Screen> screen) {
    std::get<ScreenFunction<Screen>>(screens_) = std::move(screen);
  }

  // Runs start-up's first screen, the main menu, and then whatever each
  // screen returns, until the program ends.
  LoopOutcome Run(Context& context);

 private:
  template <typename Variant>
  struct FunctionsOf;
  template <typename... Screens>
  struct FunctionsOf<std::variant<Screens...>> {
    using type = std::tuple<ScreenFunction<Screens>...>;
  };

  template <typename Screen>
  NextScreen Show(Context& context, const Screen& screen) {
    const ScreenFunction<Screen>& function = std::get<ScreenFunction<Screen>>(screens_);
    return function ? function(context, screen) : NextScreen{MainMenuScreen{}};
  }

  FunctionsOf<NextScreen>::type screens_;
};

}  // namespace tabula::shell
