#include "consult/consultation.h"

#include "consult/result_list.h"

namespace tabula::consult {

std::string normaliseSurname(std::string_view surname) {
  std::string key(surname);
  for (std::size_t i = 0; i < key.size(); ++i) {
    auto c = static_cast<unsigned char>(key[i]);
    if (i == 0 && c >= 'a' && c <= 'z') key[i] = static_cast<char>(c - 32);
    if (i > 0 && c >= 'A' && c <= 'Z') key[i] = static_cast<char>(c + 32);
  }
  return key;
}

SearchRequest MakeSearchRequest(std::string_view surname_field, std::string_view nation_field) {
  std::string_view text = surname_field.empty() ? std::string_view("A") : surname_field;
  SearchRequest request;
  std::size_t blank = text.find(' ');
  if (blank != std::string_view::npos) {
    request.NameHint = std::string(text.substr(blank + 1, 2));
    text = text.substr(0, blank);
  }
  request.SearchKey = normaliseSurname(text);
  request.NationFilter = std::string(nation_field);
  return request;
}

shell::NextScreen runConsultation(shell::Context& context) {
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

    showResults(context, MakeSearchRequest(surname, nation));
  }
}

}  // namespace tabula::consult
