/*
 * Answers the arguments that follow the program's name. With none it gives nothing, so the caller
 * starts the screens. A lone --help or --version goes to `out` with status 0; anything else gets
 * one line on `err` naming the first argument that does not fit, and the usage status. The help
 * text is built from translated pieces around AnswersUsage, so the script usage reads the same
 * here and where it is shown alone.
 */
#include "shell/command_line.h"

#include <string>

#include "platform/arguments.h"
#include "platform/translation.h"

namespace tabula::shell {
namespace {

constexpr int kAnswered = 0;
// This is the platform's usage status, which the header documents as 2.
constexpr int kWrongArgument = platform::kUsageExitStatus;

using platform::Tr;

// Built on each call through Tr. FindAnswer returns a view into this string, so the string must
// outlive the answer.
std::string UsageText() {
  return std::string(Tr("Usage: tabula [--help | --version]\n")) + AnswersUsage() +
         Tr("\n"
            "Without arguments opens, in a terminal of at least 80 columns and 25 rows, the\n"
            "consultation of the FIDE Elo rating list of the current folder: TABULA.TXT with\n"
            "its index TABULA.KEY, TABULA.MAP and TABULA.IDX, the list of its files\n"
            "TABULA.SET and, from an import, the whole official record TABULA.REC. From the\n"
            "main menu: C consults the archive (S on a list shows a player's card, and G on\n"
            "the card the chart of his standard rating when the folder has a rating history\n"
            "TABULA.HIS), L reads the rankings (also written to ASS.TXT, FEM.TXT, U20.TXT\n"
            "and U16.TXT in the current folder), $ rebuilds the index with FPI, U or Esc\n"
            "quits. Exit status: 0 normal end; 1 after a failure or when the terminal goes\n"
            "away; 2 no usable terminal or a wrong argument; 3 an unexpected failure; ended\n"
            "by SIGINT, SIGTERM or SIGHUP.\n"
            "\n"
            "find, id, card and top answer without opening the screen, in UTF-8 on\n"
            "standard output: the players the consultation shows for that surname (and\n"
            "federation), the player with that FIDE ID or his card, the ranking of one\n"
            "federation (ITA unless given) or of all (--all) by the standard rating or\n"
            "another (--rating), its first N lines (--count). --csv writes CSV with a\n"
            "header, --full adds every rating; --dir reads the archive of another folder\n"
            "(answers only). Options may follow the command, a value also after '='.\n"
            "Exit status: 0 answer given, 1 no player, 2 wrong usage, 3 archive missing,\n"
            "damaged or not matching its index.\n"
            "\n"
            "history and top gainers read the rating history TABULA.HIS: a player's months\n"
            "from the first he was listed, with his three ratings and a chart of one\n"
            "(--rating; standard unless given) as wide as the terminal, --svg FILE writing\n"
            "it as an SVG picture too; the largest changes of a rating between the last\n"
            "two months of the history that hold it, or from the month --since to the last\n"
            "(the first 20 unless --count).\n"
            "Names come from the archive when it has the player. Exit status as above; 1\n"
            "also for an ID or a month that the history does not hold, 3 for a history\n"
            "missing or damaged.\n"
            "\n"
            "  --help     show this help\n"
            "  --version  show the version\n");
}

constexpr std::string_view kVersion = "tabula Rel. 2002\n";

struct Answer {
  std::string_view argument;
  std::string_view text;
};

// The table is built on each call to hold the caller's help text. The Answer it returns points
// into `usage` or into kVersion.
std::optional<Answer> FindAnswer(std::string_view argument, const std::string& usage) {
  const Answer answers[] = {
      {"--help", usage},
      {"--version", kVersion},
  };
  for (const Answer& answer : answers) {
    if (argument == answer.argument) return answer;
  }
  return std::nullopt;
}

// The argument as it can stand in one line: control codes become "?".
std::string Printable(std::string_view argument) {
  std::string text(argument);
  for (char& c : text) {
    // The cast keeps bytes above 127, such as those of UTF-8 characters, from reading as negative.
    // Only codes 0 to 31 and 127 become "?".
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return text;
}

}  // namespace

std::string AnswersUsage() {
  return Tr("  tabula [--dir FOLDER] find SURNAME [--fed FED] [--csv [--full]]\n"
            "  tabula [--dir FOLDER] id FIDE_ID [--csv [--full]]\n"
            "  tabula [--dir FOLDER] card FIDE_ID [--csv]\n"
            "  tabula [--dir FOLDER] top assoluta|femminile|under20|under16\n"
            "         [--rating standard|rapid|blitz] [--fed FED | --all] [--count N]\n"
            "         [--csv [--full]]\n"
            "  tabula [--dir FOLDER] top gainers [--rating standard|rapid|blitz]\n"
            "         [--fed FED | --all] [--since YYYY-MM] [--count N] [--csv]\n"
            "  tabula [--dir FOLDER] history FIDE_ID [--rating standard|rapid|blitz] [--csv]\n"
            "         [--svg FILE]\n");
}

std::optional<int> AnswerCommandLine(std::span<const std::string_view> arguments,
                                     std::ostream& out, std::ostream& err) {
  if (arguments.empty()) return std::nullopt;
  const std::string usage = UsageText();
  const std::optional<Answer> answer = FindAnswer(arguments[0], usage);
  // A known argument is answered only when it stands alone. "--help --version" answers nothing and
  // reports "--version" as the wrong argument.
  if (answer && arguments.size() == 1) {
    out << answer->text << std::flush;
    return kAnswered;
  }
  // The first argument that cannot stand where it is.
  std::string_view wrong = answer ? arguments[1] : arguments[0];
  err << "tabula: "
      << platform::Format(Tr("invalid argument \"%s\" (tabula --help for the usage)"),
                          {Printable(wrong)})
      << std::endl;
  return kWrongArgument;
}

}  // namespace tabula::shell
