/*
 * Checks the three drawing functions against fixed expected output and against properties that
 * must hold for any input. kHistory is the shared fixture: exact 24x6 rows in each glyph set, a
 * single month, the short month labels, and the messages for series with nothing to draw. A sweep
 * over edge-case series and sizes checks only row count, width and allowed characters. The SVG
 * tests read the document back through Attribute and Tags and compare marker positions with the
 * scale stated in the header.
 */
#include "chart/rating_chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace tabula::chart {
namespace {

// Six months of 2024: March missing, May without a rating.
const MonthlyRating kHistory[] = {
    {MakeMonth(2024, 1), 2400}, {MakeMonth(2024, 2), 2420}, {MakeMonth(2024, 4), 2460},
    {MakeMonth(2024, 5), 0},    {MakeMonth(2024, 6), 2440}, {MakeMonth(2024, 7), 2450},
};

// The chart of kHistory, 24 x 6: March is a gap the line crosses, May's
// rating 0 breaks it.
TEST(DrawChartTest, SmallHistoryInEachGlyphSet) {
  // The labels step by 20 from 2400 to 2460. The blank columns around May come from its rating 0
  // breaking the line, while the missing March is crossed.
  const std::vector<std::string> braille = {
      "2460 ┤       ⡠⠔⠁      ⣀⠤", "2440 ┤    ⢀⡠⠊       ⠐⠉  ", "2420 ┤  ⢀⠔⠁             ",
      "2400 ┤⡠⠊⠁               ", "     └┴────────────────┴", "      2024-01    2024-07",
  };
  const std::vector<std::string> blocks = {
      "2460 ┤       ▁▅█      ▁▃", "2440 ┤     ▂▆███    ▆███", "2420 ┤   ▃▇█████    ████",
      "2400 ┤▁▄████████    ████", "     └┴────────────────┴", "      2024-01    2024-07",
  };
  // Shown through the code page: the chart itself holds its bytes.
  const std::vector<std::string> cp437 = {
      "2460 ┤        ▄█      ▄▄", "2440 ┤     ▄████    ████", "2420 ┤   ▄██████    ████",
      "2400 ┤▄█████████    ████", "     └┴────────────────┴", "      2024-01    2024-07",
  };
  EXPECT_EQ(DrawChart(kHistory, 24, 6, Glyphs::kBraille), braille);
  EXPECT_EQ(DrawChart(kHistory, 24, 6, Glyphs::kBlocks), blocks);
  // kCp437 rows hold code page 437 bytes, so each row is converted to UTF-8 before comparing it
  // with the readable expected text.
  std::vector<std::string> shown;
  for (const std::string& row : DrawChart(kHistory, 24, 6, Glyphs::kCp437)) {
    shown.push_back(platform::Cp437ToUtf8(row));
  }
  EXPECT_EQ(shown, cp437);
}

// With one rating the range is widened to one whole step, here 2390..2410. The middle row gets an
// axis mark but no label, and the dot and the month label sit mid-plot.
TEST(DrawChartTest, SingleMonthSitsInTheMiddle) {
  const MonthlyRating one[] = {{MakeMonth(2024, 1), 2400}};
  const std::vector<std::string> expected = {
      "2410 ┤                  ", "2400 ┤        ⢀         ", "     │                  ",
      "2390 ┤                  ", "     └────────┴─────────", "           2024-01      ",
  };
  EXPECT_EQ(DrawChart(one, 24, 6, Glyphs::kBraille), expected);
}

TEST(DrawChartTest, MonthsAsShortAsTheWidthNeeds) {
  // At 20 columns, the smallest size that still has axes, "2024-01" does not fit, so the labels
  // fall back to MM/YY.
  const std::vector<std::string> rows = DrawChart(kHistory, 20, 6, Glyphs::kBlocks);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[5], "      01/24    07/24");
}

