#include "chart/rating_chart.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace tabula::chart {
namespace {

// a / b rounded down, for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// a / b rounded to the nearest whole number (halves up), for b > 0.
std::int64_t RoundDiv(std::int64_t a, std::int64_t b) { return FloorDiv(2 * a + b, 2 * b); }

// The lowest and highest rated month's rating, rounded outward to a
// multiple of `step`.
struct Range {
  int low = 0;
  int high = 0;
  int step = 0;
};

// The smallest round step that spans [lowest, highest] in at most
// `max_intervals` steps (at least one: a flat series gets a step above it,
// and one below when there is room and the steps allow it).
Range RoundedRange(int lowest, int highest, int max_intervals) {
  static constexpr int kSteps[] = {10,   20,   25,   50,   100,   200,   250,   500,
                                   1000, 2000, 2500, 5000, 10000, 20000, 25000, 50000};
  Range range;
  for (int step : kSteps) {
    range.step = step;
    range.low = lowest / step * step;
    range.high = (highest + step - 1) / step * step;
    if (range.low == range.high) {
      range.high += step;
      if (range.low >= step && max_intervals >= 2) range.low -= step;
    }
    if ((range.high - range.low) / step <= max_intervals) break;
  }
  return range;
}

// The rated months' lowest and highest rating; nothing when none is rated.
std::optional<std::pair<int, int>> RatingBounds(std::span<const MonthlyRating> series) {
  std::optional<std::pair<int, int>> bounds;
  for (const MonthlyRating& point : series) {
    if (point.rating == 0) continue;
    if (!bounds) {
      bounds = std::pair<int, int>(point.rating, point.rating);
    } else {
      bounds->first = std::min<int>(bounds->first, point.rating);
      bounds->second = std::max<int>(bounds->second, point.rating);
    }
  }
  return bounds;
}

std::string_view NothingToDraw(std::span<const MonthlyRating> series) {
  return series.empty() ? kNoData : kNoRating;
}

// Maps months to positions 0..positions-1 and ratings to levels
// 0..levels-1, both rounded to the nearest.
struct Scale {
  MonthNumber first = 0;
  MonthNumber last = 0;
  Range range;
  int positions = 1;
  int levels = 1;

  int X(MonthNumber month) const {
    if (first == last) return (positions - 1) / 2;
    return static_cast<int>(
        RoundDiv((std::int64_t{month} - first) * (positions - 1), std::int64_t{last} - first));
  }
  int Level(int rating) const {
    return static_cast<int>(
        RoundDiv(std::int64_t{rating - range.low} * (levels - 1), range.high - range.low));
  }
};

// The plot's cells are filled on a grid of dots, `dots_across` x
// `dots_down` to a cell.
struct CellShape {
  int dots_across;
  int dots_down;
};

CellShape ShapeOf(Glyphs glyphs) {
  switch (glyphs) {
    case Glyphs::kBraille:
      return {2, 4};
    case Glyphs::kBlocks:
      return {1, 8};
    case Glyphs::kCp437:
      return {1, 2};
  }
  return {1, 1};
}

// Calls draw(x0, level0, x1, level1) for each pair of consecutive rated
// months and draw(x, level, x, level) for each rated month.
template <typename Draw>
void ForEachStroke(std::span<const MonthlyRating> series, const Scale& scale, Draw draw) {
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (series[i].rating == 0) continue;
    const int x = scale.X(series[i].month);
    const int level = scale.Level(series[i].rating);
    draw(x, level, x, level);
    if (i + 1 < series.size() && series[i + 1].rating != 0) {
      draw(x, level, scale.X(series[i + 1].month), scale.Level(series[i + 1].rating));
    }
  }
}

