#include "import/command_line.h"

#include <string_view>
#include <vector>

#include "import/download.h"
#include "platform/arguments.h"
#include "platform/translation.h"

namespace tabula::import {

std::optional<ImportCommand> ParseImportCommand(int argc, const char* const* argv) {
  static constexpr platform::KnownOption kOptions[] = {
      {"--rating", true}, {"--url", true}, {"--rated-only"}, {"--no-wait"},
      {"--download"},     {"--force"},     {"--help"},       {"--version"}};
  const std::vector<std::string> args(argv + 1, argv + argc);
  platform::ArgumentProblem problem;
  std::optional<platform::Arguments> read = platform::ReadArguments(args, kOptions, &problem);
  if (!read) return std::nullopt;
  ImportCommand command;
  if (read->Alone("--help") || read->Alone("--version")) {
    command.kind = read->Has("--help") ? ImportCommand::Kind::kHelp : ImportCommand::Kind::kVersion;
    return command;
  }
  if (read->Has("--help") || read->Has("--version")) return std::nullopt;
  command.rated_only = read->Has("--rated-only");
  command.no_wait = read->Has("--no-wait");
  command.download = read->Has("--download");
  command.force = read->Has("--force");
  if (std::optional<std::string> url = read->Value("--url")) {
    if (url->empty()) return std::nullopt;
    command.url = *url;
  }
  if (std::optional<std::string> rating = read->Value("--rating")) {
    if (*rating == "standard") {
      command.rating = kStandard;
    } else if (*rating == "rapid") {
      command.rating = kRapid;
    } else if (*rating == "blitz") {
      command.rating = kBlitz;
    } else {
      return std::nullopt;
    }
  }
  std::vector<std::string> paths;
  for (const std::string& word : read->words) {
    if (word.starts_with("-") && word != "-") return std::nullopt;
    paths.push_back(word);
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
  return platform::Tr(
      "usage: tabula-import [--rating standard|rapid|blitz] [--rated-only] [--force] [--no-wait] LIST "
         "[FOLDER]\n"
         "       tabula-import --download [--url URL] [--force] [--rating ...] [--rated-only] "
         "[--no-wait] [FOLDER]");
}

std::string ImportHelpText() {
  return ImportUsageLine() +
         platform::Tr(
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
         "failed, nothing replaced; 2 bad command line.\n");
}

}  // namespace tabula::import
