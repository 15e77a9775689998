#include "genlist/player_generator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "genlist/random.h"

namespace tabula::genlist {
namespace {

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
  Random random(0x5eed0000ULL + index);
  std::string word = Word(random, 1 + static_cast<int>(random.Below(3)), kSurnameEnds);
  if (random.Percent(5)) {
    std::string prefix(Pick(random, kApostrophePrefixes));
    return prefix + std::string(Pick(random, kVowels)) + word;
  }
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

std::string GivenName(std::uint32_t index) {
  Random random(0x61be0000ULL + index);
  std::string word = Word(random, 1 + static_cast<int>(random.Below(2)), kGivenEnds);
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

std::string_view Title(Random& random, int rating, bool woman) {
  int roll = static_cast<int>(random.Below(100));
  if (rating >= 2500) return roll < 70 ? "GM" : roll < 95 ? "IM" : "FM";
  if (rating >= 2400) return roll < 15 ? "GM" : roll < 65 ? "IM" : roll < 90 ? "FM" : "  ";
  if (woman && rating >= 2100) return roll < 30 ? "WG" : roll < 60 ? "WI" : roll < 80 ? "WF" : "  ";
  if (rating >= 2300) return roll < 15 ? "IM" : roll < 55 ? "FM" : roll < 65 ? "CM" : "  ";
  if (rating >= 2200) return roll < 20 ? "FM" : roll < 40 ? "CM" : "  ";
  return "  ";
}

// Copies `text` into the field, cut or blank-filled to its width.
void Put(char* field, std::size_t width, std::string_view text) {
  std::size_t n = std::min(width, text.size());
  std::memcpy(field, text.data(), n);
  std::memset(field + n, ' ', width - n);
}

// Right-aligned decimal number in `width` characters.
void PutNumber(char* field, std::size_t width, std::uint64_t value) {
  std::memset(field, ' ', width);
  std::size_t i = width;
  do {
    field[--i] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && i > 0);
}

}  // namespace

void GeneratePlayers(std::uint64_t seed, std::uint32_t total, std::uint32_t first,
                     std::uint32_t count, std::string* out) {
  const std::uint32_t surname_pool = 500 + total / 16;
  const std::uint32_t given_pool = 400;
  out->reserve(out->size() + static_cast<std::size_t>(count) * 66);
  char record[66];
  for (std::uint32_t i = first; i < first + count; ++i) {
    Random random(Random(seed).Next() ^ (0x2545f4914f6cdd1dULL * (i + 1ULL)));
    bool woman = random.Percent(12);
    int rating = 1000 + static_cast<int>(random.Below(601) + random.Below(601) + random.Below(651));
    int year = 2016 - static_cast<int>(random.Below(41) + random.Below(47));

    // Left-aligned code, unique: each player owns three numbers of its own.
    char code[24];
    PutNumber(code, 24, 1000000ULL + 3ULL * i + random.Below(3));
    std::string_view digits(code, 24);
    digits.remove_prefix(digits.find_first_not_of(' '));
    Put(record + 0, 8, digits);

    std::string name = Surname(random.Below(surname_pool));
    name += ", ";
    name += GivenName(random.Below(given_pool));
    Put(record + 8, 32, name);
    Put(record + 40, 2, Title(random, rating, woman));
    Put(record + 42, 3, random.Percent(35) ? std::string_view("ITA") : Pick(random, kFederations));
    PutNumber(record + 45, 4, static_cast<std::uint64_t>(rating));
    PutNumber(record + 49, 3, random.Below(random.Percent(80) ? 40 : 120));
    if (random.Percent(2)) {
      Put(record + 52, 8, "");
    } else {
      PutNumber(record + 52, 8, static_cast<std::uint64_t>(year));
    }
    Put(record + 60, 2, woman ? "w" : "");
    Put(record + 62, 2, "");
    record[64] = '\r';
    record[65] = '\n';
    out->append(record, sizeof record);
  }
}

std::string GeneratePlayers(std::uint64_t seed, std::uint32_t total) {
  std::string list;
  GeneratePlayers(seed, total, 0, total, &list);
  return list;
}

}  // namespace tabula::genlist
