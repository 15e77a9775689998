// Screens hand control on by returning the screen that comes next; one loop
// runs them, and its single catch is the program-wide error trap.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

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
// Where the consultation's result list is taken up again after a screen
// of its own covered it: the search (consult/match_walk.h's SearchRequest),
// the page shown with what paging it allows, and the card open on it. The
// key file's current entry, kept by the archive, is where the page left it.
struct ResultListPlace {
  std::string search_key;
  std::string name_hint;
  std::string nation_filter;
  std::vector<std::uint32_t> records;  // of the page's lines, top to bottom
  bool at_start = false;
  bool at_end = false;
  std::uint32_t card = 0;  // the record whose card is shown first; 0 none
  bool operator==(const ResultListPlace&) const = default;
};
// Without `resume`, the search screen; with it, the result list (and card)
// it describes, then the search screen as after any list.
struct ConsultationScreen {
  std::optional<ResultListPlace> resume;
  bool operator==(const ConsultationScreen&) const = default;
};
// A player's standard rating drawn across the screen, opened from his card;
// Escape goes back to the card on `back`.
struct RatingChartScreen {
  std::uint32_t record = 0;
  std::uint32_t id = 0;  // FIDE ID
  ResultListPlace back;
  bool operator==(const RatingChartScreen&) const = default;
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
                                RatingChartScreen, RankingMenuScreen, RankingListingScreen,
                                EndScreen>;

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
