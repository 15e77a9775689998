/*
 * Draws the standard-rating chart of the record and FIDE ID the screen carries, then waits for
 * Escape or Enter and returns to the consultation, which shows that card again.
 */
#include "consult/rating_chart_screen.h"

#include <memory>
#include <string>
#include <vector>

#include "chart/rating_chart.h"
#include "console/keys.h"
#include "consult/player_card.h"

namespace tabula::consult {

shell::NextScreen ShowRatingChart(shell::Context& context, const shell::RatingChartScreen& screen) {
  console::Console& console = context.console;
  const archive::PlayerRecord record = context.archive.ReadPlayerRecord(screen.record);
  std::string name(archive::TrimmedField(record.name()));
  std::string title = std::string(kChartTitle) + " - " + name + " (" + std::to_string(screen.id) + ")";
  // The title is cut to 72 characters, so that, starting at column 7, it ends by column 78.
  if (title.size() > 72) title.resize(72);
  console.Clear();
  console.MoveTo(2, 7);
  console.WriteLine(title);
  console.WriteLine(context.RuleLine);

  std::vector<std::string> rows;
  archive::Problem problem;
  const std::unique_ptr<archive::History> history = OpenCardHistory(context.files, &problem);
  std::vector<chart::MonthlyRating> series;
  if (history != nullptr && StandardSeries(*history, screen.id, &series)) {
    // The loop below reads kChartRows rows, so DrawChart's result must have at least that many.
    rows = chart::DrawChart(series, kChartWidth, kChartRows, chart::Glyphs::kCp437);
  } else {
    rows.assign(kChartRows, "");
    // Without a readable history the rows are blank except the middle one, index 9 and screen row
    // 14, which says the history is unreadable.
    rows[kChartRows / 2] = std::string(kHistoryLabel) + kUnreadableHistory;
  }
  for (int r = 0; r < kChartRows; ++r) {
    console.MoveTo(kChartFirstRow + r, kChartColumn);
    console.Write(rows[static_cast<std::size_t>(r)]);
  }
  console.MoveTo(24, 1);
  console.Write(kChartPrompt);

  for (;;) {
    const std::uint8_t key = console::ReadKey(console);
    if (key == console::kEscape || key == static_cast<std::uint8_t>(context.EnterKey)) {
      shell::ResultListPlace back = screen.back;
      // Setting card makes ResumeResults show this card again before it redraws the list page.
      back.card = screen.record;
      return shell::ConsultationScreen{back};
    }
  }
}

}  // namespace tabula::consult
