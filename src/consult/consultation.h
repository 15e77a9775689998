// The consultation: the search screen, which asks for the first letters of a
// surname (with an optional hint of the given name) and a federation, and
// hands each search to the result list (result_list.h). The request and the
// fields' widths are the walk's (match_walk.h), shared with the answers.
#pragma once

#include <string>
#include <string_view>

#include "consult/match_walk.h"
#include "shell/screen_loop.h"

namespace tabula::consult {

inline constexpr std::string_view kSearchTitle =
    "CONSULTAZIONE ARCHIVIO ELO  FIDE  (ESC per uscire)";
inline constexpr std::string_view kSearchAdvice =
    "Si tenga presente che meno lettere si scrivono, piu' nomi si vedono.";
inline constexpr std::string_view kNationAdvice =
    "La sigla della nazione e' opzionale, e MAIUSCOLA.";
inline constexpr std::string_view kSurnamePrompt = "Cognome :     ";
inline constexpr std::string_view kNationPrompt = "NAZIONE: ";


// Runs searches until Escape ends one of the fields; gives the main menu,
// or the chart screen when a card opens it. With screen.resume, the result
// list it describes comes first.
shell::NextScreen runConsultation(shell::Context& context);
shell::NextScreen runConsultation(shell::Context& context, const shell::ConsultationScreen& screen);

}  // namespace tabula::consult
