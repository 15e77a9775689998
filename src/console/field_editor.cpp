/*
 * Runs a modal edit loop anchored at the cursor position read on entry. Each key from WaitKey
 * either ends the edit, is ignored, removes the last character and redraws the field, or is
 * appended and echoed. Results come back through text and through the public EscapeFlag and
 * FirstWordLength fields.
 */
#include "console/field_editor.h"

namespace tabula::console {

void FieldEditor::Edit(Console& console, int width, std::string& text) {
  const int row = console.row();
  const int column = console.column();
  const auto size = [&] { return static_cast<int>(text.size()); };
  const auto draw_field = [&] {
    console.MoveTo(row, column);
    console.Write(text);
    if (size() < width) console.Write(std::string(static_cast<std::size_t>(width - size()), '_'));
    // The cursor goes just past the text; for example, 2 characters in a field at column 15 put it
    // at column 17, and it is made visible.
    console.MoveTo(row, column + size(), true);
  };

  draw_field();
  FirstWordLength = width;
  for (;;) {
    std::uint8_t key = console.WaitKey();
    if (key == kEscape) {
      text.clear();
      EscapeFlag = true;
      return;
    }
    if (key == kEnter || key == 141) break;
    if (key == '+' || key == ',' || key == ':' || key == '"') continue;
    if (key == kBackspace) {
      if (text.empty()) continue;
      text.pop_back();
      // draw_field shows the cursor again as its last step.
      console.SetCursorVisible(false);
      draw_field();
      continue;
    }
    // A leading blank is never stored, and once width characters are held, further keys are
    // dropped without an echo.
    if ((key == ' ' && text.empty()) || size() >= width) continue;
    text.push_back(static_cast<char>(key));
    console.Write(std::string(1, static_cast<char>(key)));
  }
  std::size_t blank = text.find(' ');
  // For "ABCDE F" the blank at index 5 gives 5.
  FirstWordLength = static_cast<int>(blank == std::string::npos ? text.size() : blank);
}

}  // namespace tabula::console
