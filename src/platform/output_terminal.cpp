/*
 * Works out how wide standard output is and whether the user's locale uses UTF-8.
 * DescribeStandardOutput collects the COLUMNS variable and the width the terminal reports, and
 * lets ColumnsFrom choose between them. It reads the codeset from a locale of its own, and only
 * when that locale cannot be made does it judge the locale variables' names with NamesUtf8.
 */
#include "platform/output_terminal.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tabula::platform {

int ColumnsFrom(std::optional<std::string_view> columns_variable,
                std::optional<int> terminal_columns) {
  if (columns_variable) {
    int columns = 0;
    const std::string_view text = *columns_variable;
    // from_chars skips no spaces, so " 90" and "" both fail. "12x" parses as 12 but stops before
    // the end, so the end check rejects it.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), columns);
    if (error == std::errc() && end == text.data() + text.size() && columns >= 1 &&
        columns <= 1000) {
      return columns;
    }
  }
  if (terminal_columns && *terminal_columns >= 1 && *terminal_columns <= 1000) {
    return *terminal_columns;
  }
  return kDefaultColumns;
}

OutputTerminal DescribeStandardOutput() {
  OutputTerminal terminal;
  std::optional<std::string_view> variable;
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) variable = columns;
  std::optional<int> width;
  winsize size{};
  // A redirected output is not a terminal and gives no width. A terminal that reports 0 columns
  // counts as giving none.
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    width = size.ws_col;
  }
  terminal.columns = ColumnsFrom(variable, width);
  // A locale object of its own, so that the process keeps the C rules for
  // numbers and characters.
  if (locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0)); user != nullptr) {
    const char* codeset = ::nl_langinfo_l(CODESET, user);
    terminal.utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    ::freelocale(user);
  } else {
    // The first of these that is set and not empty decides, in the order LC_ALL, LC_CTYPE, LANG.
    // If none is set, utf8 keeps its default of false.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      if (value == nullptr || *value == '\0') continue;
      terminal.utf8 = NamesUtf8(value);
      break;
    }
  }
  return terminal;
}

bool NamesUtf8(std::string_view locale_name) {
  const std::size_t dot = locale_name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale_name.substr(dot + 1);
  // Drops a modifier such as "@euro". When there is no '@', find gives npos and the whole codeset
  // is kept.
  codeset = codeset.substr(0, codeset.find('@'));
  std::string folded;
  for (char c : codeset) {
    // Lowercases ASCII and drops dashes, so "UTF-8", "Utf-8" and "utf8" all become "utf8", while
    // "UTF-16" becomes "utf16" and fails.
    if (c != '-') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return folded == "utf8";
}

}  // namespace tabula::platform
