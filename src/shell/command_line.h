// The program's command line. Without arguments the program starts its
// screens; every argument it knows is answered on the standard streams
// instead, and any other is refused. New arguments are added to the table
// in command_line.cpp.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace tabula::shell {

// The usage lines of the answers for scripts (find, id, card, top), each
// ended with a line end, in the user's language: part of --help, and what a
// usage error of an answer shows.
std::string AnswersUsage();

// Answers the arguments that follow the program's name, in the user's
// language. Gives nothing when
// there are none and the screens are to start; otherwise writes the answer
// on `out` (or one line on `err` for an argument it does not know) and gives
// the exit status: 0 after an answer, 2 for a wrong argument.
std::optional<int> AnswerCommandLine(std::span<const std::string_view> arguments,
                                     std::ostream& out, std::ostream& err);

}  // namespace tabula::shell
