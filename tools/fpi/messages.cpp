/*
 * Turns system error codes and a finished rebuild's counts into the Italian lines FPI prints.
 * ErrorText supplies the error part of the failure lines built in rebuild.cpp, and SummaryLine
 * formats the closing line from a RebuildResult.
 */
#include "fpi/messages.h"

#include <cerrno>
#include <cstdio>

#include "fpi/rebuild.h"

namespace tabula::fpi {

std::string ErrorText(int error) {
  switch (error) {
    case ENOENT: return "file inesistente";
    // EACCES and EPERM share one wording.
    case EACCES:
    case EPERM: return "accesso negato";
    case ENOSPC: return "disco pieno";
    case EDQUOT: return "spazio disco esaurito";
    case EROFS: return "disco protetto in scrittura";
    case EIO: return "errore del disco";
    case EISDIR: return "è una cartella";
    case EFBIG: return "file troppo grande";
    case ENAMETOOLONG: return "nome troppo lungo";
    // Any code not listed falls back to its number, so every error still gets some text.
    default: return "errore " + std::to_string(error);
  }
}

std::string SummaryLine(const std::string& base, const RebuildResult& result, double seconds) {
  char line[160];
  std::snprintf(line, sizeof line, "FPI: %s.TXT: %u giocatori, %llu chiavi, %d %s, %.1f secondi",
                base.c_str(), static_cast<unsigned>(result.players),
                static_cast<unsigned long long>(result.keys), result.levels,
                result.levels == 1 ? "livello" : "livelli", seconds);
  return line;
}

}  // namespace tabula::fpi
