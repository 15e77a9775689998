// tabula-import LIST [FOLDER]: makes FOLDER an archive for tabula from an
// official rating list. Progress and the summary go to standard output, a
// failure to standard error as one line.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "fpi/progress_line.h"
#include "fpi/signals.h"
#include "import/command_line.h"
#include "import/importer.h"
#include "import/summary.h"
#include "platform/file.h"

#ifndef TABULA_VERSION
#define TABULA_VERSION "0"
#endif

int main(int argc, char** argv) {
  using namespace tabula::import;
  auto command = ParseImportCommand(argc, argv);
  if (!command) {
    std::fprintf(stderr, "%s\n", ImportUsageLine().c_str());
    return 2;
  }
  if (command->kind == ImportCommand::Kind::kHelp) {
    std::fputs(ImportHelpText().c_str(), stdout);
    return 0;
  }
  if (command->kind == ImportCommand::Kind::kVersion) {
    std::printf("tabula-import (tabula) %s\n", TABULA_VERSION);
    return 0;
  }
  auto start = std::chrono::steady_clock::now();
  std::signal(SIGPIPE, SIG_IGN);
  tabula::fpi::StopSignals signals(TemporaryFileNames(command->folder),
                                   "tabula-import: stopped, nothing replaced\n");
  tabula::fpi::ProgressLine progress(
      [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
      },
      ::isatty(STDOUT_FILENO) != 0, "tabula-import: ");
  ImportOptions options;
  options.rating = command->rating;
  options.rated_only = command->rated_only;
  options.cancelled = [&signals] { return signals.Received() != 0; };
  options.begin_commit = [&signals] { signals.HoldBack(); };
  options.end_commit = [&signals] { signals.Release(); };

  ImportResult result = ImportList(tabula::platform::PosixFileSystem(), command->list,
                                   command->folder, &progress, options);
  progress.Finish();
  switch (result.outcome) {
    case ImportResult::Outcome::kDone: {
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      for (const std::string& line : SummaryLines(result, command->list, command->folder, seconds)) {
        std::printf("%s\n", line.c_str());
      }
      return 0;
    }
    case ImportResult::Outcome::kFailed:
      std::fprintf(stderr, "%s\n", result.message.c_str());
      return 1;
    case ImportResult::Outcome::kCancelled:
      std::fprintf(stderr, "tabula-import: stopped, nothing replaced\n");
      signals.EndBySignal();
  }
  return 1;
}