// The plot, `columns` x `rows` cells, row 0 at the top.
std::vector<std::u32string> Plot(std::span<const MonthlyRating> series, const Scale& scale,
                                 int columns, int rows, Glyphs glyphs) {
  const CellShape shape = ShapeOf(glyphs);
  std::vector<std::u32string> cells(rows, std::u32string(columns, U' '));
  if (glyphs == Glyphs::kBraille) {
    // The dots of each cell as the bits of U+2800 + bits: the left column
    // top to bottom 0x01 0x02 0x04 0x40, the right 0x08 0x10 0x20 0x80.
    static constexpr unsigned kBits[4][2] = {
        {0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    std::vector<std::vector<unsigned>> bits(rows, std::vector<unsigned>(columns, 0));
    const int top = scale.levels - 1;
    auto set = [&](int x, int level) {
      const int y = top - level;
      bits[y / 4][x / 2] |= kBits[y % 4][x % 2];
    };
    ForEachStroke(series, scale, [&](int x0, int y0, int x1, int y1) {
      // Bresenham's line from (x0, y0) to (x1, y1).
      const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
      const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
      int error = dx + dy;
      for (;;) {
        set(x0, y0);
        if (x0 == x1 && y0 == y1) break;
        const int twice = 2 * error;
        if (twice >= dy) error += dy, x0 += sx;
        if (twice <= dx) error += dx, y0 += sy;
      }
    });
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        if (bits[row][column] != 0) cells[row][column] = U'\u2800' + bits[row][column];
      }
    }
    return cells;
  }
  // The area under the line: each column's height in levels, 0 for none.
  std::vector<int> heights(columns, 0);
  ForEachStroke(series, scale, [&](int x0, int level0, int x1, int level1) {
    for (int x = x0; x <= x1; ++x) {
      const int level = x1 == x0 ? std::max(level0, level1)
                                 : level0 + static_cast<int>(RoundDiv(
                                                std::int64_t{level1 - level0} * (x - x0), x1 - x0));
      heights[x] = std::max(heights[x], level + 1);
    }
  });
  // Eighths U+2581..U+2588, or the lower half and the full block.
  const auto part = [&](int filled) -> char32_t {
    if (filled <= 0) return U' ';
    if (shape.dots_down == 8) return U'\u2580' + filled;
    return filled == 1 ? U'\u2584' : U'\u2588';
  };
  for (int column = 0; column < columns; ++column) {
    for (int row = 0; row < rows; ++row) {
      const int below = (rows - 1 - row) * shape.dots_down;
      cells[row][column] = part(std::min(heights[column] - below, shape.dots_down));
    }
  }
  return cells;
}

std::string Encode(std::u32string_view cells, Glyphs glyphs) {
  std::string out;
  for (char32_t c : cells) {
    if (glyphs == Glyphs::kCp437) {
      out += static_cast<char>(platform::UnicodeToCp437(c).value_or('?'));
    } else {
      platform::AppendUtf8(&out, c);
    }
  }
  return out;
}

std::u32string Wide(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// "08/25", from "2025-08".
std::string ShortMonthText(MonthNumber month) {
  const std::string text = MonthText(month);
  return text.substr(5, 2) + "/" + text.substr(2, 2);
}

// Up to `count` months from first to last, evenly apart, first and last
// included.
std::vector<MonthNumber> EvenMonths(MonthNumber first, MonthNumber last, int count) {
  count = static_cast<int>(std::min<std::int64_t>(count, std::int64_t{last} - first + 1));
  if (count <= 1) return {first};
  std::vector<MonthNumber> months;
  for (int i = 0; i < count; ++i) {
    months.push_back(
        static_cast<MonthNumber>(first + RoundDiv((std::int64_t{last} - first) * i, count - 1)));
  }
  return months;
}

// Writes the months along `axis` and `labels`, the two rows below a plot of
// `columns` cells, a tick on the axis under each month labelled; labels
// that would touch a neighbour are left out, the first and last kept.
void LabelMonths(const Scale& scale, int dots_across, int columns, std::u32string* axis,
                 std::u32string* labels) {
  const bool full = columns >= 2 * 7 + 1 || scale.first == scale.last;
  const int length = full ? 7 : 5;
  if (columns < length) return;
  const auto place = [&](MonthNumber month, int* start) {
    const int tick = scale.X(month) / dots_across;
    *start = std::clamp(tick - length / 2, 0, columns - length);
    return tick;
  };
  std::vector<MonthNumber> months =
      EvenMonths(scale.first, scale.last, std::max(2, columns / (length + 4)));
  int last_start = 0;
  place(months.back(), &last_start);
  int free = 0;  // the first column a label may start at
  for (std::size_t i = 0; i < months.size(); ++i) {
    int start = 0;
    const int tick = place(months[i], &start);
    const bool is_last = i + 1 == months.size();
    if (start < free) continue;
    if (!is_last && months.size() > 1 && start + length + 1 > last_start) continue;
    const std::string text = full ? MonthText(months[i]) : ShortMonthText(months[i]);
    labels->replace(start, length, Wide(text));
    (*axis)[tick] = U'\u2534';
    free = start + length + 1;
  }
}

// Text for XML content and attribute values: the five markup characters
// as entities; the control codes XML does not allow are left out.
std::string XmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
  }
  return out;
}

