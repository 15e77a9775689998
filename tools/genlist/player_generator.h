// Synthetic rating lists: plausible invented players laid out as 66-byte
// TABULA.TXT records (64 characters, then CR LF), the same for a given seed
// on every machine.
//
// Each record: code (8 digits), name "Surname, Given" (surnames capitalised
// as the consultation types them: a capital, then lower case, some with an
// apostrophe such as "D'amico"), title, federation (about a third "ITA"),
// rating 1000-2850, games, birthDate "    1987" (the year in its last four
// characters, blank for a few unknown dates), flag "w " for women.
#pragma once

#include <cstdint>
#include <string>

namespace tabula::genlist {

// Appends records first .. first + count - 1 (from 0) of the list of `total`
// players made from `seed` to `out`. Every record depends only on the seed,
// the total and its own index, so a long list can be made in pieces.
void GeneratePlayers(std::uint64_t seed, std::uint32_t total, std::uint32_t first,
                     std::uint32_t count, std::string* out);

// The whole list of `total` players.
std::string GeneratePlayers(std::uint64_t seed, std::uint32_t total);

}  // namespace tabula::genlist
