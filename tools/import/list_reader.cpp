#include "import/list_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/translation.h"
#include "platform/utf8.h"

namespace tabula::import {
namespace {

constexpr std::size_t npos = std::string_view::npos;
// The most places a line's values may have been pushed right.
constexpr std::size_t kMostShift = 8;
// The most columns a header may give, its words split where they touch.
constexpr std::size_t kMostColumns = 64;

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

// The month a rating column's word names: "AUG25" and "Mar11" are 2025-08
// and 2011-03 (years 00-69 of this century, the others of the last).
std::optional<platform::MonthNumber> MonthOfWord(std::string_view word) {
  if (!IsMonth(word)) return std::nullopt;
  for (int m = 0; m < 12; ++m) {
    if (!SameWord(word.substr(0, 3), platform::kMonthAbbreviations[m])) continue;
    const int yy = (word[3] - '0') * 10 + (word[4] - '0');
    return platform::MakeMonth(yy < 70 ? 2000 + yy : 1900 + yy, m + 1);
  }
  return std::nullopt;
}

std::string_view Trim(std::string_view text) {
  // Columns are padded with spaces: eight at a time, then one by one.
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020;
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto eight_spaces = [](const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word == kEightSpaces;
  };
  while (end - begin >= 8 && eight_spaces(end - 8)) end -= 8;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  while (end - begin >= 8 && eight_spaces(begin)) begin += 8;
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  return {begin, static_cast<std::size_t>(end - begin)};
}

// Up to 40 characters of `text` in quotes, anything but printable ASCII
// shown as "?".
std::string Quoted(std::string_view text) {
  std::string shown = "\"";
  for (char c : text.substr(0, 40)) shown += (c >= ' ' && c <= '~') ? c : '?';
  if (text.size() > 40) shown += "...";
  return shown + "\"";
}

struct KnownWord {
  std::string_view word;
  Field field;
  int kind;
};

// The words of the headers, lower case; a month ("JAN23") is known too.
constexpr KnownWord kKnownWords[] = {
    {"name", Field::kName, -1},           {"fed", Field::kFederation, -1},
    {"sex", Field::kSex, -1},             {"tit", Field::kTitle, -1},
    {"titl", Field::kTitle, -1},          {"wtit", Field::kWomenTitle, -1},
    {"srtng", Field::kRating, kStandard}, {"rrtng", Field::kRating, kRapid},
    {"brtng", Field::kRating, kBlitz},    {"sgm", Field::kGames, kStandard},
    {"rgm", Field::kGames, kRapid},       {"bgm", Field::kGames, kBlitz},
    {"gms", Field::kGames, -1},           {"games", Field::kGames, -1},
    {"b-day", Field::kBirth, -1},         {"born", Field::kBirth, -1},
    {"flag", Field::kFlag, -1},           {"otit", Field::kOtherTitles, -1},
    {"foa", Field::kFoaTitle, -1},           {"sk", Field::kFactor, kStandard},
    {"rk", Field::kFactor, kRapid},       {"bk", Field::kFactor, kBlitz},
    {"k", Field::kFactor, -1},
};
constexpr std::size_t kLongestKnownWord = 5;

// The column a known word starts; false for an unknown word. Words only
// the older layout has set `older`.
bool Known(std::string_view word, std::size_t start, Column* column, bool* older) {
  *column = Column{};
  column->start = start;
  for (std::string_view older_word : {"titl", "born", "games"}) {
    if (SameWord(word, older_word)) *older = true;
  }
  if (IsMonth(word)) {
    column->field = Field::kRating;
    return true;
  }
  for (const KnownWord& known : kKnownWords) {
    if (SameWord(word, known.word)) {
      column->field = known.field;
      column->kind = known.kind;
      return true;
    }
  }
  return false;
}

// Splits a header word into known words that touch ("TitlFed" into "Titl"
// at its start and "Fed" four places on), longest first; false when it
// cannot be. `failed` marks the places a split from has failed already.
bool SplitWord(std::string_view line, std::size_t from, std::size_t end, std::uint64_t* failed,
               std::vector<Column>* parts, bool* older) {
  if (from == end) return true;
  if (*failed & (std::uint64_t{1} << (end - from))) return false;
  for (std::size_t length = std::min(kLongestKnownWord, end - from); length > 0; --length) {
    Column column;
    bool older_word = false;
    if (Known(line.substr(from, length), from, &column, &older_word)) {
      parts->push_back(column);
      if (SplitWord(line, from + length, end, failed, parts, older)) {
        *older = *older || older_word;
        return true;
      }
      parts->pop_back();
    }
  }
  *failed |= std::uint64_t{1} << (end - from);
  return false;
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

bool IsNumberColumn(const Column& column) {
  return column.field == Field::kRating || column.field == Field::kGames;
}

// A player line counted in bytes or in UTF-8 characters: "places".
class LineText {
 public:
  LineText(std::string_view line, bool by_characters) : line_(line) {
    if (!by_characters) return;
    offsets_.reserve(line.size() + 1);
    for (std::size_t i = 0; i < line.size(); ++i) {
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) offsets_.push_back(i);
    }
    offsets_.push_back(line.size());
  }

  std::size_t size() const { return offsets_.empty() ? line_.size() : offsets_.size() - 1; }
  bool Blank(std::size_t place) const {
    char c = line_[offsets_.empty() ? place : offsets_[place]];
    return c == ' ' || c == '\t';
  }
  // Places `from` to `to` (npos: the end), as bytes of the line.
  std::string_view Slice(std::size_t from, std::size_t to) const {
    const std::size_t n = size();
    from = std::min(from, n);
    to = std::min(to, n);
    if (to <= from) return {};
    if (offsets_.empty()) return line_.substr(from, to - from);
    return line_.substr(offsets_[from], offsets_[to] - offsets_[from]);
  }
  // Text on both sides of `place`: a value runs across it.
  bool Straddled(std::size_t place) const {
    return place > 0 && place < size() && !Blank(place - 1) && !Blank(place);
  }
  bool Padded() const { return size() > 0 && Blank(size() - 1); }

 private:
  std::string_view line_;
  std::vector<std::size_t> offsets_;  // of each character, then the end
};

// How badly the columns from `first` on fit the line when read `shift`
// places right: later column starts with a value across them, ratings and
// numbers of games that are not numbers.
int Misfits(const ListColumns& columns, const LineText& text, std::size_t first,
            std::size_t shift) {
  int misfits = 0;
  const std::size_t n = columns.columns.size();
  for (std::size_t j = first; j < n; ++j) {
    const Column& column = columns.columns[j];
    const std::size_t start = column.start + shift;
    if (j > first && text.Straddled(start)) ++misfits;
    if (IsNumberColumn(column)) {
      const std::size_t end = j + 1 < n ? columns.columns[j + 1].start + shift : npos;
      std::uint64_t number = 0;
      if (!ReadNumber(Trim(text.Slice(start, end)), &number) || number > 99999) ++misfits;
    }
  }
  return misfits;
}

// Whether a line whose bytes are UTF-8 with multibyte characters stands in
// its columns by characters (see list_reader.h).
bool AlignedByCharacters(const ListColumns& columns, std::string_view line) {
  // Most lines are ASCII: one pass that the compiler widens finds it.
  unsigned char high = 0;
  for (char c : line) high |= static_cast<unsigned char>(c);
  if ((high & 0x80) == 0 || !platform::IsValidUtf8(line)) return false;
  const LineText characters(line, true), bytes(line, false);
  if (characters.Padded() && columns.width > 0) return characters.size() >= columns.width;
  return Misfits(columns, characters, 0, 0) < Misfits(columns, bytes, 0, 0);
}

}  // namespace

std::string ReadHeader(std::string_view line, ListColumns* columns) {
  *columns = ListColumns{};
  // A byte order mark, as editors saving UTF-8 may put first, is not part
  // of the line: the player lines after it have none.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  const std::string expected = platform::Format(
      platform::Tr("expected the header of a FIDE rating list (\"ID Number  Name ... Fed ...\" "
                   "with a rating column), found %s"),
      {Quoted(line)});
  std::size_t at = 0;
  std::size_t words = 0;
  bool older = false;
  while (true) {
    std::size_t start = line.find_first_not_of(' ', at);
    if (start == npos) break;
    std::size_t end = std::min(line.find(' ', start), line.size());
    std::string_view word = line.substr(start, end - start);
    at = end;
    if (++words > kMostHeaderWords) {
      return platform::Format(platform::Tr("expected the header of a FIDE rating list, found a "
                                           "line of more than %s words"),
                              {std::to_string(kMostHeaderWords)});
    }
    if (words == 1) {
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
      continue;
    }
    Column column;
    std::vector<Column> parts;
    std::uint64_t failed = 0;
    if (Known(word, start, &column, &older)) {
      parts.push_back(column);
    } else if (word.size() > 2 * kLongestKnownWord ||
               !SplitWord(line, start, end, &failed, &parts, &older)) {
      // A word of no list: it only bounds the column before it.
      parts.assign(1, Column{Field::kOther, -1, start, 0});
    }
    if (columns->columns.size() + parts.size() > kMostColumns) {
      return platform::Format(platform::Tr("expected the header of a FIDE rating list, found a "
                                           "line of more than %s columns"),
                              {std::to_string(kMostColumns)});
    }
    columns->columns.insert(columns->columns.end(), parts.begin(), parts.end());
  }
  for (std::size_t i = 0; i < columns->columns.size(); ++i) {
    columns->columns[i].end =
        i + 1 < columns->columns.size() ? columns->columns[i + 1].start : npos;
  }
  columns->width = line.size();
  if (!Has(*columns, Field::kId) || !Has(*columns, Field::kName) ||
      !Has(*columns, Field::kFederation) || !Has(*columns, Field::kRating)) {
    return expected;
  }
  bool single = false;
  for (const Column& c : columns->columns) {
    if (c.field != Field::kRating || c.kind >= 0) continue;
    single = true;
    if (!columns->month) columns->month = MonthOfWord(line.substr(c.start, 5));
  }
  columns->layout = single ? (older ? Layout::kOlder : Layout::kSingle) : Layout::kCombined;
  return "";
}

