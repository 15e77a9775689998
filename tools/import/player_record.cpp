#include "import/player_record.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "archive/player_file.h"

namespace tabula::import {
namespace {

using archive::RecordField;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Titles from the strongest down, each with its long and short spellings.
struct Title {
  std::string_view code;
  std::string_view long_form;
  std::string_view letter_form;
};
constexpr Title kTitles[] = {
    {"GM", "gm", "g"},   {"IM", "im", "m"},   {"WG", "wgm", "wg"}, {"FM", "fm", "f"},
    {"WI", "wim", "wm"}, {"CM", "cm", "c"},   {"WF", "wfm", "wf"}, {"WC", "wcm", "wc"},
};
constexpr int kNoTitle = static_cast<int>(std::size(kTitles));

int TitleRank(std::string_view text) {
  std::string lower;
  for (char c : text) lower += Lower(c);
  for (int i = 0; i < kNoTitle; ++i) {
    if (lower == kTitles[i].long_form || lower == kTitles[i].letter_form) return i;
  }
  return kNoTitle;
}

void Put(char* record, RecordField field, std::string_view text) {
  std::size_t n = std::min(field.width, text.size());
  if (n > 0) std::memcpy(record + field.offset, text.data(), n);
  std::memset(record + field.offset + n, ' ', field.width - n);
}

// Right-aligned; blank when `blank_zero` and the number is 0.
void PutNumber(char* record, RecordField field, std::uint64_t value, bool blank_zero) {
  char* out = record + field.offset;
  std::memset(out, ' ', field.width);
  if (value == 0 && blank_zero) return;
  std::size_t i = field.width;
  do {
    out[--i] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && i > 0);
}

bool Contains(std::string_view text, char c) {
  return std::any_of(text.begin(), text.end(), [c](char x) { return Lower(x) == c; });
}

}  // namespace

std::string_view TitleCode(std::string_view title, std::string_view women_title) {
  int best = std::min(TitleRank(title), TitleRank(women_title));
  return best == kNoTitle ? std::string_view("") : kTitles[best].code;
}

void MakeRecord(const ListPlayer& player, RatingKind kind, std::string_view name, char* record) {
  // Left-aligned, as codes are typed.
  char digits[20];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, player.id);
  Put(record, archive::kCodeField,
      IdFitsCode(player.id) && error == std::errc() ? std::string_view(digits, end - digits) : "");
  Put(record, archive::kNameField, name);
  Put(record, archive::kTitleField, TitleCode(player.title, player.women_title));
  Put(record, archive::kFederationField, player.federation);
  PutNumber(record, archive::kRatingField, std::min<std::uint32_t>(player.rating[kind], 9999),
            true);
  // No games shown beside no rating.
  PutNumber(record, archive::kGamesField, std::min<std::uint32_t>(player.games[kind], 999),
            player.rating[kind] == 0);
  PutNumber(record, archive::kBirthDateField, player.birth_year, true);
  bool woman = Contains(player.flag, 'w') || (!player.sex.empty() && Lower(player.sex[0]) == 'f');
  bool inactive = Contains(player.flag, 'i');
  Put(record, archive::kFlagField, woman ? (inactive ? "wi" : "w") : (inactive ? "i" : ""));
  Put(record, archive::kSpareField, "");
  record[archive::kTailField.offset] = '\r';
  record[archive::kTailField.offset + 1] = '\n';
}

}  // namespace tabula::import
