/*
 * Checks FailureLine against whole expected lines. The two player-file codes get the program's
 * words with the record number put in. A failure that carries its own detail, a system error, or
 * the same code at another location keeps what Describe() gives.
 */
#include "shell/failure_words.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tabula::shell {
namespace {

using platform::Failure;
using platform::Location;
namespace code = platform::code;

TEST(FailureWordsTest, ARecordOfThePlayerFileGetsTheProgramsWords) {
  const struct {
    Failure failure;
    std::string line;
  } cases[] = {
      {Failure::AtRecord(Location::kPlayerFileRead, code::kPastEndOfFile, "TABULA.TXT", 2),
       "tabula: TABULA.TXT: il record 2 manca: l'indice non corrisponde a TABULA.TXT; il tasto $ "
       "del menu principale lo ricostruisce (location 2, code 62)"},
      {Failure::AtRecord(Location::kPlayerFileRead, code::kBadRecordNumber, "TABULA.TXT", 0),
       "tabula: TABULA.TXT: numero di record 0 non valido (location 2, code 63)"},
      // Failures with their own words, or a system error, keep them.
      {Failure(Location::kPlayerFileRead, code::kPastEndOfFile, "TABULA.TXT", 0, "altro"),
       "tabula: TABULA.TXT: altro (location 2, code 62)"},
      {Failure(Location::kPlayerFileRead, code::kPermissionDenied, "TABULA.TXT", EACCES),
       "tabula: TABULA.TXT: Permission denied (location 2, code 70)"},
      {Failure::AtRecord(Location::kRankingFileWrite, code::kPastEndOfFile, "ASS.TXT", 3),
       "tabula: ASS.TXT: error 62 (location 4, code 62)"},
  };
  // Each whole line is compared, so the "tabula:" prefix and the closing location and code are
  // checked too: e.g. location 2, code 62 for missing record 2, and "error 62" at location 4,
  // where no words are put in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FailureLine(c.failure), c.line);
  }
}

}  // namespace
}  // namespace tabula::shell
