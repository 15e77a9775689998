#include "shell/screen_loop.h"

#include "shell/main_menu.h"

namespace tabula::shell {

using console::Console;
namespace {

// Writes the location-and-code line at the cursor, as numbers are written.
void WriteFailureLine(Console& console, const platform::Failure& failure) {
  console.WriteNumber(failure.location_number());
  console.WriteNumber(failure.code());
  console.NewLine();
  console.Present();
}

}  // namespace

ScreenLoop::ScreenLoop() {
  Register<MainMenuScreen>(
      [](Context& context, const MainMenuScreen&) { return MainMenu(context); });
  Register<RebuildScreen>(
      [](Context& context, const RebuildScreen&) { return RebuildKeys(context); });
}

LoopOutcome ScreenLoop::Run(Context& context) {
  NextScreen next = MainMenuScreen{};
  for (;;) {
    NextScreen current = next;
    try {
      if (std::holds_alternative<EndScreen>(current)) {
        EndProgram(context);
        return {};
      }
      next = std::visit([&](const auto& screen) { return Show(context, screen); }, current);
    } catch (const platform::Failure& failure) {
      // The error trap. A device failure brings back a fresh main menu,
      // unless it struck the main menu itself, which would only strike again.
      if (failure.code() == platform::code::kDeviceFailure &&
          !std::holds_alternative<MainMenuScreen>(current) &&
          !std::holds_alternative<EndScreen>(current)) {
        next = MainMenuScreen{};
        continue;
      }
      WriteFailureLine(context.console, failure);
      return {1, failure};
    } catch (const platform::Interrupted& interrupted) {
      // Ctrl-C or a signal to end: the screens have unwound, closing their
      // files; end as at the normal end.
      EndProgram(context);
      return {128 + interrupted.signal_number(), std::nullopt, interrupted.signal_number()};
    } catch (const platform::InputClosed&) {
      // The terminal went away: nobody is left to answer, so end here.
      context.archive.CloseKeyFile();
      context.archive.ClosePlayerFile();
      return {1, std::nullopt};
    }
  }
}

}  // namespace tabula::shell
