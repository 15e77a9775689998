// A player's card: everything the official list says of him, from the
// player file's record and its companion (archive/companion.h), with his
// rank in each rating among all players and within his federation. The
// same lines serve the card screen, opened from the result list, and
// `tabula card` for scripts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/companion.h"
#include "archive/player_file.h"
#include "shell/screen_loop.h"

namespace tabula::consult {

inline constexpr const char* kCardTitle = "SCHEDA DEL GIOCATORE";
inline constexpr const char* kCardPrompt = "  <Esc>  per tornare all'elenco";
inline constexpr const char* kRatingNames[3] = {"Standard", "Rapid", "Blitz"};

// A player's rank in each rating, counted as the ranking screens count:
// among the players with that rating, by rating and then by record number
// from the last, the first 1; 0 without the rating.
struct CardRanks {
  std::array<std::uint64_t, 3> world{};
  std::array<std::uint64_t, 3> federation{};
};

// The ranks of record `record` (from 1), whose companion row `row` the
// caller has read. False when the companion cannot be read.
bool RankPlayer(archive::Companion& companion, std::uint32_t record,
                const archive::CompanionRow& row, CardRanks* ranks);

// A title code in words ("WIM" gives "Maestro Internazionale Femminile"),
// the code itself for one it does not know.
std::string TitleWords(std::string_view code);

// The card's lines, at most 78 characters each, in code page 437: the
// rows 5 to 22 of its screen.
std::vector<std::string> CardLines(const archive::PlayerRecord& record,
                                   const archive::CompanionPlayer& player,
                                   const CardRanks& ranks, int current_year);

// Shows the card of record `record` on the console and waits for Escape
// (or Enter). Without a companion, a line says that the card needs an
// archive imported anew.
void showPlayerCard(shell::Context& context, std::uint32_t record);

// The line shown where a feature needs the companion and the archive has
// none.
inline constexpr const char* kNeedsCompanionText =
    "Scheda non disponibile: reimportare la lista con tabula-import";

}  // namespace tabula::consult
