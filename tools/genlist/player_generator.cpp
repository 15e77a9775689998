/*
 * Builds synthetic rating-list records, one fixed-size record per player, from a seed and a player
 * count. Each player gets its own Random, seeded from the list's seed and the player's index, so
 * record i comes out the same whether the list is made whole or in pieces. Names come from two
 * pools, a surname pool and a given-name pool. Word builds each pool entry from the syllable
 * tables, using only the entry's index. GeneratePlayers draws pool indices, a rating, a year, a
 * title, a federation and a code, writes them through archive::RecordBuilder into a buffer, and
 * appends that buffer to the output.
 */
#include "genlist/player_generator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "archive/player_file.h"
#include "genlist/random.h"

namespace tabula::genlist {
namespace {

// Every onset starts with a lower-case ASCII letter. Surname and GivenName rely on this when they
// turn the first letter of a word into a capital by shifting it from 'a' to 'A'.
constexpr std::array<std::string_view, 20> kOnsets = {
    "b", "c", "d", "f", "g", "l", "m", "n", "p", "r",
    "s", "t", "v", "z", "br", "ch", "gr", "st", "tr", "sc"};
constexpr std::array<std::string_view, 7> kVowels = {"a", "e", "i", "o", "u", "ia", "io"};
constexpr std::array<std::string_view, 12> kSurnameEnds = {
    "i", "o", "a", "e", "ini", "elli", "etti", "one", "ato", "ano", "ucci", "esi"};
constexpr std::array<std::string_view, 8> kGivenEnds = {"o", "a", "e", "io", "ia", "ro", "na", "co"};
constexpr std::array<std::string_view, 5> kApostrophePrefixes = {"D'", "Dell'", "Dall'", "Sant'",
                                                                  "O'"};
constexpr std::array<std::string_view, 30> kFederations = {
    "GER", "FRA", "ESP", "RUS", "USA", "ENG", "NED", "SUI", "AUT", "HUN",
    "POL", "CZE", "SRB", "CRO", "SLO", "IND", "CHN", "ARG", "BRA", "ISR",
    "UKR", "ROU", "BUL", "GRE", "TUR", "SWE", "NOR", "DEN", "BEL", "POR"};

// A pronounceable lower-case word of `syllables` syllables and an ending.
template <std::size_t N>
std::string Word(Random& random, int syllables, const std::array<std::string_view, N>& ends) {
  std::string word;
  // Each syllable is an onset then a vowel, and one more onset and an ending close the word. For
  // example, with one syllable, "m", "i", then "c" and "o" give "mico".
  for (int i = 0; i < syllables; ++i) {
    word += Pick(random, kOnsets);
    word += Pick(random, kVowels);
  }
  word += Pick(random, kOnsets);
  word += Pick(random, ends);
  return word;
}

// Surnames and given names come from pools, so that lists hold many players
// of the same surname, as real lists do. Pool entry i is derived from i alone.
std::string Surname(std::uint32_t index) {
  // The entry depends on the index only, not on the list's seed, so one index names the same
  // surname in every list.
  Random random(0x5eed0000ULL + index);
  std::string word = Word(random, 1 + static_cast<int>(random.Below(3)), kSurnameEnds);
  // About one surname in twenty takes a prefix and a vowel before the still lower-case word, as in
  // "D'" + "a" + "mico"; here the prefix supplies the capital.
  if (random.Percent(5)) {
    std::string prefix(Pick(random, kApostrophePrefixes));
    return prefix + std::string(Pick(random, kVowels)) + word;
  }
  // Word always starts with an onset's lower-case letter, so this shift gives its capital.
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

std::string GivenName(std::uint32_t index) {
  Random random(0x61be0000ULL + index);
  std::string word = Word(random, 1 + static_cast<int>(random.Below(2)), kGivenEnds);
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

// One roll of 0-99 picks the title within bands set by rating. The checks run from the top, so a
// woman rated 2100-2399 gets a women's title or none, never IM, FM or CM. For example, rating 2450
// with roll 50 gives "IM". A blank title is two spaces.
std::string_view Title(Random& random, int rating, bool woman) {
  int roll = static_cast<int>(random.Below(100));
  if (rating >= 2500) return roll < 70 ? "GM" : roll < 95 ? "IM" : "FM";
  if (rating >= 2400) return roll < 15 ? "GM" : roll < 65 ? "IM" : roll < 90 ? "FM" : "  ";
  if (woman && rating >= 2100) return roll < 30 ? "WG" : roll < 60 ? "WI" : roll < 80 ? "WF" : "  ";
  if (rating >= 2300) return roll < 15 ? "IM" : roll < 55 ? "FM" : roll < 65 ? "CM" : "  ";
  if (rating >= 2200) return roll < 20 ? "FM" : roll < 40 ? "CM" : "  ";
  return "  ";
}

}  // namespace

void GeneratePlayers(std::uint64_t seed, std::uint32_t total, std::uint32_t first,
                     std::uint32_t count, std::string* out) {
  // The surname pool grows with the list: 5000 players draw from 500 + 312 = 812 surnames, so
  // several players share each surname. Given names come from a fixed pool of 400.
  const std::uint32_t surname_pool = 500 + total / 16;
  const std::uint32_t given_pool = 400;
  out->reserve(out->size() + static_cast<std::size_t>(count) * archive::kPlayerRecordSize);
  char record[archive::kPlayerRecordSize];
  for (std::uint32_t i = first; i < first + count; ++i) {
    // Each player's generator is the seed's first output mixed with a multiple of the player's own
    // index, so its draws depend on seed and index alone.
    Random random(Random(seed).Next() ^ (0x2545f4914f6cdd1dULL * (i + 1ULL)));
    bool woman = random.Percent(12);
    // Three draws of 0-600, 0-600 and 0-650 give 1000-2850, crowded toward the middle.
    int rating = 1000 + static_cast<int>(random.Below(601) + random.Below(601) + random.Below(651));
    // Birth years run 2016 - (0..40 + 0..46), that is 1930-2016. The year is drawn even when the
    // date is later left blank, so the draws after it stay in step.
    int year = 2016 - static_cast<int>(random.Below(41) + random.Below(47));

    archive::RecordBuilder builder(record);
    // A unique code: each player owns three numbers of its own. (The calls
    // of `random` keep their order: a seed gives the same list as ever.)
    builder.Code(1000000ULL + 3ULL * i + random.Below(3));
    // Only the pool indices are drawn per player; the name is rebuilt from each index.
    std::string name = Surname(random.Below(surname_pool));
    name += ", ";
    name += GivenName(random.Below(given_pool));
    // In a chain of member calls, C++17 evaluates each call's object before its arguments, so the
    // draws inside these arguments happen in the written order.
    builder.Text(archive::kNameField, name)
        .Text(archive::kTitleField, Title(random, rating, woman))
        .Text(archive::kFederationField,
              random.Percent(35) ? std::string_view("ITA") : Pick(random, kFederations))
        .Number(archive::kRatingField, static_cast<std::uint64_t>(rating))
        .Number(archive::kGamesField, random.Below(random.Percent(80) ? 40 : 120));
    // About one player in fifty gets an unknown birth date, written as empty text.
    if (random.Percent(2)) {
      builder.Text(archive::kBirthDateField, "");
    } else {
      builder.Number(archive::kBirthDateField, static_cast<std::uint64_t>(year));
    }
    builder.Text(archive::kFlagField, woman ? "w" : "").End();
    // Records go out in index order; the reserve above made room for count more of them.
    out->append(record, sizeof record);
  }
}

// Same as asking for records 0 to total - 1 into an empty string.
std::string GeneratePlayers(std::uint64_t seed, std::uint32_t total) {
  std::string list;
  GeneratePlayers(seed, total, 0, total, &list);
  return list;
}

}  // namespace tabula::genlist
