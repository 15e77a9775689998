#include "import/summary.h"

#include <cstdio>

#include "platform/translation.h"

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

using platform::Format;
using platform::Tr;
using platform::TrN;

// "1 player", "2 players", "1,000 players".
std::string Players(std::uint64_t n) {
  return Format(TrN("%s player", "%s players", n), {FormatCount(n)});
}

// The list's layout in the user's words.
std::string LayoutWords(Layout layout) {
  switch (layout) {
    case Layout::kCombined: return Tr("combined list");
    case Layout::kSingle: return Tr("single-rating list");
    case Layout::kOlder: return Tr("older one-rating list");
  }
  return std::string(LayoutName(layout));
}

}  // namespace

std::vector<std::string> SummaryLines(const ImportResult& result, const std::string& list_path,
                                      const std::string& folder, double seconds) {
  std::vector<std::string> lines;
  const std::string kind = result.source_kind == "zip"    ? Tr("zip")
                          : result.source_kind == "text" ? Tr("text")
                                                         : result.source_kind;
  lines.push_back(list_path + ": " + LayoutWords(result.layout) + " (" + kind + ", " +
                  std::string(EncodingName(result.encoding)) + "), " + Players(result.listed));
  const std::string without_chosen =
      Format(Tr("%s without a %s"),
             {FormatCount(result.left_without_chosen), RatingWords(result.layout, result.rating)});
  if (result.leave_out.unrated) {
    std::string left_out = Format(Tr("%s without any rating"), {FormatCount(result.left_unrated)});
    if (result.leave_out.without_chosen) {
      left_out = Format(Tr("%s and %s"), {left_out, without_chosen});
    }
    lines.push_back(Format(Tr("%s in the list, more than the archive can index (%s): %s left out"),
                           {Players(result.listed), FormatCount(result.capacity), left_out}));
  } else if (result.leave_out.without_chosen) {
    lines.push_back(Format(Tr("%s left out (--rated-only)"), {without_chosen}));
  }
  if (result.long_ids != 0) {
    lines.push_back(Format(TrN("%s player with a FIDE ID of more than 8 digits written with a "
                               "blank code",
                               "%s players with a FIDE ID of more than 8 digits written with a "
                               "blank code",
                               result.long_ids),
                           {FormatCount(result.long_ids)}));
  }
  // Numbers keep the C locale's form (only the messages follow the user's
  // locale): "0.3 seconds" for scripts to read.
  char seconds_text[32];
  std::snprintf(seconds_text, sizeof seconds_text, "%.1f", seconds);
  lines.push_back((folder.empty() ? std::string(".") : folder) + "/TABULA.TXT: " +
                  Format(TrN("%s player written (%s), name key of %s characters, %s seconds",
                             "%s players written (%s), name key of %s characters, %s seconds",
                             result.written),
                         {FormatCount(result.written),
                          result.layout == Layout::kCombined
                              ? RatingWords(result.layout, result.rating)
                              : std::string(Tr("the list's rating")),
                          std::to_string(result.name_key_length), seconds_text}));
  if (result.change) {
    lines.push_back(Format(TrN("since the previous archive: %s player added, %s gone, %s ratings "
                               "changed",
                               "since the previous archive: %s players added, %s gone, %s ratings "
                               "changed",
                               result.change->added),
                           {FormatCount(result.change->added), FormatCount(result.change->gone),
                            FormatCount(result.change->ratings_changed)}));
  }
  return lines;
}

}  // namespace tabula::import
