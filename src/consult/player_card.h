// A player's card: everything the official list says of him, from the
// player file's record and its companion (archive/companion.h), with his
// rank in each rating among all players and within his federation. The
// same lines serve the card screen, opened from the result list, and
// `tabula card` for scripts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/companion.h"
#include "archive/history.h"
#include "archive/player_file.h"
#include "chart/rating_chart.h"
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

// How the card was left: Escape or Enter, back to the list; or the chart
// key, for the chart of the player with FIDE ID `id`.
struct CardExit {
  bool chart = false;
  std::uint32_t id = 0;
};

// Shows the card of record `record` on the console and waits for Escape
// (or Enter). Without a companion, a line says that the card needs an
// archive imported anew. When the folder has a rating history, the card has
// its line (HistoryLine) on kHistoryRow and kChartKey on the key line opens
// the chart; without one, kChartKey does nothing. A history that cannot be
// opened has kUnreadableHistory on that line, and no chart.
CardExit showPlayerCard(shell::Context& context, std::uint32_t record);

// The rating history of the folder of `files` (BASE "TABULA"); null when
// there is none. Other problems are given in *problem.
std::unique_ptr<archive::History> OpenCardHistory(platform::FileSystem& files,
                                                  archive::Problem* problem);

inline constexpr int kSparklineMonths = 24;
inline constexpr int kHistoryRow = 21;
inline constexpr char kChartKey = 'G';
inline constexpr const char* kChartHint = "   G=Grafico";
inline constexpr const char* kHistoryLabel = "Storico Elo    : ";
inline constexpr const char* kNoHistoryMonths = "nessun mese nello storico";
inline constexpr const char* kUnreadableHistory = "storico illeggibile";

// The player's standard rating over the last kSparklineMonths months of the
// history that hold it, from the first month he was listed: kHistoryLabel,
// the first month, the sparkline (chart::Sparkline in `glyphs`), the last
// month ("Storico Elo    : 2024-09 ___## 2026-08"); kNoHistoryMonths after
// the label when the history has no month of him. False when the history
// cannot be read.
bool HistoryLine(archive::History& history, std::uint32_t id, chart::Glyphs glyphs,
                 std::string* line);

// The player's months from the first in which he was listed; none when he
// never was.
std::vector<archive::PlayerMonth> FromFirstListed(std::vector<archive::PlayerMonth> months);

// The rating of kind `kind` (0 standard, 1 rapid, 2 blitz) in the months
// that hold that kind, 0 where he had none: the series of a chart. A month
// filled without that kind says nothing of it and is left out, so that the
// chart joins the months around it.
std::vector<chart::MonthlyRating> RatingSeries(std::span<const archive::PlayerMonth> months,
                                               int kind);

// The player's standard rating at every month of the history that holds
// it, from the first month he was listed (the series of his chart). False
// when the history cannot be read.
bool StandardSeries(archive::History& history, std::uint32_t id,
                    std::vector<chart::MonthlyRating>* series);

// The line shown where a feature needs the companion and the archive has
// none.
inline constexpr const char* kNeedsCompanionText =
    "Scheda non disponibile: reimportare la lista con tabula-import";

}  // namespace tabula::consult
