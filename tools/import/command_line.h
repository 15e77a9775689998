// tabula-import's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/month.h"

#include "import/importer.h"

namespace tabula::import {

struct ImportCommand {
  enum class Kind { kImport, kHelp, kVersion };
  Kind kind = Kind::kImport;
  std::string list;
  std::string folder = ".";
  RatingKind rating = kStandard;
  bool rated_only = false;
  // --download [--url URL] [--force]: the list fetched from URL (by default
  // the official one) rather than read from LIST.
  bool download = false;
  std::string url;
  // --force: take a list that looks cut short or much smaller than the
  // archive; with --download, also fetch it when the server says unchanged.
  bool force = false;
  // --no-wait: end at once when another program is writing FOLDER.
  bool no_wait = false;
  bool rating_given = false;
  // --month YYYY-MM: the month of a combined list; with --download, the
  // first past month whose single lists are fetched into the history, up
  // to --to YYYY-MM (default: that month alone), from --base-url URL.
  std::optional<platform::MonthNumber> month;
  std::optional<platform::MonthNumber> to;
  std::string base_url;
  // --history FOLDER LIST...: the lists go into the history only.
  bool history = false;
  std::vector<std::string> lists;
};

// [--rating standard|rapid|blitz] [--rated-only] [--force] [--month M] LIST
// [FOLDER], or --download [--url URL] [--force] with those options and
// [FOLDER], or --download --month M [--to M] [--base-url URL] [FOLDER], or
// --history FOLDER LIST..., the options anywhere; or --help; or --version.
// Nothing for anything else.
std::optional<ImportCommand> ParseImportCommand(int argc, const char* const* argv);

std::string ImportUsageLine();
std::string ImportHelpText();

}  // namespace tabula::import
