// A synthetic rating list in the official combined layout, as the FIDE
// publishes it (fixed-width text, CR LF, header "ID Number      Name ...
// Fed Sex Tit WTit OTit FOA SRtng SGm SK RRtng RGm Rk BRtng BGm BK B-day
// Flag"), the same for a given seed on every machine. Invented players:
// surnames and given names typical of their federation, Italy a few
// percent, about one in ten a woman, ratings 1400-2850 peaking in the
// middle, titles that go with the ratings, some inactive, about a third
// without any rating, a few with no birth year or no comma in the name,
// 9-digit FIDE IDs at the official list's rate (one in 700). Every line is
// padded with blanks to the header's 162 places, but for about three in two
// million (one line in 666,667, the first among the first 21,000), one
// place longer, where a 16-character other-titles text runs into FOA.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabula::genlist {

// The header line, with its CR LF.
std::string OfficialHeader();

// A player of the list, as its line says.
struct OfficialPlayer {
  std::uint64_t id = 0;
  std::string name;
  std::string_view federation;
  bool woman = false;
  std::string_view title, women_title, other_titles, foa;
  std::array<int, 3> rating{}, games{}, factor{};  // standard, rapid, blitz; 0 for none
  int birth_year = 0;                               // 0 when unknown
  std::string flag;                                 // "", "i", "w" or "wi"
};

// Player `index` (from 0) of the list made from `seed`.
OfficialPlayer MakeOfficialPlayer(std::uint64_t seed, std::uint32_t index);

// Lines whose other-titles text runs on: player `index`, and all of them
// among the first `total`.
inline constexpr std::uint32_t kOverflowEvery = 666667;
bool Overflows(std::uint64_t seed, std::uint32_t index);
std::vector<std::uint32_t> OverflowingLines(std::uint64_t seed, std::uint32_t total);

// Appends the lines of players first .. first + count - 1 (from 0) of the
// list made from `seed`; each line depends only on the seed and its index.
void GenerateOfficialLines(std::uint64_t seed, std::uint32_t first, std::uint32_t count,
                           std::string* out);

// The whole list of `total` players, header first.
std::string GenerateOfficialList(std::uint64_t seed, std::uint32_t total);

}  // namespace tabula::genlist
