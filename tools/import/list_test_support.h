// Lines of rating lists for the tests, with each value placed at the
// column of its header word, as the official files have them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabula::import {

constexpr std::string_view kCombinedHeader =
    "ID Number      Name                                                         Fed Sex Tit  "
    "WTit OTit                                FOA SRtng SGm SK RRtng RGm Rk BRtng BGm BK B-day "
    "Flag";

// The headers of the official files as published: every line of such a
// list is padded with blanks to the header's width (162 and 136).
constexpr std::string_view kOfficialCombinedHeader =
    "ID Number      Name                                                         Fed Sex Tit  "
    "WTit OTit           FOA SRtng SGm SK RRtng RGm Rk BRtng BGm BK B-day Flag";
constexpr std::string_view kOfficialSingleHeader =
    "ID Number      Name                                                         Fed Sex Tit  "
    "WTit OTit           FOA AUG26 Gms K  B-day Flag";
// The one-rating list of 2011 and before: its words touch.
constexpr std::string_view kOlderHeader =
    "ID number Name                              TitlFed  Mar11 GamesBorn  Flag";

// `line` padded with blanks to `width`.
inline std::string Padded(std::string line, std::size_t width) {
  if (line.size() < width) line.resize(width, ' ');
  return line;
}

// `line` with `text`, longer than the column of `width` places at `start`,
// written over that column: what follows stands as many places further
// right, as in the official files where a long text runs into the next
// column.
inline std::string RunOn(const std::string& line, std::size_t start, std::size_t width,
                         const std::string& text) {
  return line.substr(0, start) + text + line.substr(start + width);
}

// `values` as (header word, value); a word followed by a blank in the
// header ("Tit ") tells it from a longer one ("Titl").
inline std::string PlaceValues(std::string_view header,
                               std::vector<std::pair<std::string_view, std::string>> values) {
  std::sort(values.begin(), values.end(), [header](const auto& a, const auto& b) {
    return header.find(a.first) < header.find(b.first);
  });
  std::string line;
  for (const auto& [column, value] : values) {
    std::size_t at = header.find(column);
    if (line.size() < at) line.resize(at, ' ');
    line += value;
  }
  return line;
}

}  // namespace tabula::import