TEST(DrawChartTest, NothingToDrawSaysSo) {
  const MonthlyRating unrated[] = {{MakeMonth(2024, 1), 0}, {MakeMonth(2024, 2), 0}};
  // The message is centred in the middle row. "Nessun dato" is 11 code points in 15 columns, so 2
  // blanks on each side. The 22-character kNoRating in 24 columns gets 1 each side, and at 6
  // columns kNoData is cut to "Nessun".
  EXPECT_EQ(DrawChart({}, 15, 3, Glyphs::kBraille),
            (std::vector<std::string>{"               ", "  Nessun dato  ", "               "}));
  EXPECT_EQ(DrawChart(unrated, 24, 1, Glyphs::kCp437),
            (std::vector<std::string>{" Nessun Elo nel periodo "}));
  EXPECT_EQ(DrawChart({}, 6, 1, Glyphs::kBlocks), (std::vector<std::string>{"Nessun"}));
}

// The characters a row may hold in each glyph set.
bool Allowed(char32_t c, Glyphs glyphs) {
  if (c >= 0x20 && c < 0x7F) return true;
  switch (c) {
    case U'│':
    case U'┤':
    case U'└':
    case U'─':
    case U'┴':
      return true;
  }
  if (glyphs == Glyphs::kBraille) return c > 0x2800 && c <= 0x28FF;
  if (glyphs == Glyphs::kBlocks) return c >= 0x2581 && c <= 0x2588;
  return c == U'▄' || c == U'█';
}

// Every row of the chart exactly `width` columns, whatever the series and
// size.
TEST(DrawChartTest, AnySeriesFillsTheSizeAsked) {
  std::vector<MonthlyRating> long_history;
  // 400 consecutive months whose ratings cycle through 2000..2499, since (i * 37) % 500 stays
  // below 500.
  for (int i = 0; i < 400; ++i) {
    long_history.push_back(
        {MakeMonth(1990, 1) + i, static_cast<std::uint16_t>(2000 + (i * 37) % 500)});
  }
  const std::vector<MonthlyRating> series[] = {
      {},
      {{MakeMonth(2024, 5), 2450}},
      {{MakeMonth(2024, 5), 0}},
      // flat
      {{MakeMonth(2020, 1), 2450}, {MakeMonth(2024, 5), 2450}},
      // gaps, a month without a rating
      {{MakeMonth(2000, 1), 2100}, {MakeMonth(2000, 2), 0}, {MakeMonth(2024, 5), 2450}},
      // no rating at all
      {{MakeMonth(2001, 1), 0}, {MakeMonth(2001, 2), 0}, {MakeMonth(2001, 3), 0}},
      // huge ranges, of months and of ratings
      {{MakeMonth(1970, 1), 1}, {MakeMonth(1980, 1), 0}, {MakeMonth(2099, 12), 3000}},
      {{MakeMonth(2024, 1), 1}, {MakeMonth(2024, 2), 65535}},
      long_history,
  };
  // The sizes straddle the 20x5 limit for axes (19x8, 20x4) and include zero, one-cell and
  // negative sizes, which must count as 0.
  const std::pair<int, int> sizes[] = {{10, 5}, {80, 20}, {200, 25}, {19, 8}, {20, 5}, {20, 4},
                                       {1, 1},  {3, 2},   {0, 3},    {5, 0},  {-4, -2}};
  for (std::size_t s = 0; s < std::size(series); ++s) {
    for (const auto& [width, height] : sizes) {
      for (Glyphs glyphs : {Glyphs::kBraille, Glyphs::kBlocks, Glyphs::kCp437}) {
        SCOPED_TRACE(testing::Message() << "series " << s << ", " << width << "x" << height
                                        << ", glyphs " << static_cast<int>(glyphs));
        const std::vector<std::string> rows = DrawChart(series[s], width, height, glyphs);
        // A negative height yields no rows at all.
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(std::max(height, 0)));
        for (const std::string& row : rows) {
          std::string text = row;
          if (glyphs == Glyphs::kCp437) {
            // In code page 437 a column is one byte, so the byte count is checked before
            // conversion.
            ASSERT_EQ(row.size(), static_cast<std::size_t>(std::max(width, 0))) << row;
            text = platform::Cp437ToUtf8(row);
          }
          int columns = 0;
          // DecodeUtf8 advances i past one code point per pass, so columns ends as the number of
          // code points in the row.
          for (std::size_t i = 0; i < text.size(); ++columns) {
            char32_t c = 0;
            ASSERT_TRUE(platform::DecodeUtf8(text, &i, &c)) << row;
            ASSERT_TRUE(Allowed(c, glyphs)) << static_cast<unsigned>(c) << " in " << text;
          }
          ASSERT_EQ(columns, std::max(width, 0)) << text;
        }
      }
    }
  }
}

