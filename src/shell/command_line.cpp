#include "shell/command_line.h"

#include <string>

#include "platform/arguments.h"

namespace tabula::shell {
namespace {

constexpr int kAnswered = 0;
constexpr int kWrongArgument = platform::kUsageExitStatus;

constexpr std::string_view kUsageFirstLine = "Uso: tabula [--help | --version]\n";
constexpr std::string_view kUsageRest =
    "\n"
    "Senza argomenti apre, in un terminale di almeno 80 colonne e 25 righe, la\n"
    "consultazione della lista Elo FIDE della cartella corrente: TABULA.TXT con il\n"
    "suo indice TABULA.KEY e TABULA.MAP. Dal menu principale: C consulta\n"
    "l'archivio, L legge le classifiche (scritte anche in ASS.TXT, FEM.TXT, U20.TXT\n"
    "e U16.TXT nella cartella corrente), $ ricostruisce l'indice con FPI, U o Esc\n"
    "esce.\n"
    "\n"
    "find, id e top rispondono senza aprire lo schermo, in UTF-8 sull'uscita\n"
    "standard: i giocatori che la consultazione mostra per quel cognome (e nazione),\n"
    "il giocatore con quel codice FIDE, la classifica di una nazione (ITA se non\n"
    "detta) o di tutte (--all), le prime N righe (--count). --csv scrive CSV con\n"
    "intestazione; --dir legge l'archivio di un'altra cartella. Stato d'uscita: 0\n"
    "risposta data, 1 nessun giocatore, 2 uso errato, 3 archivio mancante, guasto\n"
    "o che non corrisponde al suo indice.\n"
    "\n"
    "  --help     mostra questo aiuto\n"
    "  --version  mostra la versione\n";

constexpr std::string_view kVersion = "tabula Rel. 2002\n";

struct Answer {
  std::string_view argument;
  std::string_view text;
};

const Answer* FindAnswer(std::string_view argument) {
  static const std::string usage =
      std::string(kUsageFirstLine) + std::string(kAnswersUsage) + std::string(kUsageRest);
  static const Answer answers[] = {
      {"--help", usage},
      {"--version", kVersion},
  };
  for (const Answer& answer : answers) {
    if (argument == answer.argument) return &answer;
  }
  return nullptr;
}

// The argument as it can stand in one line: control codes become "?".
std::string Printable(std::string_view argument) {
  std::string text(argument);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return text;
}

}  // namespace

std::optional<int> AnswerCommandLine(std::span<const std::string_view> arguments,
                                     std::ostream& out, std::ostream& err) {
  if (arguments.empty()) return std::nullopt;
  const Answer* answer = FindAnswer(arguments[0]);
  if (answer != nullptr && arguments.size() == 1) {
    out << answer->text << std::flush;
    return kAnswered;
  }
  // The first argument that cannot stand where it is.
  std::string_view wrong = answer != nullptr ? arguments[1] : arguments[0];
  err << "tabula: argomento non valido \"" << Printable(wrong) << "\" (tabula --help per l'uso)"
      << std::endl;
  return kWrongArgument;
}

}  // namespace tabula::shell
