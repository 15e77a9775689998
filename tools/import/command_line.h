// tabula-import's command line.
#pragma once

#include <optional>
#include <string>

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
};

// [--rating standard|rapid|blitz] [--rated-only] [--force] LIST [FOLDER], or
// --download [--url URL] [--force] with those options and [FOLDER], the
// options anywhere; or --help; or --version. Nothing for anything else.
std::optional<ImportCommand> ParseImportCommand(int argc, const char* const* argv);

std::string ImportUsageLine();
std::string ImportHelpText();

}  // namespace tabula::import