TEST(SparklineTest, OneHeightPerMonth) {
  const MonthlyRating flat[] = {
      {MakeMonth(2024, 1), 2455}, {MakeMonth(2024, 2), 0}, {MakeMonth(2024, 3), 2455}};
  const MonthlyRating unrated[] = {{MakeMonth(2024, 1), 0}};
  struct Case {
    std::span<const MonthlyRating> series;
    Glyphs glyphs;
    std::string line;
  };
  // 2400 and 2460 are the ends of the range and get the lowest and highest heights. 2420, a third
  // of the way up, gets the third of eight (U+2583) and the middle of three in kCp437. A flat
  // series gets the middle height, an unrated month a blank, and an empty series an empty string.
  const Case cases[] = {
      {kHistory, Glyphs::kBlocks, "▁▃█ ▆▇"},
      {kHistory, Glyphs::kBraille, "▁▃█ ▆▇"},
      {kHistory, Glyphs::kCp437, "_\xDC\xDB \xDC\xDB"},
      {flat, Glyphs::kBlocks, "▅ ▅"},
      {flat, Glyphs::kCp437, "\xDC \xDC"},
      {unrated, Glyphs::kBlocks, " "},
      {{}, Glyphs::kBlocks, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Sparkline(c.series, c.glyphs), c.line);
  }
}

// The value of `name`="..." in the tag that starts at `tag`.
std::string Attribute(const std::string& svg, std::size_t tag, const std::string& name) {
  const std::size_t end = svg.find('>', tag);
  // A match after the tag's closing '>' belongs to a later tag, so it counts as absent.
  const std::size_t at = svg.find(" " + name + "=\"", tag);
  if (at == std::string::npos || at > end) return "";
  // Adding 3 skips the leading space, the '=' and the opening quote.
  const std::size_t begin = at + name.size() + 3;
  return svg.substr(begin, svg.find('"', begin) - begin);
}

// The start of every `<name ` tag in the document.
std::vector<std::size_t> Tags(const std::string& svg, const std::string& name) {
  std::vector<std::size_t> tags;
  // The trailing space in "<name " keeps attribute-less tags such as <title> from matching.
  for (std::size_t at = svg.find("<" + name + " "); at != std::string::npos;
       at = svg.find("<" + name + " ", at + 1)) {
    tags.push_back(at);
  }
  return tags;
}

