// FPI 0,1,BASE: rebuilds the key file pair BASE.KEY / BASE.MAP from the
// player file BASE.TXT in the current folder. Progress and the closing
// summary go to standard output, a failure to standard error as one line;
// the exit status is 0 only when the new pair is in place. --help and
// --version answer on standard output.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "archive/player_keys.h"
#include "fpi/command_line.h"
#include "fpi/messages.h"
#include "fpi/rebuild.h"
#include "platform/arguments.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/progress_line.h"
#include "platform/stop_signals.h"
#include "platform/translation.h"

int main(int argc, char** argv) {
  using namespace tabula::fpi;
  // --help and the usage line follow the user's language; the progress and
  // the failures stay Italian, for the program's $ key shows them inside its
  // Italian screen.
  tabula::platform::StartTranslation();
  tabula::platform::ReturnLargeBuffersWhenFreed();
  auto command = ParseCommandLine(argc, argv);
  if (!command) {
    std::fprintf(stderr, "%s\n", UsageLine().c_str());
    return tabula::platform::kUsageExitStatus;
  }
  if (command->kind == Command::Kind::kHelp) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (command->kind == Command::Kind::kVersion) {
    std::printf("%s\n", VersionLine().c_str());
    return 0;
  }
  const std::string* base = &command->base;
  auto start = std::chrono::steady_clock::now();
  // Whoever reads the progress may go away; the rebuild goes on regardless
  // rather than dying with its temporary files left behind.
  std::signal(SIGPIPE, SIG_IGN);
  tabula::platform::StopSignals signals(TemporaryFileNames(*base),
                                       "FPI: interrotto, chiavi non ricostruite\n");
  tabula::platform::ProgressLine progress(
      [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
      },
      ::isatty(STDOUT_FILENO) != 0);
  RebuildOptions options;
  options.cancelled = [&signals] { return signals.Received() != 0; };
  if (!command->no_wait) {
    options.keep_waiting = [&signals, base](int waited_ms) {
      if (waited_ms == 0) {
        std::fprintf(stderr,
                     "FPI: un altro programma sta scrivendo la cartella di %s.TXT: attendo che "
                     "finisca\n",
                     base->c_str());
      }
      return signals.Received() == 0;
    };
  }
  options.begin_commit = [&signals] { signals.HoldBack(); };
  options.end_commit = [&signals] { signals.Release(); };

  RebuildResult result =
      RebuildKeyFiles(tabula::platform::PosixFileSystem(), *base, &progress, options);
  progress.Finish();
  switch (result.outcome) {
    case RebuildResult::Outcome::kDone: {
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (result.name_key_length < tabula::archive::kFullNameKeyLength) {
        std::printf("FPI: nomi ordinati sui primi %d caratteri (elenco molto lungo)\n",
                    result.name_key_length);
      }
      std::printf("%s\n", SummaryLine(*base, result, seconds).c_str());
      return 0;
    }
    case RebuildResult::Outcome::kFailed:
      std::fprintf(stderr, "%s\n", result.message.c_str());
      return 1;
    case RebuildResult::Outcome::kCancelled:
      std::fprintf(stderr, "FPI: interrotto, chiavi non ricostruite\n");
      signals.EndBySignal();
  }
  return 1;
}
