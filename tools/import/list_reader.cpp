#include "import/list_reader.h"

#include <algorithm>

namespace tabula::import {
namespace {

constexpr std::size_t npos = std::string_view::npos;
// The most places a line's values may have been pushed right.
constexpr std::size_t kMostShift = 8;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool SameWord(std::string_view word, std::string_view lower) {
  return word.size() == lower.size() &&
         std::equal(word.begin(), word.end(), lower.begin(),
                    [](char a, char b) { return Lower(a) == b; });
}

// "JAN23": the rating column of a one-rating list, named after the month.
bool IsMonth(std::string_view word) {
  return word.size() == 5 && IsLetter(word[0]) && IsLetter(word[1]) && IsLetter(word[2]) &&
         IsDigit(word[3]) && IsDigit(word[4]);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Up to 40 characters of `text` in quotes, anything but printable ASCII
// shown as "?".
std::string Quoted(std::string_view text) {
  std::string shown = "\"";
  for (char c : text.substr(0, 40)) shown += (c >= ' ' && c <= '~') ? c : '?';
  if (text.size() > 40) shown += "...";
  return shown + "\"";
}

Column ColumnOf(std::string_view word, std::size_t start) {
  struct Name {
    std::string_view word;
    Field field;
    int kind;
  };
  static constexpr Name kNames[] = {
      {"name", Field::kName, -1},        {"fed", Field::kFederation, -1},
      {"sex", Field::kSex, -1},          {"tit", Field::kTitle, -1},
      {"titl", Field::kTitle, -1},       {"wtit", Field::kWomenTitle, -1},
      {"srtng", Field::kRating, kStandard}, {"rrtng", Field::kRating, kRapid},
      {"brtng", Field::kRating, kBlitz},    {"sgm", Field::kGames, kStandard},
      {"rgm", Field::kGames, kRapid},       {"bgm", Field::kGames, kBlitz},
      {"gms", Field::kGames, -1},        {"games", Field::kGames, -1},
      {"b-day", Field::kBirth, -1},      {"born", Field::kBirth, -1},
      {"flag", Field::kFlag, -1},
  };
  Column column;
  column.start = start;
  if (IsMonth(word)) {
    column.field = Field::kRating;
    return column;
  }
  for (const Name& name : kNames) {
    if (SameWord(word, name.word)) {
      column.field = name.field;
      column.kind = name.kind;
    }
  }
  return column;
}

bool Has(const ListColumns& columns, Field field) {
  return std::any_of(columns.columns.begin(), columns.columns.end(),
                     [field](const Column& c) { return c.field == field; });
}

// The digits of `text` as a number; false for anything but 0 to 12 digits.
bool ReadNumber(std::string_view text, std::uint64_t* value) {
  *value = 0;
  if (text.size() > 12) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    *value = *value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

std::string ReadHeader(std::string_view line, ListColumns* columns) {
  *columns = ListColumns{};
  // A byte order mark, as editors saving UTF-8 may put first, is not part
  // of the line: the player lines after it have none.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  const std::string expected =
      "expected the header of a FIDE rating list (\"ID Number  Name ... Fed ...\" with a rating "
      "column), found " + Quoted(line);
  std::size_t at = 0;
  bool first = true;
  while (true) {
    std::size_t start = line.find_first_not_of(' ', at);
    if (start == npos) break;
    std::size_t end = std::min(line.find(' ', start), line.size());
    std::string_view word = line.substr(start, end - start);
    at = end;
    if (first) {
      // "ID Number" or "ID number": one column of two words.
      if (word.size() < 2 || Lower(word[0]) != 'i' || Lower(word[1]) != 'd') return expected;
      Column id;
      id.field = Field::kId;
      id.start = start;
      columns->columns.push_back(id);
      std::size_t next = line.find_first_not_of(' ', at);
      if (word.size() == 2 && next != npos && SameWord(line.substr(next, 6), "number")) {
        at = next + 6;
      }
      first = false;
      continue;
    }
    columns->columns.push_back(ColumnOf(word, start));
  }
  for (std::size_t i = 0; i < columns->columns.size(); ++i) {
    columns->columns[i].end =
        i + 1 < columns->columns.size() ? columns->columns[i + 1].start : npos;
  }
  if (!Has(*columns, Field::kId) || !Has(*columns, Field::kName) ||
      !Has(*columns, Field::kFederation) || !Has(*columns, Field::kRating)) {
    return expected;
  }
  bool older = false, single = false;
  for (const Column& c : columns->columns) {
    if (c.field == Field::kRating && c.kind < 0) single = true;
    std::string_view word = line.substr(c.start, std::min(line.find(' ', c.start), line.size()) - c.start);
    if (SameWord(word, "titl") || SameWord(word, "born") || SameWord(word, "games")) older = true;
  }
  columns->layout = single ? (older ? Layout::kOlder : Layout::kSingle) : Layout::kCombined;
  return "";
}

std::string ReadPlayerLine(const ListColumns& columns, std::string_view line, ListPlayer* player) {
  *player = ListPlayer{};
  std::size_t shift = 0;
  for (const Column& column : columns.columns) {
    std::size_t start = column.start + shift;
    // A value running on from the column before: everything from here on
    // stands as many places further right.
    while (start > 0 && start < line.size() && line[start - 1] != ' ' && line[start] != ' ' &&
           shift < kMostShift) {
      ++start;
      ++shift;
    }
    if (column.field == Field::kOther) continue;
    std::string_view value;
    if (start < line.size()) {
      std::size_t end = column.end == npos ? line.size() : std::min(line.size(), column.end + shift);
      value = Trim(line.substr(start, end - start));
    }
    switch (column.field) {
      case Field::kId:
        if (value.empty() || !ReadNumber(value, &player->id)) {
          return "expected a FIDE ID (digits) at the start of the line, found " +
                 (value.empty() ? std::string("nothing") : Quoted(value));
        }
        break;
      case Field::kName: player->name = value; break;
      case Field::kFederation: player->federation = value; break;
      case Field::kSex: player->sex = value; break;
      case Field::kTitle: player->title = value; break;
      case Field::kWomenTitle: player->women_title = value; break;
      case Field::kFlag: player->flag = value; break;
      case Field::kRating:
      case Field::kGames: {
        std::uint64_t n = 0;
        if (!ReadNumber(value, &n) || n > 99999) {
          return std::string("expected ") +
                 (column.field == Field::kRating ? "a rating" : "a number of games") +
                 " in columns " + std::to_string(start + 1) + "-" +
                 std::to_string(start + value.size()) + ", found " + Quoted(value);
        }
        auto& numbers = column.field == Field::kRating ? player->rating : player->games;
        const auto number = static_cast<std::uint32_t>(n);
        if (column.kind >= 0) {
          numbers[static_cast<std::size_t>(column.kind)] = number;
        } else {
          numbers = {number, number, number};
        }
        break;
      }
      case Field::kBirth: {
        // A year, or 0 or nothing when unknown; anything else is taken as
        // unknown too, since the birth year is not worth refusing a list.
        std::uint64_t year = 0;
        if (ReadNumber(value, &year) && year >= 1800 && year <= 2200) {
          player->birth_year = static_cast<std::uint32_t>(year);
        }
        break;
      }
      case Field::kOther: break;
    }
  }
  return {};
}

std::string_view LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kCombined: return "combined list";
    case Layout::kSingle: return "single-rating list";
    case Layout::kOlder: return "older one-rating list";
  }
  return "";
}

}  // namespace tabula::import