TEST(ChartSvgTest, MarkersGiveBackTheRatedMonths) {
  const std::string svg = ChartSvg(kHistory, "Rossi, Mario");
  // rfind starting at 0 only matches at position 0, which makes this a prefix check.
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_NE(svg.find(" version=\"1.1\""), std::string::npos);
  EXPECT_NE(svg.find("<title>Rossi, Mario</title>"), std::string::npos);

  struct Marker {
    MonthlyRating point;
    double cx, cy;
  };
  std::vector<Marker> markers;
  for (std::size_t tag : Tags(svg, "circle")) {
    const std::optional<MonthNumber> month = ParseMonth(Attribute(svg, tag, "data-month"));
    ASSERT_TRUE(month) << svg.substr(tag, 100);
    markers.push_back(
        {{*month, static_cast<std::uint16_t>(std::stoi(Attribute(svg, tag, "data-rating")))},
         std::stod(Attribute(svg, tag, "cx")),
         std::stod(Attribute(svg, tag, "cy"))});
  }
  std::vector<std::pair<MonthNumber, int>> got;
  for (const Marker& m : markers) got.emplace_back(m.point.month, m.point.rating);
  const std::vector<std::pair<MonthNumber, int>> rated = {{MakeMonth(2024, 1), 2400},
                                                          {MakeMonth(2024, 2), 2420},
                                                          {MakeMonth(2024, 4), 2460},
                                                          {MakeMonth(2024, 6), 2440},
                                                          {MakeMonth(2024, 7), 2450}};
  // May, rated 0, has no marker, and March was never in the series.
  ASSERT_EQ(got, rated);

  // The markers follow the documented scale: months across the whole frame
  // in proportion, ratings one straight scale, the higher the nearer the top.
  const MonthNumber first = markers.front().point.month, last = markers.back().point.month;
  // The slope comes from the first two markers. It must be negative because SVG y grows downward,
  // so higher ratings sit nearer the top.
  const double per_rating =
      (markers[1].cy - markers[0].cy) / (markers[1].point.rating - markers[0].point.rating);
  EXPECT_LT(per_rating, 0);
  for (const Marker& m : markers) {
    SCOPED_TRACE(MonthText(m.point.month));
    // Coordinates are written with two decimals, so rounding moves them by at most 0.005. For
    // April, cx = 60 + 3 * 560 / 6 = 340. cy gets a wider tolerance because per_rating is itself
    // derived from rounded values.
    EXPECT_NEAR(m.cx,
                kSvgLeft + double(m.point.month - first) * (kSvgRight - kSvgLeft) / (last - first),
                0.006);
    EXPECT_NEAR(m.cy, markers[0].cy + per_rating * (m.point.rating - markers[0].point.rating),
                0.02);
    EXPECT_GE(m.cy, kSvgTop);
    EXPECT_LE(m.cy, kSvgBottom);
  }

  // The line runs through the markers and breaks at May's rating 0.
  std::vector<std::string> lines;
  for (std::size_t tag : Tags(svg, "polyline")) lines.push_back(Attribute(svg, tag, "points"));
  // at(i) rebuilds "cx,cy" from the i-th circle, the text a polyline vertex should hold.
  const auto at = [&](int i) {
    return Attribute(svg, Tags(svg, "circle")[i], "cx") + "," +
           Attribute(svg, Tags(svg, "circle")[i], "cy");
  };
  // Jan, Feb and Apr form one run across the March gap, and Jun and Jul a second after May's
  // break.
  EXPECT_EQ(lines,
            (std::vector<std::string>{at(0) + " " + at(1) + " " + at(2), at(3) + " " + at(4)}));
}

TEST(ChartSvgTest, TitleIsEscaped) {
  const std::string svg = ChartSvg(kHistory, "<b>Bianchi & \"Verdi\"</b>");
  // All four of <, >, & and " must be escaped. The checks below confirm that no raw <b> and no
  // unescaped quote before Verdi survive.
  const std::string escaped = "&lt;b&gt;Bianchi &amp; &quot;Verdi&quot;&lt;/b&gt;";
  EXPECT_NE(svg.find("<title>" + escaped + "</title>"), std::string::npos);
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_EQ(svg.find("\"Verdi"), std::string::npos);
}

TEST(ChartSvgTest, NoRatedMonthNoPlot) {
  const MonthlyRating unrated[] = {{MakeMonth(2024, 1), 0}};
  const std::pair<std::span<const MonthlyRating>, std::string_view> cases[] = {
      {{}, kNoData}, {unrated, kNoRating}};
  // Each case pairs a series with its message: empty gives kNoData, and only unrated months give
  // kNoRating. No marker or line is drawn, yet the document still closes.
  for (const auto& [series, message] : cases) {
    const std::string svg = ChartSvg(series, "X");
    EXPECT_NE(svg.find(">" + std::string(message) + "</text>"), std::string::npos) << message;
    EXPECT_TRUE(Tags(svg, "circle").empty());
    EXPECT_TRUE(Tags(svg, "polyline").empty());
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  }
}

}  // namespace
}  // namespace tabula::chart
