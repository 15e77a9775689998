// tabula-import LIST [FOLDER]: makes FOLDER an archive for tabula from an
// official rating list; tabula-import --download [FOLDER] fetches the list
// first. Progress and the summary go to standard output (the download's
// progress to standard error), a failure to standard error as one line.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/progress_line.h"
#include "platform/stop_signals.h"
#include "import/command_line.h"
#include "import/download_import.h"
#include "import/importer.h"
#include "import/summary.h"
#include "platform/arguments.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/translation.h"

#ifndef TABULA_VERSION
// Builds made without TABULA_VERSION report version "0".
#define TABULA_VERSION "0"
#endif

int main(int argc, char** argv) {
  using namespace tabula::import;
  using tabula::platform::Format;
  using tabula::platform::Tr;
  // Runs before any Tr call below, so every later message is translated.
  tabula::platform::StartTranslation();
  tabula::platform::ReturnLargeBuffersWhenFreed();
  // No command means the arguments did not parse: the usage line goes to standard error with the
  // platform's usage status.
  auto command = ParseImportCommand(argc, argv);
  if (!command) {
    std::fprintf(stderr, "%s\n", ImportUsageLine().c_str());
    return tabula::platform::kUsageExitStatus;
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
  // With SIGPIPE ignored, writing to a closed pipe fails as an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string stopped =
      std::string("tabula-import: ") + Tr("stopped, nothing replaced") + "\n";
  // The cancelled check, the wait check and the commit bracket below all consult or drive this one
  // object.
  tabula::platform::StopSignals signals(ImportTemporaryFileNames(command->folder), stopped);
  // Each update goes to standard output and is flushed at once. The flag tells the line whether
  // standard output is a terminal.
  tabula::platform::ProgressLine progress(
      [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
      },
      ::isatty(STDOUT_FILENO) != 0, "tabula-import: ");
  ImportOptions options;
  options.rating = command->rating;
  options.rating_given = command->rating_given;
  options.month = command->month;
  options.rated_only = command->rated_only;
  options.force = command->force;
  options.cancelled = [&signals] { return signals.Received() != 0; };
  if (!command->no_wait) {
    // Called while another writer holds the folder. The message is printed once, on the first call
    // (waited_ms 0), and waiting goes on until a stop signal arrives. With no_wait the callback
    // stays empty.
    options.keep_waiting = [&signals, &command](int waited_ms) {
      if (waited_ms == 0) {
        std::fprintf(stderr, "tabula-import: %s\n",
                     Format(Tr("%s: another program (an import or FPI) is writing this folder; "
                               "waiting for it to finish"),
                            {command->folder})
                         .c_str());
      }
      return signals.Received() == 0;
    };
  }
  // HoldBack and Release bracket the commit.
  options.begin_commit = [&signals] { signals.HoldBack(); };
  options.end_commit = [&signals] { signals.Release(); };

  // Ends any progress line before printing, so a summary line never lands on top of it.
  auto say = [&progress](const std::string& line) {
    progress.Finish();
    std::printf("%s\n", line.c_str());
  };
  // Each list goes into the history alone. The first failure or stop ends the run with 1, and the
  // lists after it are not imported.
  if (command->history) {
    // Each list into the history alone, in the order given.
    options.history_only = true;
    for (const std::string& list : command->lists) {
      ImportResult result = ImportList(tabula::platform::PosixFileSystem(), list, command->folder,
                                       &progress, options);
      progress.Finish();
      if (result.outcome == ImportResult::Outcome::kCancelled) {
        std::fputs(stopped.c_str(), stderr);
        signals.EndBySignal();
        return 1;
      }
      if (result.outcome != ImportResult::Outcome::kDone) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
        return 1;
      }
      say(list + ": " + HistoryLine(result, command->folder));
    }
    return 0;
  }
  ImportResult result;
  std::string list_name = command->list;
  // A month with --download fetches the past lists from that month to `to` and adds them to the
  // history, reporting counts instead of a summary.
  if (command->download && command->month) {
    DownloadRequest request;
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    request.finished = [terminal] {
      // A carriage return and the ANSI erase-to-end-of-line sequence clear the progress text from
      // the terminal.
      if (terminal) std::fprintf(stderr, "\r\x1b[K");
    };
    request.progress = [terminal](std::uint64_t got, std::uint64_t total) {
      if (terminal) std::fprintf(stderr, "\r%s", ProgressText(got, total).c_str());
    };
    PastListsResult past = DownloadPastLists(tabula::platform::PosixFileSystem(), request,
                                             command->base_url, *command->month, *command->to,
                                             command->folder, &progress, options, say);
    progress.Finish();
    switch (past.outcome) {
      case PastListsResult::Outcome::kDone:
        std::printf("tabula-import: %s\n",
                    Format(Tr("%s lists added to the history, %s held already, %s not on the server"),
                           {std::to_string(past.added), std::to_string(past.held),
                            std::to_string(past.missing)})
                        .c_str());
        return 0;
      case PastListsResult::Outcome::kFailed:
        std::fprintf(stderr, "%s\n", past.message.c_str());
        return 1;
      case PastListsResult::Outcome::kCancelled:
        std::fputs(stopped.c_str(), stderr);
        signals.EndBySignal();
        return 1;
    }
    // Reached only for an outcome outside the three handled above.
    return 1;
  }
  if (command->download) {
    // The month of a list fetched now is this month's.
    if (!options.month) {
      options.month = tabula::platform::SystemClock().Month();
      options.month_is_date = true;
    }
    DownloadRequest request;
    request.url = command->url;
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    bool shown = false;
    request.finished = [&shown, terminal] {
      if (terminal && shown) std::fprintf(stderr, "\n");
    };
    request.progress = [&shown, terminal, last = std::string()](std::uint64_t got,
                                                                 std::uint64_t total) mutable {
      shown = true;
      // On a terminal one line that keeps changing; elsewhere a line per
      // tenth of the list (or per megabyte when its size is not known).
      std::string text = ProgressText(got, total);
      // For example, a 50 MB list at 12 MB gives step "2", so the next line off a terminal appears
      // at 15 MB, when the step becomes "3". With no size known, the step is the whole megabytes
      // received.
      const std::string step =
          total > 0 ? std::to_string(got * 10 / total) : std::to_string(got >> 20);
      if (terminal) {
        std::fprintf(stderr, "\r%s", text.c_str());
      } else if (step != last) {
        std::fprintf(stderr, "%s\n", text.c_str());
      }
      last = step;
    };
    DownloadImportResult downloaded =
        DownloadAndImport(tabula::platform::PosixFileSystem(), request, command->folder,
                          command->force, &progress, options);
    switch (downloaded.outcome) {
      case DownloadImportResult::Outcome::kAlreadyCurrent:
        progress.Finish();
        std::printf("tabula-import: %s\n",
                    Format(Tr("%s already holds this list (HTTP 304 Not Modified); nothing "
                              "changed"),
                           {command->folder})
                        .c_str());
        return 0;
      case DownloadImportResult::Outcome::kFailed:
        progress.Finish();
        std::fprintf(stderr, "%s\n", downloaded.message.c_str());
        return 1;
      case DownloadImportResult::Outcome::kImported:
      // Both go on to the shared handling below, which reports a stop from result.outcome.
      case DownloadImportResult::Outcome::kCancelled:
        break;
    }
    result = downloaded.import;
    // The summary names the URL the list came from.
    list_name = command->url;
  } else {
    result = ImportList(tabula::platform::PosixFileSystem(), command->list, command->folder,
                        &progress, options);
  }
  progress.Finish();
  switch (result.outcome) {
    case ImportResult::Outcome::kDone: {
      // Counted from before any download, so a fetched list's time includes the download.
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      for (const std::string& line : SummaryLines(result, list_name, command->folder, seconds)) {
        std::printf("%s\n", line.c_str());
      }
      return 0;
    }
    case ImportResult::Outcome::kFailed:
      std::fprintf(stderr, "%s\n", result.message.c_str());
      return 1;
    case ImportResult::Outcome::kCancelled:
      std::fputs(stopped.c_str(), stderr);
      signals.EndBySignal();
  }
  // Reached after a stop, and for any outcome the switch does not return on.
  return 1;
}
