/*
 * Runs the search screen as a loop: redraw, reopen the archive, edit the surname and then the
 * nation, and pass the request to showResults. When showResults gives no next screen, the loop
 * draws a fresh search screen. Escape in either field lowers the editor's shared flag before
 * returning, since FieldEditor never lowers it itself.
 */
#include "consult/consultation.h"

#include "consult/result_list.h"

namespace tabula::consult {

shell::NextScreen runConsultation(shell::Context& context) {
  return runConsultation(context, shell::ConsultationScreen{});
}

shell::NextScreen runConsultation(shell::Context& context, const shell::ConsultationScreen& screen) {
  if (screen.resume) {
    // When ResumeResults gives nothing, a new search screen is drawn instead.
    if (auto next = ResumeResults(context, *screen.resume)) return *next;
  }
  console::Console& console = context.console;
  console::FieldEditor& editor = context.field_editor;
  for (;;) {
    console.Clear();
    console.MoveTo(2, 7);
    console.WriteLine(kSearchTitle);
    console.WriteLine(context.RuleLine);
    // Every search works on a freshly opened key file and player file, so a
    // key file rebuilt meanwhile is seen at once.
    context.archive.OpenArchive();
    console.WriteLine(kSearchAdvice);
    console.WriteLine(kNationAdvice);
    console.NewLine();

    console.Write(kSurnamePrompt);
    std::string surname;
    editor.Edit(console, kSurnameWidth, surname);
    if (editor.EscapeFlag) {
      // The flag lives in the shared context, so leaving it raised would make the next edit
      // anywhere look as if it had been escaped.
      editor.EscapeFlag = false;
      return shell::MainMenuScreen{};
    }

    console.NewLine();
    console.NewLine();
    console.Write(kNationPrompt);
    std::string nation;
    editor.Edit(console, kNationWidth, nation);
    if (editor.EscapeFlag) {
      editor.EscapeFlag = false;
      return shell::MainMenuScreen{};
    }

    // An empty surname field becomes a search for "A". Without a next screen the loop starts again
    // from a cleared screen.
    if (auto next = showResults(context, MakeSearchRequest(surname, nation))) return *next;
  }
}

}  // namespace tabula::consult
