// A player's rating history drawn as text for the terminal and the console,
// as a one-line sparkline and as an SVG picture. Pure functions: the caller
// reads the history and puts the lines on the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/month.h"

namespace tabula::chart {

using platform::MakeMonth;
using platform::MonthNumber;
using platform::MonthText;
using platform::ParseMonth;

// One month of a history. A rating of 0 means the player had none that
// month. A series is sorted by month, each month at most once.
struct MonthlyRating {
  MonthNumber month = 0;
  std::uint16_t rating = 0;
};

// How the cells are drawn. kBraille and kBlocks give UTF-8; kCp437 gives one
// byte a column in code page 437, for the console, using only its block and
// line characters (219 full block, 220 lower half, 196 179 192 180 193 for
// the axes) and ASCII.
enum class Glyphs { kBraille, kBlocks, kCp437 };

// What DrawChart writes in place of a chart when the series has no point:
// kNoData for an empty series, kNoRating when every month has rating 0.
inline constexpr std::string_view kNoData = "Nessun dato";
inline constexpr std::string_view kNoRating = "Nessun Elo nel periodo";

// The series as `height` rows of exactly `width` columns (a column is one
// code point in UTF-8, one byte in code page 437; a negative size counts as
// 0).
//
// The x position of a month is proportional to its number, from the first
// month of the series at the left edge to the last at the right edge (a
// single month sits in the middle). Consecutive rated months are joined
// across the months the series lacks; a month with rating 0 breaks the line.
// The y range runs from the lowest to the highest rating rounded outward to
// a round step (10, 20, 25, 50, 100, ...), at least one step tall.
// kBraille draws a line on a grid of 2x4 dots a cell; kBlocks and kCp437
// fill the area under the line, in eighths of a cell (U+2581..U+2588) and in
// halves (220, 219).
//
// From 20 columns and 5 rows up, the chart has the ratings of a few steps
// labelled on the left beside an axis, and an axis with a few months
// labelled below it (YYYY-MM, or MM/YY when that does not fit); below that
// size it is the bare plot. A series with no rated month gives kNoData or
// kNoRating in the middle row, cut to the width.
std::vector<std::string> DrawChart(std::span<const MonthlyRating> series, int width, int height,
                                   Glyphs glyphs);

// One character per entry of the series, lowest rating to highest in eight
// heights (U+2581..U+2588) for kBraille and kBlocks, in three for kCp437
// ('_', 220, 219); a blank for rating 0, the middle height when every rating
// is the same. The caller passes the months it wants shown (the last 24, say).
std::string Sparkline(std::span<const MonthlyRating> series, Glyphs glyphs);

// The picture of ChartSvg: kSvgWidth x kSvgHeight user units, the plot inside
// the frame kSvgLeft..kSvgRight, kSvgTop..kSvgBottom.
inline constexpr int kSvgWidth = 640;
inline constexpr int kSvgHeight = 320;
inline constexpr int kSvgLeft = 60;
inline constexpr int kSvgRight = 620;
inline constexpr int kSvgTop = 40;
inline constexpr int kSvgBottom = 280;

// The chart as a standalone SVG 1.1 document: the title (XML-escaped) as the
// document's <title> and above the plot, the two axes with the same round
// steps and a few months labelled, one polyline for each run of rated months
// (a rating 0 breaks it, as in DrawChart), and one <circle> marker for each
// rated month, carrying data-month="2025-08" data-rating="2450" and a
// <title> tooltip. Marker centres follow the scale
//   cx = kSvgLeft + (month - first month) * (kSvgRight - kSvgLeft) / (last - first month)
//   cy = kSvgBottom - (rating - low) * (kSvgBottom - kSvgTop) / (high - low)
// (cx in the middle for a single month; low and high the rounded y range),
// written with two decimals. A series with no rated month shows kNoData or
// kNoRating instead of the plot.
std::string ChartSvg(std::span<const MonthlyRating> series, std::string_view title);

}  // namespace tabula::chart
