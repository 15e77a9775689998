// tabula: consults a FIDE Elo rating list kept in the current folder.
// Wires the real devices to the screens and runs them; the terminal is given
// back as it was found on every way out. With a command line that asks for
// an answer (find, id, card, top, history), prints it and never starts the screens.
#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "cli/answers.h"
#include "console/console.h"
#include "consult/consultation.h"
#include "consult/rating_chart_screen.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "platform/file.h"
#include "platform/ncurses/ncurses_terminal.h"
#include "platform/output_terminal.h"
#include "platform/translation.h"
#include "rankings/ranking_listing.h"
#include "rankings/ranking_menu.h"
#include "shell/command_line.h"
#include "shell/context.h"
#include "shell/failure_words.h"
#include "shell/screen_loop.h"

int main(int argc, char** argv) {
  using namespace tabula;
  // The answers and the command line speak the user's language; the screens
  // keep their own Italian texts whatever the locale.
  platform::StartTranslation();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (cli::NamesAnAnswer(args)) {
    auto out = platform::StandardOutput();
    auto err = platform::StandardError();
    return cli::RunAnswer(args, {platform::PosixFileSystem(), platform::PosixFileSystemWithoutMaps(),
                                 platform::SystemClock(), *out, *err,
                                 platform::DescribeStandardOutput()});
  }
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (auto status = shell::AnswerCommandLine(arguments, std::cout, std::cerr)) return *status;
  std::setlocale(LC_ALL, "");

  std::string error;
  auto terminal = platform::NcursesTerminal::Start(&error);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }

  shell::LoopOutcome outcome;
  try {
    console::Console console(*terminal);
    archive::Archive archive(platform::PosixFileSystem());
    shell::Context context(console, archive, platform::PosixFileSystem(),
                           platform::ShellCommandRunner(), platform::SystemClock());
    shell::ScreenLoop loop;
    loop.Register<shell::ConsultationScreen>(
        [](shell::Context& c, const shell::ConsultationScreen& screen) {
          return consult::runConsultation(c, screen);
        });
    loop.Register<shell::RatingChartScreen>(
        [](shell::Context& c, const shell::RatingChartScreen& chart) {
          return consult::ShowRatingChart(c, chart);
        });
    loop.Register<shell::RankingMenuScreen>([](shell::Context& c, const shell::RankingMenuScreen&) {
      return rankings::ShowRankingMenu(c);
    });
    loop.Register<shell::RankingListingScreen>(
        [](shell::Context& c, const shell::RankingListingScreen& listing) {
          return rankings::RunRankingListing(c, listing.menu_key);
        });
    outcome = loop.Run(context);
  } catch (const std::exception& e) {
    terminal->Restore();
    std::fprintf(stderr, "tabula: %s\n", e.what());
    return 3;
  }
  terminal->Restore();
  if (outcome.end_signal != 0) platform::NcursesTerminal::EndBySignal(outcome.end_signal);
  if (outcome.failure) std::fprintf(stderr, "%s\n", shell::FailureLine(*outcome.failure).c_str());
  return outcome.exit_status;
}
