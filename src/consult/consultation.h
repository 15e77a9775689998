// The consultation: the search screen, which asks for the first letters of a
// surname (with an optional hint of the given name) and a federation, and
// hands each search to the result list (result_list.h).
#pragma once

#include <string>
#include <string_view>

#include "shell/screen_loop.h"

namespace tabula::consult {

// One search, built from the two fields of the search screen.
struct SearchRequest {
  // The surname as typed (1 to 8 characters), in capitalised form: the key
  // text for the name key and the prefix a player's name must start with.
  std::string SearchKey;
  // Up to two characters typed after the first blank of the surname field;
  // they must occur in the name after the surname prefix.
  std::string NameHint;
  // Up to three characters, exactly as typed: the start of the federation.
  std::string NationFilter;
};

inline constexpr int kSurnameWidth = 8;
inline constexpr int kNationWidth = 3;
inline constexpr std::string_view kSearchTitle =
    "CONSULTAZIONE ARCHIVIO ELO  FIDE  (ESC per uscire)";
inline constexpr std::string_view kSearchAdvice =
    "Si tenga presente che meno lettere si scrivono, piu' nomi si vedono.";
inline constexpr std::string_view kNationAdvice =
    "La sigla della nazione e' opzionale, e MAIUSCOLA.";
inline constexpr std::string_view kSurnamePrompt = "Cognome :     ";
inline constexpr std::string_view kNationPrompt = "NAZIONE: ";

// First character: "a" to "z" become capitals; every following character:
// "A" to "Z" become lower case. Everything else, codes above 127 included,
// stays as it is, and the length never changes. "rOSSI" gives "Rossi".
std::string normaliseSurname(std::string_view surname);

// The request for what the two fields gave: an empty surname field searches
// for "A"; the surname ends at the first blank, the name hint is the (at most
// two) characters after it.
SearchRequest MakeSearchRequest(std::string_view surname_field, std::string_view nation_field);

// Runs searches until Escape ends one of the fields; gives the main menu.
shell::NextScreen runConsultation(shell::Context& context);

}  // namespace tabula::consult
