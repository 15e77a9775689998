// A synthetic rating list in the official combined layout, as the FIDE
// publishes it (fixed-width text, CR LF, header "ID Number      Name ...
// Fed Sex Tit WTit OTit FOA SRtng SGm SK RRtng RGm Rk BRtng BGm BK B-day
// Flag"), the same for a given seed on every machine. Invented players:
// surnames and given names typical of their federation, Italy a few
// percent, about one in ten a woman, ratings 1400-2850 peaking in the
// middle, titles that go with the ratings, some inactive, about a third
// without any rating, a few with 9-digit FIDE IDs or no birth year, a few
// lines one character longer where a long other-titles text runs on.
#pragma once

#include <cstdint>
#include <string>

namespace tabula::genlist {

// The header line, with its CR LF.
std::string OfficialHeader();

// Appends the lines of players first .. first + count - 1 (from 0) of the
// list made from `seed`; each line depends only on the seed and its index.
void GenerateOfficialLines(std::uint64_t seed, std::uint32_t first, std::uint32_t count,
                           std::string* out);

// The whole list of `total` players, header first.
std::string GenerateOfficialList(std::uint64_t seed, std::uint32_t total);

}  // namespace tabula::genlist
