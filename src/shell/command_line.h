// The program's command line. Without arguments the program starts its
// screens; every argument it knows is answered on the standard streams
// instead, and any other is refused. New arguments are added to the table
// in command_line.cpp.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace tabula::shell {

// The usage lines of the answers for scripts (find, id, top), each ended
// with a line end: part of --help, and what a usage error of an answer shows.
inline constexpr std::string_view kAnswersUsage =
    "  tabula [--dir CARTELLA] find COGNOME [--fed NAZ] [--csv [--full]]\n"
    "  tabula [--dir CARTELLA] id CODICE_FIDE [--csv [--full]]\n"
    "  tabula [--dir CARTELLA] card CODICE_FIDE [--csv]\n"
    "  tabula [--dir CARTELLA] top assoluta|femminile|under20|under16\n"
    "         [--rating standard|rapid|blitz] [--fed NAZ | --all] [--count N]\n"
    "         [--csv [--full]]\n";

// Answers the arguments that follow the program's name. Gives nothing when
// there are none and the screens are to start; otherwise writes the answer
// on `out` (or one line on `err` for an argument it does not know) and gives
// the exit status: 0 after an answer, 2 for a wrong argument.
std::optional<int> AnswerCommandLine(std::span<const std::string_view> arguments,
                                     std::ostream& out, std::ostream& err);

}  // namespace tabula::shell
