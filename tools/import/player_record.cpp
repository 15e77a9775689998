/*
 * Builds a player's fixed-size record from a list entry. Titles rank by their place in kTitles, so
 * the best of the two title fields is the lower index. Sex and Flag set the flag letters, and the
 * chosen kind's rating and games are capped before they are written.
 */
#include "import/player_record.h"

#include <algorithm>

#include "archive/player_file.h"

namespace tabula::import {
namespace {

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
// One past the last index. It ranks below every title, so std::min keeps any real title.
constexpr int kNoTitle = static_cast<int>(std::size(kTitles));

// Case is folded first, so "IM", "im" and "Im" all give 1, and the one-letter "m" gives 1 as well.
int TitleRank(std::string_view text) {
  std::string lower;
  for (char c : text) lower += Lower(c);
  for (int i = 0; i < kNoTitle; ++i) {
    if (lower == kTitles[i].long_form || lower == kTitles[i].letter_form) return i;
  }
  return kNoTitle;
}

// Only the text is folded, so c must be passed in lower case.
bool Contains(std::string_view text, char c) {
  return std::any_of(text.begin(), text.end(), [c](char x) { return Lower(x) == c; });
}

}  // namespace

std::string_view TitleCode(std::string_view title, std::string_view women_title) {
  // Example: "FM" (rank 3) with "WGM" (rank 2) gives WG.
  int best = std::min(TitleRank(title), TitleRank(women_title));
  return best == kNoTitle ? std::string_view("") : kTitles[best].code;
}

void MakeRecord(const ListPlayer& player, RatingKind kind, std::string_view name, char* record) {
  // A woman is marked by a w in Flag, or by a Sex beginning with f or F.
  const bool woman = Contains(player.flag, 'w') || (!player.sex.empty() && Lower(player.sex[0]) == 'f');
  const bool inactive = Contains(player.flag, 'i');
  archive::RecordBuilder(record)
      .Code(player.id)
      .Text(archive::kNameField, name)
      .Text(archive::kTitleField, TitleCode(player.title, player.women_title))
      .Text(archive::kFederationField, player.federation)
      .Number(archive::kRatingField, std::min<std::uint32_t>(player.rating[kind], 9999), true)
      // No games shown beside no rating.
      .Number(archive::kGamesField, std::min<std::uint32_t>(player.games[kind], 999),
              player.rating[kind] == 0)
      .Number(archive::kBirthDateField, player.birth_year, true)
      .Text(archive::kFlagField, woman ? (inactive ? "wi" : "w") : (inactive ? "i" : ""))
      .End();
}

}  // namespace tabula::import
