// The card's history line and the chart screen, on a result list of two
// pages: the card opens the chart with G, Escape goes from the chart back
// to the card and from the card back to the very page of the list.
#include "consult/rating_chart_screen.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "chart/rating_chart.h"
#include "consult/consultation.h"
#include "consult/player_card.h"
#include "consult/result_list.h"
#include "testing/archive_fixture.h"
#include "testing/screen_harness.h"

namespace tabula::consult {
namespace {

using platform::MakeMonth;
using testing::RowOf;

constexpr std::uint32_t kCharted = 1000022;  // "Rossi, N22", line 2 of the second page

// The month of number m of the history's lists; m = 10 is never imported.
platform::MonthNumber Month(int m) { return MakeMonth(2023, 1) + m; }
constexpr int kMonths = 30;
constexpr int kFirstListed = 2;
constexpr int kAbsent = 20;
std::uint16_t Rating(int m) { return static_cast<std::uint16_t>(2300 + (m * 7) % 50); }

class ChartScreenTest : public ::testing::Test {
 protected:
  testing::ScreenHarness h;

  // 25 players "Rossi, N01" to "Rossi, N25" with IDs 1000001 to 1000025.
  void SetUp() override {
    std::vector<testing::PlayerSpec> players;
    std::vector<archive::CompanionRow> rows;
    for (int i = 1; i <= 25; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "Rossi, N%02d", i);
      testing::PlayerSpec p;
      p.name = name;
      p.code = std::to_string(1000000 + i);
      players.push_back(p);
      archive::CompanionRow row;
      row.id = 1000000u + static_cast<std::uint32_t>(i);
      row.rating = {2000, 0, 0};
      std::copy_n("ITA", 3, row.federation.begin());
      rows.push_back(row);
    }
    testing::WriteSet(h.files, players, rows);
  }

  // The history: kCharted from month kFirstListed, absent at kAbsent;
  // 1000001 in every month, so that the months before him are held.
  void WriteHistory() {
    for (int m = 0; m < kMonths; ++m) {
      if (m == 10) continue;
      std::vector<archive::HistoryRow> rows(1);
      rows[0].id = 1000001;
      rows[0].rating = {2100, 0, 0};
      rows[0].federation = {'I', 'T', 'A'};
      if (m >= kFirstListed && m != kAbsent) {
        archive::HistoryRow row;
        row.id = kCharted;
        row.rating = {Rating(m), 0, 0};
        row.federation = {'I', 'T', 'A'};
        rows.push_back(row);
      }
      ASSERT_TRUE(archive::AddToHistory(h.files, "TABULA", Month(m), 1, rows).ok());
    }
  }

  // His standard rating at every held month from the first he was listed.
  static std::vector<chart::MonthlyRating> Series() {
    std::vector<chart::MonthlyRating> series;
    for (int m = kFirstListed; m < kMonths; ++m) {
      if (m != 10) series.push_back({Month(m), m == kAbsent ? std::uint16_t{0} : Rating(m)});
    }
    return series;
  }

