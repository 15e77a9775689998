// A player of the rating list as a 66-byte record of the player file.
#pragma once

#include <string_view>

#include "archive/player_file.h"
#include "import/list_reader.h"

namespace tabula::import {

// The 2-character code of the best of a player's titles: GM, IM, FM, CM,
// and for the women's titles WG (WGM), WI (WIM), WF (WFM), WC (WCM).
// Understands the long forms ("GM", "WGM") and the older one-letter ones
// ("g", "wg"); blank when there is no title.
std::string_view TitleCode(std::string_view title, std::string_view women_title);

// The record of `player`: code the FIDE ID (blank when it has more than 8
// digits), name `name` (already code page 437, cut to 32), title code,
// federation, the rating of `kind` right-aligned in 4 (blank when 0),
// games right-aligned in 3 (999 at most; blank beside a blank rating), birthDate "    1986" (blank when
// unknown), flag "w" for a woman (Sex "F" or a "w" in Flag), "i" when
// inactive, "wi" for both, then two blanks and CR LF.
void MakeRecord(const ListPlayer& player, RatingKind kind, std::string_view name, char* record);

// Whether the FIDE ID fits the 8-character code field.
inline bool IdFitsCode(std::uint64_t id) { return archive::CodeHolds(id); }

}  // namespace tabula::import
