#include "import/command_line.h"

#include <string_view>
#include <vector>

namespace tabula::import {

std::optional<ImportCommand> ParseImportCommand(int argc, const char* const* argv) {
  ImportCommand command;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (argc == 2 && (arg == "--help" || arg == "--version")) {
      command.kind = arg == "--help" ? ImportCommand::Kind::kHelp : ImportCommand::Kind::kVersion;
      return command;
    }
    if (arg == "--rated-only") {
      command.rated_only = true;
    } else if (arg == "--rating" || arg.starts_with("--rating=")) {
      std::string_view value;
      if (arg == "--rating") {
        if (++i == argc) return std::nullopt;
        value = argv[i];
      } else {
        value = arg.substr(9);
      }
      if (value == "standard") {
        command.rating = kStandard;
      } else if (value == "rapid") {
        command.rating = kRapid;
      } else if (value == "blitz") {
        command.rating = kBlitz;
      } else {
        return std::nullopt;
      }
    } else if (arg.starts_with("-") && arg != "-") {
      return std::nullopt;
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.empty() || paths.size() > 2 || paths[0].empty()) return std::nullopt;
  command.list = paths[0];
  if (paths.size() == 2) command.folder = paths[1];
  return command;
}

std::string ImportUsageLine() {
  return "usage: tabula-import [--rating standard|rapid|blitz] [--rated-only] LIST [FOLDER]";
}

std::string ImportHelpText() {
  return ImportUsageLine() +
         "\n"
         "\n"
         "Makes FOLDER (default: the current folder) an archive for tabula from an\n"
         "official FIDE rating list: LIST is the .zip as downloaded, or the .txt in it.\n"
         "Writes FOLDER/TABULA.TXT sorted by name and rebuilds its index (TABULA.KEY,\n"
         "TABULA.MAP); the old archive stays as it was until the new one is complete.\n"
         "\n"
         "  --rating KIND   the rating the archive shows: standard (default), rapid\n"
         "                  or blitz (combined list only)\n"
         "  --rated-only    leave out the players without that rating\n"
         "  --help          show this help\n"
         "  --version       show the version\n"
         "\n"
         "Exit status: 0 imported; 1 failed, nothing replaced; 2 bad command line.\n";
}

}  // namespace tabula::import
