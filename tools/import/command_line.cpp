/*
 * Turns tabula-import's arguments into an ImportCommand, or into nothing when they are refused.
 * ParseImportCommand first lets platform::ReadArguments check them against the table of known
 * options, then reads flags and values, then takes the words left over as paths. Last, the flags
 * choose among four forms: --history, --download with --month for past months, --download, and a
 * plain import of a LIST. Defaults for URLs and the last month are filled in only for the form
 * that uses them. ImportUsageLine and ImportHelpText give the translated usage and help texts.
 */
#include "import/command_line.h"

#include <string_view>
#include <vector>

#include "import/download.h"
#include "platform/arguments.h"
#include "platform/translation.h"

namespace tabula::import {

std::optional<ImportCommand> ParseImportCommand(int argc, const char* const* argv) {
  // Options marked true take a value. The tests expect both "--rating rapid" and "--rating=rapid"
  // to work, and expect a value on a flag, a repeated option or an unknown option to be refused.
  static constexpr platform::KnownOption kOptions[] = {
      {"--rating", true}, {"--url", true}, {"--rated-only"}, {"--no-wait"},
      {"--download"},     {"--force"},     {"--help"},       {"--version"},
      {"--month", true},  {"--to", true},  {"--base-url", true}, {"--history"}};
  // argv[0], the program's own name, is left out.
  const std::vector<std::string> args(argv + 1, argv + argc);
  platform::ArgumentProblem problem;
  std::optional<platform::Arguments> read = platform::ReadArguments(args, kOptions, &problem);
  if (!read) return std::nullopt;
  ImportCommand command;
  if (read->Alone("--help") || read->Alone("--version")) {
    command.kind = read->Has("--help") ? ImportCommand::Kind::kHelp : ImportCommand::Kind::kVersion;
    return command;
  }
  // Help or version together with anything else is refused, for example "--help list.txt" or
  // "--help --version".
  if (read->Has("--help") || read->Has("--version")) return std::nullopt;
  command.rated_only = read->Has("--rated-only");
  command.no_wait = read->Has("--no-wait");
  command.download = read->Has("--download");
  command.force = read->Has("--force");
  if (std::optional<std::string> url = read->Value("--url")) {
    // An empty URL is refused rather than taken as none, since an empty url means "not given" in
    // the checks below.
    if (url->empty()) return std::nullopt;
    command.url = *url;
  }
  command.history = read->Has("--history");
  // Both month options parse the same way. A month that ParseMonth rejects, such as 2025-13,
  // refuses the whole line.
  for (const char* option : {"--month", "--to"}) {
    if (std::optional<std::string> text = read->Value(option)) {
      std::optional<platform::MonthNumber> month = platform::ParseMonth(*text);
      if (!month) return std::nullopt;
      (std::string_view(option) == "--month" ? command.month : command.to) = month;
    }
  }
  if (std::optional<std::string> base = read->Value("--base-url")) {
    if (base->empty()) return std::nullopt;
    command.base_url = *base;
  }
  if (std::optional<std::string> rating = read->Value("--rating")) {
    // Recorded apart from rating, so an explicit "--rating standard" can be told from the default.
    command.rating_given = true;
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
    // A word such as "-x" is an option nobody knows and is refused. "-" alone stays a path, and
    // the tests take it as the list.
    if (word.starts_with("-") && word != "-") return std::nullopt;
    paths.push_back(word);
  }
  // --download together with --month fetches past months into the history instead of the current
  // list.
  const bool past_months = command.download && command.month.has_value();
  // --to and --base-url belong to past months only, past months take no --url, --history cannot
  // download, and --to may not come before --month. The last test dereferences month only when
  // past_months holds, which needs month to be set.
  if ((command.to && !past_months) || (!command.base_url.empty() && !past_months) ||
      (past_months && !command.url.empty()) || (command.history && command.download) ||
      (command.to && *command.to < *command.month)) {
    return std::nullopt;
  }
  if (command.history) {
    // The history form needs FOLDER and at least one LIST, each non-empty, and no --url.
    if (paths.size() < 2 || !command.url.empty()) return std::nullopt;
    for (const std::string& path : paths) {
      if (path.empty()) return std::nullopt;
    }
    command.folder = paths[0];
    command.lists.assign(paths.begin() + 1, paths.end());
    return command;
  }
  if (past_months) {
    if (paths.size() > 1 || (paths.size() == 1 && paths[0].empty())) return std::nullopt;
    // Without --to only the one month is fetched: --month 2025-08 gives 2025-08 to 2025-08.
    if (!command.to) command.to = command.month;
    if (command.base_url.empty()) command.base_url = kPastListsUrl;
    if (paths.size() == 1) command.folder = paths[0];
    return command;
  }
  if (command.download) {
    if (paths.size() > 1 || (paths.size() == 1 && paths[0].empty())) return std::nullopt;
    // A plain --download with no --url fetches from kOfficialListUrl.
    if (command.url.empty()) command.url = kOfficialListUrl;
    if (paths.size() == 1) command.folder = paths[0];
    return command;
  }
  // A URL without --download is refused.
  if (!command.url.empty()) return std::nullopt;
  // A plain import takes LIST and an optional FOLDER; without FOLDER, folder keeps its default
  // ".".
  if (paths.empty() || paths.size() > 2 || paths[0].empty()) return std::nullopt;
  command.list = paths[0];
  if (paths.size() == 2) command.folder = paths[1];
  return command;
}

// The usage lines go through Tr as one text, and ImportHelpText starts with them.
std::string ImportUsageLine() {
  return platform::Tr(
      "usage: tabula-import [--rating standard|rapid|blitz] [--rated-only] [--force] [--no-wait] [--month YYYY-MM] LIST "
         "[FOLDER]\n"
         "       tabula-import --download [--url URL] [--force] [--rating ...] [--rated-only] "
         "[--no-wait] [FOLDER]\n"
         "       tabula-import --history [--rating ...] [--month YYYY-MM] FOLDER LIST...\n"
         "       tabula-import --download --month YYYY-MM [--to YYYY-MM] [--base-url URL] "
         "[FOLDER]");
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
         "\n"
         "Every list imported also adds its month to the rating history,\n"
         "FOLDER/TABULA.HIS (shown by `tabula history ID` and `tabula top gainers`);\n"
         "a list of a month older than the newest the history holds goes into the\n"
         "history only, leaving the archive as it is.\n"
         "  --month YYYY-MM the month of a combined list (it does not say it; by\n"
         "                  default the month of the file's date, or of the download);\n"
         "                  a single list's month is its rating column's\n"
         "  --history       add each LIST (zip or text, single or combined) to the\n"
         "                  history of FOLDER only\n"
         "  --download --month YYYY-MM [--to YYYY-MM]\n"
         "                  fetch the standard, rapid and blitz lists of those months\n"
         "                  from the official address of past lists (or --base-url\n"
         "                  URL) into the history, skipping the lists it holds\n"
         "  --help          show this help\n"
         "  --version       show the version\n"
         "\n"
         "Exit status: 0 imported (or, with --download, already this month's); 1\n"
         "failed, nothing replaced; 2 bad command line.\n");
}

}  // namespace tabula::import
