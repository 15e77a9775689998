#include "import/summary.h"

#include <cstdio>

namespace tabula::import {
std::string FormatCount(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

namespace {

// "1 player", "2 players", "1,000 players".
std::string Players(std::uint64_t n) { return FormatCount(n) + (n == 1 ? " player" : " players"); }

}  // namespace

std::vector<std::string> SummaryLines(const ImportResult& result, const std::string& list_path,
                                      const std::string& folder, double seconds) {
  std::vector<std::string> lines;
  lines.push_back(list_path + ": " + std::string(LayoutName(result.layout)) + " (" +
                  result.source_kind + ", " + std::string(EncodingName(result.encoding)) +
                  "), " + Players(result.listed));
  const std::string without_chosen =
      FormatCount(result.left_without_chosen) + " without a " +
      RatingWords(result.layout, result.rating);
  if (result.leave_out.unrated) {
    std::string line = Players(result.listed) +
                       " in the list, more than the archive can index (" +
                       FormatCount(result.capacity) + "): " + FormatCount(result.left_unrated) +
                       " without any rating";
    if (result.leave_out.without_chosen) line += " and " + without_chosen;
    lines.push_back(line + " left out");
  } else if (result.leave_out.without_chosen) {
    lines.push_back(without_chosen + " left out (--rated-only)");
  }
  if (result.long_ids != 0) {
    lines.push_back(Players(result.long_ids) +
                    " with a FIDE ID of more than 8 digits written with a blank code");
  }
  char tail[96];
  std::snprintf(tail, sizeof tail, ", name key of %d characters, %.1f seconds",
                result.name_key_length, seconds);
  lines.push_back((folder.empty() ? std::string(".") : folder) + "/TABULA.TXT: " +
                  Players(result.written) + " written (" +
                  (result.layout == Layout::kCombined ? RatingWords(result.layout, result.rating)
                                                      : "the list's rating") +
                  ")" + tail);
  if (result.change) {
    lines.push_back("since the previous archive: " + Players(result.change->added) +
                    " added, " + FormatCount(result.change->gone) + " gone, " +
                    FormatCount(result.change->ratings_changed) + " ratings changed");
  }
  return lines;
}

}  // namespace tabula::import
