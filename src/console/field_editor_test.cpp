/*
 * Drives FieldEditor with scripted keys in a field at row 7, column 15. Each case checks the
 * returned text, FirstWordLength, the escape flag, the cells of the field, and where the cursor
 * ends. Each case also checks that the cursor is visible and that every typed key was consumed.
 * The second test shows that Edit only ever raises EscapeFlag.
 */
#include "console/field_editor.h"

#include <gtest/gtest.h>

#include "testing/fakes.h"

namespace tabula::console {
namespace {

struct EditCase {
  const char* name;
  std::string keys;
  int width;
  std::string text;         // given back
  int first_word_length;
  bool escape;
  std::string field;        // what the field's cells show afterwards
  // Always 15 plus the length of the text left in the field, since the cursor ends just past it.
  int cursor_column;        // field starts at column 15
};

TEST(FieldEditorTest, KeySequences) {
  const std::string esc(1, '\x1b');
  // In the escape case, the field still shows "RO" because Escape returns without redrawing, while
  // text is emptied and FirstWordLength keeps the width, 8.
  const EditCase cases[] = {
      {"enter on empty", "\r", 8, "", 0, false, "________", 15},
      {"leading blank ignored", " AB\r", 8, "AB", 2, false, "AB______", 17},
      {"word, blank, letter", "ABCDE F\r", 8, "ABCDE F", 5, false, "ABCDE F_", 22},
      {"one word", "ABCDE\r", 8, "ABCDE", 5, false, "ABCDE___", 20},
      {"full field ignores more", "ABCDEFGHIJ\r", 8, "ABCDEFGH", 8, false, "ABCDEFGH", 23},
      {"backspace on empty", "\b\r", 3, "", 0, false, "___", 15},
      {"backspace empties", "X\b\r", 3, "", 0, false, "___", 15},
      {"backspace then type", "ROX\bS\r", 8, "ROS", 3, false, "ROS_____", 18},
      {"ignored punctuation", "a+,:\"b\r", 8, "ab", 2, false, "ab______", 17},
      {"lower case kept", "rossi\r", 8, "rossi", 5, false, "rossi___", 20},
      {"141 ends like enter", "IT\x8d", 3, "IT", 2, false, "IT_", 17},
      {"escape keeps what was typed", "RO" + esc, 8, "", 8, true, "RO______", 17},
      {"control code counts as a character", "\x01\r", 3, "\x01", 1, false, "\x01__", 16},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedTerminal terminal;
    Console console(terminal);
    console.MoveTo(7, 15);
    terminal.Type(c.keys);
    FieldEditor editor;
    std::string text;
    editor.Edit(console, c.width, text);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(editor.FirstWordLength, c.first_word_length) << c.name;
    EXPECT_EQ(editor.EscapeFlag, c.escape) << c.name;
    // Offset 14 of the 0-based row text is column 15, where the field starts.
    EXPECT_EQ(console.RowText(7).substr(14, c.field.size()), c.field) << c.name;
    EXPECT_EQ(console.row(), 7) << c.name;
    EXPECT_EQ(console.column(), c.cursor_column) << c.name;
    // Every case ends with the cursor visible, whether the last step was the first draw, a redraw
    // or an echo.
    EXPECT_TRUE(console.cursor_visible()) << c.name;
    EXPECT_TRUE(terminal.Exhausted()) << c.name;
  }
}

TEST(FieldEditorTest, TheEscapeFlagStaysRaisedUntilTheCallerLowersIt) {
  testing::ScriptedTerminal terminal;
  Console console(terminal);
  FieldEditor editor;
  // The flag is raised by hand before an edit that ends with Enter; it must still be raised
  // afterwards, since Edit never lowers it.
  editor.EscapeFlag = true;
  terminal.Type("AB\r");
  std::string text;
  editor.Edit(console, 8, text);
  EXPECT_TRUE(editor.EscapeFlag);
  EXPECT_EQ(text, "AB");
}

}  // namespace
}  // namespace tabula::console