  const std::vector<platform::Grid>& waits() const { return h.terminal.shown_at_waits(); }
};

TEST_F(ChartScreenTest, GOpensTheChartAndEscapeGoesBackToTheCardAndThenToTheSamePage) {
  WriteHistory();
  // The second page ("A"), the card of its line 2, the chart.
  h.terminal.Type("rossi\r\rAS2\rG");
  const shell::NextScreen next = runConsultation(h.context);
  ASSERT_TRUE(std::holds_alternative<shell::RatingChartScreen>(next));
  const shell::RatingChartScreen chart = std::get<shell::RatingChartScreen>(next);
  EXPECT_EQ(chart.id, kCharted);
  ASSERT_GE(waits().size(), 3u);
  const platform::Grid page = waits()[waits().size() - 4];  // the list, before "S"
  const platform::Grid card = waits().back();
  EXPECT_EQ(RowOf(page, 4), "1000022  Rossi, N22" + RowOf(page, 4).substr(19));
  EXPECT_EQ(RowOf(card, 2), std::string(6, ' ') + kCardTitle);

  // The card's line: the last 24 held months, from the first he was listed.
  const std::vector<chart::MonthlyRating> series = Series();
  const std::span<const chart::MonthlyRating> last(series.data() + series.size() - 24, 24);
  EXPECT_EQ(RowOf(card, kHistoryRow),
            std::string(kHistoryLabel) + "2023-06 " + chart::Sparkline(last, chart::Glyphs::kCp437) +
                " 2025-06");
  EXPECT_EQ(RowOf(card, 24), std::string(kCardPrompt) + kChartHint);

  // The chart screen: title, rows, prompt; Escape gives the card back.
  const std::size_t before = waits().size();
  h.terminal.Type("\x1b");
  const shell::NextScreen back = ShowRatingChart(h.context, chart);
  ASSERT_EQ(waits().size(), before + 1);
  const platform::Grid& drawn = waits().back();
  EXPECT_EQ(RowOf(drawn, 2), std::string(6, ' ') + kChartTitle + " - Rossi, N22 (1000022)");
  EXPECT_EQ(RowOf(drawn, 3), std::string(78, '-'));
  const std::vector<std::string> rows =
      chart::DrawChart(series, kChartWidth, kChartRows, chart::Glyphs::kCp437);
  for (int r = 0; r < kChartRows; ++r) {
    std::string row = " " + rows[static_cast<std::size_t>(r)];
    while (!row.empty() && row.back() == ' ') row.pop_back();
    EXPECT_EQ(RowOf(drawn, kChartFirstRow + r), row) << "row " << kChartFirstRow + r;
  }
  EXPECT_EQ(RowOf(drawn, 24), kChartPrompt);
  ASSERT_TRUE(std::holds_alternative<shell::ConsultationScreen>(back));
  const shell::ConsultationScreen& consultation = std::get<shell::ConsultationScreen>(back);
  ASSERT_TRUE(consultation.resume.has_value());
  EXPECT_EQ(consultation.resume->card, chart.record);

  // The card again; Escape: the same page of the list, and "I" pages back
  // from it as it does after a card seen without the chart; then Escape,
  // Escape to the main menu.
  testing::ScreenHarness without_chart;
  for (const auto& [name, bytes] : h.files.AllFiles()) without_chart.files.SetFile(name, bytes);
  without_chart.terminal.Type("rossi\r\rAS2\r\x1bI");
  EXPECT_THROW(runConsultation(without_chart.context), platform::InputClosed);
  const platform::Grid paged_back = without_chart.terminal.shown_at_waits().back();
  h.terminal.Type("\x1bI\x1b\x1b");
  EXPECT_EQ(runConsultation(h.context, consultation), shell::NextScreen{shell::MainMenuScreen{}});
  const std::vector<platform::Grid>& after = waits();
  ASSERT_EQ(after.size(), before + 5);
  EXPECT_EQ(after[before + 1], card);
  EXPECT_EQ(after[before + 2], page);
  EXPECT_EQ(after[before + 3], paged_back);
  EXPECT_EQ(RowOf(after[before + 4], 2), std::string(6, ' ') + "CONSULTAZIONE ARCHIVIO ELO  FIDE  (ESC per uscire)");
}

TEST_F(ChartScreenTest, WithoutAHistoryTheCardIsAsBeforeAndGDoesNothing) {
  h.terminal.Type("rossi\r\rS1\rG\x1b\x1b\x1b");
  EXPECT_EQ(runConsultation(h.context), shell::NextScreen{shell::MainMenuScreen{}});
  // Waits: 5 surname keys, nation, list, "S" line field (2), card, G refused.
  const platform::Grid& card = waits()[10];
  EXPECT_EQ(RowOf(card, 2), std::string(6, ' ') + kCardTitle);
  EXPECT_EQ(RowOf(card, kHistoryRow), "");
  EXPECT_EQ(RowOf(card, 24), kCardPrompt);
  EXPECT_EQ(waits()[11], card);
}

TEST_F(ChartScreenTest, ADamagedHistorySaysSoOnTheCardAndGDoesNothing) {
  WriteHistory();
  std::string damaged = h.files.Contents("TABULA.HIS");
  damaged[damaged.size() - 64] ^= 1;  // the trailer's magic
  h.files.SetFile("TABULA.HIS", damaged);
  h.terminal.Type("rossi\r\rS1\rG\x1b\x1b\x1b");
  EXPECT_EQ(runConsultation(h.context), shell::NextScreen{shell::MainMenuScreen{}});
  const platform::Grid& card = waits()[10];
  EXPECT_EQ(RowOf(card, kHistoryRow), std::string(kHistoryLabel) + kUnreadableHistory);
  EXPECT_EQ(RowOf(card, 24), kCardPrompt);
  EXPECT_EQ(waits()[11], card);
}

TEST_F(ChartScreenTest, APlayerTheHistoryLacksHasALineSayingSoAndAnEmptyChart) {
  WriteHistory();
  h.terminal.Type("rossi\r\rS5\rG");
  const shell::NextScreen next = runConsultation(h.context);
  ASSERT_TRUE(std::holds_alternative<shell::RatingChartScreen>(next));
  EXPECT_EQ(RowOf(waits().back(), kHistoryRow), std::string(kHistoryLabel) + kNoHistoryMonths);
  h.terminal.Type("\r");
  ShowRatingChart(h.context, std::get<shell::RatingChartScreen>(next));
  std::string chart_rows;
  for (int r = kChartFirstRow; r < kChartFirstRow + kChartRows; ++r) {
    chart_rows += RowOf(waits().back(), r) + "\n";
  }
  EXPECT_NE(chart_rows.find(chart::kNoData), std::string::npos) << chart_rows;
}

}  // namespace
}  // namespace tabula::consult
