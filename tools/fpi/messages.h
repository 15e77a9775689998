// The texts FPI shows: system errors in the users' words and the closing
// summary.
#pragma once

#include <cstdint>
#include <string>

namespace tabula::fpi {

struct RebuildResult;

// The system's error code in the users' words: "disco pieno".
std::string ErrorText(int error);

// The closing line: "FPI: TABULA.TXT: 2000 giocatori, 4000 chiavi, 2 livelli,
// 0.1 secondi".
std::string SummaryLine(const std::string& base, const RebuildResult& result, double seconds);

}  // namespace tabula::fpi
