#include "fpi/command_line.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/arguments.h"

#ifndef TABULA_VERSION
#define TABULA_VERSION "0"
#endif

namespace tabula::fpi {
namespace {

bool IsBaseNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::optional<Command> ParseCommandLine(int argc, const char* const* argv) {
  static constexpr platform::OptionSpec kOptions[] = {{"--no-wait"}, {"--help"}, {"--version"}};
  const std::vector<std::string> args(argv + 1, argv + argc);
  platform::ArgumentProblem problem;
  std::optional<platform::Arguments> read = platform::ReadArguments(args, kOptions, &problem);
  if (!read) return std::nullopt;
  if (read->Alone("--help")) return Command{Command::Kind::kHelp, "", false};
  if (read->Alone("--version")) return Command{Command::Kind::kVersion, "", false};
  if (read->Has("--help") || read->Has("--version") || read->words.size() != 1) return std::nullopt;
  const bool no_wait = read->Has("--no-wait");
  std::string_view text = read->words[0];
  constexpr std::string_view kPrefix = "0,1,";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  std::string_view base = text.substr(kPrefix.size());
  if (base.empty() || base.size() > 8) return std::nullopt;
  if (!std::all_of(base.begin(), base.end(), IsBaseNameCharacter)) return std::nullopt;
  return Command{Command::Kind::kRebuild, std::string(base), no_wait};
}

std::string UsageLine() {
  return "uso: FPI [--no-wait] 0,1,NOME  (da NOME.TXT: NOME.KEY, NOME.MAP, NOME.IDX)";
}

std::string HelpText() {
  return UsageLine() +
         "\n"
         "\n"
         "Ricostruisce l'indice dell'elenco dei giocatori della cartella corrente.\n"
         "  0      numero del file: sempre 0\n"
         "  1      insieme di chiavi: sempre 1 (chiave 1 il nome, chiave 2 l'Elo)\n"
         "  NOME   nome dei tre file senza estensione, da 1 a 8 lettere, cifre, _ o -:\n"
         "         NOME.TXT  l'elenco dei giocatori, record di 66 byte (letto)\n"
         "         NOME.KEY  i nodi dell'indice (riscritto)\n"
         "         NOME.MAP  l'intestazione dell'indice (riscritto)\n"
         "         NOME.IDX  l'indice dei codici FIDE (riscritto)\n"
         "         NOME.SET  l'elenco dei file dell'archivio, con la loro impronta\n"
         "                   (riscritto)\n"
         "\n"
         "Chi scrive la cartella (FPI, tabula-import) la tiene per se' finche' lavora:\n"
         "un secondo che parte nel frattempo aspetta che finisca, e lo dice.\n"
         "\n"
         "Esempio: FPI 0,1,TABULA   (il tasto $ del programma fa lo stesso)\n"
         "Esito: 0 indice ricostruito; 1 errore, indice invariato; 2 comando non valido.\n"
         "\n"
         "  --no-wait   se un altro programma sta scrivendo la cartella, termina\n"
         "              subito (esito 1) invece di aspettare\n"
         "  --help      mostra questo aiuto\n"
         "  --version   mostra la versione\n";
}

std::string VersionLine() { return "FPI (tabula) " TABULA_VERSION; }

}  // namespace tabula::fpi