// A coordinate with two decimals and a point, whatever the locale's
// decimal separator.
std::string Coordinate(double value) {
  char text[32];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, result.ptr);
}

}  // namespace

std::vector<std::string> DrawChart(std::span<const MonthlyRating> series, int width, int height,
                                   Glyphs glyphs) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<std::u32string> rows(height, std::u32string(width, U' '));
  const auto encoded = [&] {
    std::vector<std::string> out;
    for (const std::u32string& row : rows) out.push_back(Encode(row, glyphs));
    return out;
  };
  if (width == 0 || height == 0) return encoded();
  const std::optional<std::pair<int, int>> bounds = RatingBounds(series);
  if (!bounds) {
    const std::u32string text = Wide(NothingToDraw(series)).substr(0, width);
    rows[(height - 1) / 2].replace((width - text.size()) / 2, text.size(), text);
    return encoded();
  }

  const bool labelled = width >= 20 && height >= 5;
  const int plot_rows = labelled ? height - 2 : height;
  const CellShape shape = ShapeOf(glyphs);
  Scale scale;
  scale.first = series.front().month;
  scale.last = series.back().month;
  scale.range = RoundedRange(bounds->first, bounds->second, std::clamp(plot_rows - 1, 1, 5));
  const int label_width = static_cast<int>(std::to_string(scale.range.high).size());
  const int margin = labelled ? label_width + 2 : 0;
  const int plot_columns = width - margin;
  scale.positions = plot_columns * shape.dots_across;
  scale.levels = plot_rows * shape.dots_down;

  const std::vector<std::u32string> plot = Plot(series, scale, plot_columns, plot_rows, glyphs);
  for (int row = 0; row < plot_rows; ++row) rows[row].replace(margin, plot_columns, plot[row]);
  if (!labelled) return encoded();

  // The ratings at each step up the left axis, one to a row.
  for (int row = 0; row < plot_rows; ++row) rows[row][margin - 1] = U'\u2502';
  for (int rating = scale.range.low; rating <= scale.range.high; rating += scale.range.step) {
    const int row = plot_rows - 1 - scale.Level(rating) / shape.dots_down;
    if (rows[row][margin - 1] != U'\u2502') continue;
    const std::string text = std::to_string(rating);
    rows[row].replace(label_width - text.size(), text.size(), Wide(text));
    rows[row][margin - 1] = U'\u2524';
  }
  std::u32string& axis = rows[plot_rows];
  axis.replace(margin - 1, plot_columns + 1, plot_columns + 1, U'\u2500');
  axis[margin - 1] = U'\u2514';
  std::u32string axis_line = axis.substr(margin);
  std::u32string label_line = rows[plot_rows + 1].substr(margin);
  LabelMonths(scale, shape.dots_across, plot_columns, &axis_line, &label_line);
  axis.replace(margin, plot_columns, axis_line);
  rows[plot_rows + 1].replace(margin, plot_columns, label_line);
  return encoded();
}

std::string Sparkline(std::span<const MonthlyRating> series, Glyphs glyphs) {
  const std::optional<std::pair<int, int>> bounds = RatingBounds(series);
  const int heights = glyphs == Glyphs::kCp437 ? 3 : 8;
  std::u32string cells;
  for (const MonthlyRating& point : series) {
    if (point.rating == 0) {
      cells += U' ';
      continue;
    }
    const auto [lowest, highest] = *bounds;
    const int height =
        lowest == highest
            ? heights / 2
            : static_cast<int>(
                  RoundDiv(std::int64_t{point.rating - lowest} * (heights - 1), highest - lowest));
    if (glyphs == Glyphs::kCp437) {
      cells += height == 0 ? U'_' : height == 1 ? U'\u2584' : U'\u2588';
    } else {
      cells += U'\u2581' + height;
    }
  }
  return Encode(cells, glyphs);
}

