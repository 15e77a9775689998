// What the answers for scripts ask of the terminal they print to: how wide
// it is, and whether its locale reads UTF-8, so that a chart fills the line
// and uses the characters the terminal can show. Tests give the values.
#pragma once

#include <optional>
#include <string_view>

namespace tabula::platform {

inline constexpr int kDefaultColumns = 80;

struct OutputTerminal {
  int columns = kDefaultColumns;
  bool utf8 = false;
};

// The width to print to: COLUMNS when it is a number from 1 to 1000, else
// the width of the terminal on standard output when it is one, else 80.
int ColumnsFrom(std::optional<std::string_view> columns_variable,
                std::optional<int> terminal_columns);

// Whether a locale's name ("it_IT.UTF-8", "C.utf8") names the UTF-8
// character set: what is said of a locale that this system does not have.
bool NamesUtf8(std::string_view locale_name);

// The standard output of this process: its width as ColumnsFrom gives it,
// and whether the character set of the user's locale (LC_ALL, LC_CTYPE,
// LANG) is UTF-8, by its name when the system lacks it; the process's own
// locale is left as it is.
OutputTerminal DescribeStandardOutput();

}  // namespace tabula::platform
