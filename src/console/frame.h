// The framed layout of the main menu, and the two screens of a key rebuild.
#pragma once

#include <string_view>

#include "console/console.h"

namespace tabula::console {

// The author credit (32 characters) that every frame shows at row 25.
inline constexpr const char* kAuthorCredit = "Consultazione delle liste FIDE  ";

// Double-line outer box (rows 1-23), single-line inner box (rows 5-22), the
// title in reverse on row 2, the status text in reverse on row 25 from
// column 2 after one blank, and the author credit at row 25, column 47.
// The cursor is left hidden.
void ScreenFrame(Console& console, std::string_view status_text, std::string_view title_text,
                 int title_column);

// Clears the screen and writes "Aspetta. " at row 12, column 35, ending the line.
void WaitScreen(Console& console);

// Writes "batti un tasto" from column 15 of the cursor's row, then waits for
// any key and drops it.
void KeyWaitPrompt(Console& console);

}  // namespace tabula::console