std::string ChartSvg(std::span<const MonthlyRating> series, std::string_view title) {
  const std::string name = XmlEscaped(title);
  const std::string size = std::to_string(kSvgWidth) + "\" height=\"" + std::to_string(kSvgHeight);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + size +
         "\" viewBox=\"0 0 " + std::to_string(kSvgWidth) + " " + std::to_string(kSvgHeight) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<title>" + name + "</title>\n";
  svg += "<rect width=\"" + size + "\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + std::to_string(kSvgWidth / 2) +
         "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" + name +
         "</text>\n";
  const std::optional<std::pair<int, int>> bounds = RatingBounds(series);
  if (!bounds) {
    svg += "<text x=\"" + std::to_string(kSvgWidth / 2) + "\" y=\"" +
           std::to_string((kSvgTop + kSvgBottom) / 2) +
           "\" text-anchor=\"middle\" fill=\"#666666\">" + std::string(NothingToDraw(series)) +
           "</text>\n</svg>\n";
    return svg;
  }

  const Range range = RoundedRange(bounds->first, bounds->second, 6);
  const MonthNumber first = series.front().month;
  const MonthNumber last = series.back().month;
  const auto x = [&](MonthNumber month) {
    if (first == last) return (kSvgLeft + kSvgRight) / 2.0;
    return kSvgLeft + (static_cast<double>(month) - first) * (kSvgRight - kSvgLeft) /
                          (static_cast<double>(last) - first);
  };
  const auto y = [&](int rating) {
    return kSvgBottom - static_cast<double>(rating - range.low) * (kSvgBottom - kSvgTop) /
                            (range.high - range.low);
  };
  const auto line = [](const std::string& x1, const std::string& y1, const std::string& x2,
                       const std::string& y2, std::string_view colour) {
    return "<line x1=\"" + x1 + "\" y1=\"" + y1 + "\" x2=\"" + x2 + "\" y2=\"" + y2 +
           "\" stroke=\"" + std::string(colour) + "\"/>\n";
  };
  const std::string left = std::to_string(kSvgLeft), right = std::to_string(kSvgRight);
  const std::string top = std::to_string(kSvgTop), bottom = std::to_string(kSvgBottom);

  // A grid line and a label at each step of the ratings, a tick and a label
  // at a few months, the two axes over them.
  for (int rating = range.low; rating <= range.high; rating += range.step) {
    const std::string at = Coordinate(y(rating));
    svg += line(left, at, right, at, "#dddddd");
    svg += "<text x=\"" + std::to_string(kSvgLeft - 6) + "\" y=\"" + Coordinate(y(rating) + 4) +
           "\" text-anchor=\"end\">" + std::to_string(rating) + "</text>\n";
  }
  for (MonthNumber month : EvenMonths(first, last, 6)) {
    const std::string at = Coordinate(x(month));
    svg += line(at, bottom, at, std::to_string(kSvgBottom + 5), "#000000");
    svg += "<text x=\"" + at + "\" y=\"" + std::to_string(kSvgBottom + 18) +
           "\" text-anchor=\"middle\">" + MonthText(month) + "</text>\n";
  }
  svg += line(left, top, left, bottom, "#000000");
  svg += line(left, bottom, right, bottom, "#000000");

  // One polyline for each run of two or more rated months.
  for (std::size_t i = 0; i < series.size();) {
    std::size_t end = i;
    while (end < series.size() && series[end].rating != 0) ++end;
    if (end - i >= 2) {
      svg += "<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"2\" points=\"";
      for (std::size_t j = i; j < end; ++j) {
        if (j > i) svg += ' ';
        svg += Coordinate(x(series[j].month)) + "," + Coordinate(y(series[j].rating));
      }
      svg += "\"/>\n";
    }
    i = std::max(end, i + 1);
  }
  for (const MonthlyRating& point : series) {
    if (point.rating == 0) continue;
    const std::string month = MonthText(point.month);
    const std::string rating = std::to_string(point.rating);
    svg += "<circle cx=\"" + Coordinate(x(point.month)) + "\" cy=\"" + Coordinate(y(point.rating)) +
           "\" r=\"3\" fill=\"#1f5fa8\" data-month=\"" + month + "\" data-rating=\"" + rating +
           "\"><title>" + month + ": " + rating + "</title></circle>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace tabula::chart
