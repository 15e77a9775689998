/*
 * Turns a failure into its stderr line, putting in the program's Italian words only for a
 * player-file read that left no detail of its own.
 */
#include "shell/failure_words.h"

namespace tabula::shell {

std::string FailureLine(const platform::Failure& failure) {
  // Any other failure, with detail or at another location, falls through to Describe() unchanged.
  if (failure.detail().empty() && failure.where() == platform::Location::kPlayerFileRead) {
    const std::string record = std::to_string(failure.record());
    if (failure.code() == platform::code::kBadRecordNumber) {
      return failure.WithDetail("numero di record " + record + " non valido").Describe();
    }
    // The record number is named and the user is pointed to the main menu's $ key, which rebuilds
    // the index.
    if (failure.code() == platform::code::kPastEndOfFile) {
      return failure
          .WithDetail("il record " + record + " manca: l'indice non corrisponde a " +
                      failure.file() + "; il tasto $ del menu principale lo ricostruisce")
          .Describe();
    }
  }
  return failure.Describe();
}

}  // namespace tabula::shell
