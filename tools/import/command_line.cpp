#include "import/command_line.h"

#include <string_view>
#include <vector>

#include "import/download.h"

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
    } else if (arg == "--no-wait") {
      command.no_wait = true;
    } else if (arg == "--download") {
      command.download = true;
    } else if (arg == "--force") {
      command.force = true;
    } else if (arg == "--url" || arg.starts_with("--url=")) {
      if (arg == "--url") {
        if (++i == argc) return std::nullopt;
        command.url = argv[i];
      } else {
        command.url = arg.substr(6);
      }
      if (command.url.empty()) return std::nullopt;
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
  if (command.download) {
    if (paths.size() > 1 || (paths.size() == 1 && paths[0].empty())) return std::nullopt;
    if (command.url.empty()) command.url = kOfficialListUrl;
    if (paths.size() == 1) command.folder = paths[0];
    return command;
  }
  if (!command.url.empty()) return std::nullopt;
  if (paths.empty() || paths.size() > 2 || paths[0].empty()) return std::nullopt;
  command.list = paths[0];
  if (paths.size() == 2) command.folder = paths[1];
  return command;
}

std::string ImportUsageLine() {
  return "usage: tabula-import [--rating standard|rapid|blitz] [--rated-only] [--force] [--no-wait] LIST "
         "[FOLDER]\n"
         "       tabula-import --download [--url URL] [--force] [--rating ...] [--rated-only] "
         "[--no-wait] [FOLDER]";
}

std::string ImportHelpText() {
  return ImportUsageLine() +
         "\n"
         "\n"
         "Makes FOLDER (default: the current folder) an archive for tabula from an\n"
         "official FIDE rating list: LIST is the .zip as downloaded, or the .txt in it.\n"
         "Writes FOLDER/TABULA.TXT sorted by name with its index (TABULA.KEY,\n"
         "TABULA.MAP, TABULA.IDX) and the list of the set (TABULA.SET); the old archive\n"
         "stays as it was until the new one is complete.\n"
         "\n"
         "  --rating KIND   the rating the archive shows: standard (default), rapid\n"
         "                  or blitz (combined list only)\n"
         "  --rated-only    leave out the players without that rating\n"
         "  --download      fetch the list from the official address (or --url URL)\n"
         "                  into FOLDER and import it; the ETag and Last-Modified of\n"
         "                  the list imported are kept in FOLDER/TABULA.WEB, and a\n"
         "                  list already imported is not fetched again\n"
         "  --force         import a list that looks cut short (its last line without\n"
         "                  a line end, or shorter than the others) or that has fewer\n"
         "                  than half the players of the archive it replaces; with\n"
         "                  --download, also fetch the list even when the server\n"
         "                  says it is unchanged\n"
         "  --no-wait       end at once (exit status 1) when another import or FPI is\n"
         "                  writing FOLDER; without it, wait for it to finish\n"
         "  --help          show this help\n"
         "  --version       show the version\n"
         "\n"
         "Exit status: 0 imported (or, with --download, already this month's); 1\n"
         "failed, nothing replaced; 2 bad command line.\n";
}

}  // namespace tabula::import