std::string ReadPlayerLine(const ListColumns& columns, std::string_view line, ListPlayer* player) {
  *player = ListPlayer{};
  const LineText text(line, AlignedByCharacters(columns, line));
  const std::size_t n = columns.columns.size();
  // Where each column starts in this line: a value that ran on past its
  // column pushes the columns after it right.
  const bool padded = text.Padded() && text.size() >= columns.width;
  const std::size_t most_shift =
      padded ? std::min(text.size() - columns.width, kMostShift) : kMostShift;
  std::array<std::size_t, kMostColumns> starts;  // the first n are set
  std::size_t shift = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t start = columns.columns[i].start + shift;
    if (i > 0 && shift < most_shift && text.Straddled(start)) {
      std::size_t best = 0;
      int best_misfits = Misfits(columns, text, i, shift);
      for (std::size_t more = 1; shift + more <= most_shift; ++more) {
        int misfits = Misfits(columns, text, i, shift + more);
        // Equally good: a padded line is as much longer as its values were
        // pushed, an unpadded one takes the least push.
        if (misfits < best_misfits || (misfits == best_misfits && padded)) {
          best = more;
          best_misfits = misfits;
        }
      }
      shift += best;
    }
    starts[i] = columns.columns[i].start + shift;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Column& column = columns.columns[i];
    if (column.field == Field::kOther) continue;
    const std::size_t start = starts[i];
    std::string_view value = Trim(text.Slice(start, i + 1 < n ? starts[i + 1] : npos));
    switch (column.field) {
      case Field::kId:
        if (value.empty() || !ReadNumber(value, &player->id)) {
          return platform::Format(
              platform::Tr("expected a FIDE ID (digits) at the start of the line, found %s"),
              {value.empty() ? std::string(platform::Tr("nothing")) : Quoted(value)});
        }
        break;
      case Field::kName: player->name = value; break;
      case Field::kFederation: player->federation = value; break;
      case Field::kSex: player->sex = value; break;
      case Field::kTitle: player->title = value; break;
      case Field::kWomenTitle: player->women_title = value; break;
      case Field::kFlag: player->flag = value; break;
      case Field::kOtherTitles: player->other_titles = value; break;
      case Field::kFoaTitle: player->foa_title = value; break;
      case Field::kRating:
      case Field::kGames: {
        std::uint64_t number = 0;
        if (!ReadNumber(value, &number) || number > 99999) {
          return platform::Format(
              column.field == Field::kRating
                  ? platform::Tr("expected a rating in columns %s-%s, found %s")
                  : platform::Tr("expected a number of games in columns %s-%s, found %s"),
              {std::to_string(start + 1), std::to_string(start + value.size()), Quoted(value)});
        }
        auto& numbers = column.field == Field::kRating ? player->rating : player->games;
        const auto count = static_cast<std::uint32_t>(number);
        if (column.kind >= 0) {
          numbers[static_cast<std::size_t>(column.kind)] = count;
        } else {
          numbers = {count, count, count};
        }
        break;
      }
      case Field::kFactor: {
        // Not worth refusing a list either: anything but a number is none.
        std::uint64_t factor = 0;
        if (!ReadNumber(value, &factor) || factor > 999) factor = 0;
        const auto k = static_cast<std::uint32_t>(factor);
        if (column.kind >= 0) {
          player->factor[static_cast<std::size_t>(column.kind)] = k;
        } else {
          player->factor = {k, k, k};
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
