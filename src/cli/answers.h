// Answers for scripts: `tabula find`, `tabula id`, `tabula card` and
// `tabula top` read the archive of the current folder (or of --dir) and
// print on standard output, in UTF-8, what the consultation and the ranking
// screens show for the same question, without starting the full-screen
// program. They walk the key file through the screens' own rules
// (consult/match_walk.h and rankings/ranking_walk.h); only the printing is
// theirs. `tabula history` and `tabula top gainers` read the folder's
// rating history (archive/history.h), and the archive only for names.
//
// Exit statuses: 0 something was printed, 1 nothing matched (an ID the
// history does not hold, a month it does not hold: one line says so), 2 a
// usage error (the usage goes to standard error), 3 the archive or the
// history is missing, damaged or does not match its index (one line naming
// the file).
#pragma once

#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/output_terminal.h"

namespace tabula::cli {

enum ExitStatus : int {
  kPrinted = 0,
  kNothingMatched = 1,
  kUsageError = platform::kUsageExitStatus,
  kArchiveUnusable = 3,
};

// Whether a command line (the arguments after the program's name) asks for
// an answer: its first word that is neither an option nor an option's value
// is "find", "id", "card", "top" or "history".
bool NamesAnAnswer(const std::vector<std::string>& args);

struct Devices {
  platform::FileSystem& files;  // --dir is taken inside these
  // The same files, for the answers that read a few small pieces of them
  // (a lookup by ID or surname, the first lines of a ranking).
  platform::FileSystem& lookup_files;
  const platform::Clock& clock;
  platform::WritableFile& out;
  platform::WritableFile& err;
  // The width of the history's chart, and its characters.
  platform::OutputTerminal terminal;
};

// Runs the answer the arguments ask for and gives its exit status.
int RunAnswer(const std::vector<std::string>& args, const Devices& devices);

// The usage lines of the answers, each ended with a line end.
std::string AnswersUsage();

}  // namespace tabula::cli
