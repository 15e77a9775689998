// The one-line field editor: reads a short text inside a field of fixed
// width that starts at the cursor, shown as the text followed by underscores.
// Characters are added and removed at the end only.
#pragma once

#include <string>

#include "console/console.h"

namespace tabula::console {

class FieldEditor {
 public:
  // Raised by Escape; the editor never lowers it, the caller does.
  bool EscapeFlag = false;
  // After Enter: the length of the text before its first blank, or of the
  // whole text when it holds none. After Escape: the width.
  int FirstWordLength = 0;

  // Edits `text` in a field of `width` characters at the cursor; returns on
  // Enter (or code 141) or Escape, which empties the text.
  void Edit(Console& console, int width, std::string& text);
};

}  // namespace tabula::console
