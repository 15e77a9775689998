// A player's standard rating across the whole screen, opened with G from
// his card when the folder has a rating history:
//
//   row  2      title: the kind, the player's name and FIDE ID
//   row  3      rule
//   rows 5-22   the chart (chart::DrawChart, code page 437), 78 columns from
//               column 2, ratings labelled on the left and months below
//   row 24      prompt
//
// Escape or Enter goes back to the card, on the result list it was opened
// from.
#pragma once

#include "shell/screen_loop.h"

namespace tabula::consult {

inline constexpr const char* kChartTitle = "ANDAMENTO ELO STANDARD";
inline constexpr const char* kChartPrompt = "  <Esc>  per tornare alla scheda";
inline constexpr int kChartFirstRow = 5;
inline constexpr int kChartRows = 18;
inline constexpr int kChartColumn = 2;
inline constexpr int kChartWidth = 78;

shell::NextScreen ShowRatingChart(shell::Context& context, const shell::RatingChartScreen& screen);

}  // namespace tabula::consult
