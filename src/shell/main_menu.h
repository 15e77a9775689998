// The main menu, the key rebuild it starts, and the end of the program.
#pragma once

#include <string_view>

#include "shell/rebuild_command.h"
#include "shell/screen_loop.h"

namespace tabula::shell {

inline constexpr const char* kMainTitle = " PROGRAMMA PER CONSULTARE ARCHIVIO ELO  FIDE  ";
inline constexpr std::string_view kIndexMismatchText =
    "Attenzione: l'indice non corrisponde a TABULA.TXT: premere $ per ricostruirlo";
inline constexpr std::string_view kInterruptedCommitText =
    "Attenzione: aggiornamento interrotto, non completabile in questa cartella";
inline constexpr std::string_view kEmptyArchiveText =
    "Archivio vuoto: copiare TABULA.TXT in questa cartella e premere $";

// Draws the framed menu with the archive's player count, and on row 3 a
// warning when the player file does not match its index or the folder holds
// no archive at all; then reads keys until one leads somewhere.
NextScreen MainMenu(Context& context);

// Runs the rebuild utility, shows what it writes, and comes back to the menu.
NextScreen RebuildKeys(Context& context);

// Closes the key file and the player file and clears the screen.
void EndProgram(Context& context);

}  // namespace tabula::shell
