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
