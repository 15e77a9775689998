/*
 * Turns an ImportResult into the lines shown when an import ends. Counts go through FormatCount,
 * and counted nouns go through TrN so the plural follows a number. Messages pass through Tr, while
 * numbers keep one fixed form. SummaryLines writes the list line first. When the list went into
 * the history only, it then stops after the history line. Otherwise it adds lines for players left
 * out, long IDs, the archive written and the change since the previous archive, and ends with
 * HistoryLine.
 */
#include "import/summary.h"

#include <cstdio>

#include "platform/translation.h"

namespace tabula::import {
std::string FormatCount(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it. 2301455 has 7
    // digits, so commas come before the digits at index 1 and index 4.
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
  // Reached only for a value outside the three cases; it falls back on LayoutName.
  return std::string(LayoutName(layout));
}

// The ratings a list gave the history.
std::string KindsWords(std::uint8_t kinds) {
  switch (kinds) {
    case 1: return Tr("the standard rating");
    case 2: return Tr("the rapid rating");
    case 4: return Tr("the blitz rating");
    // Any other value, 0 included, reads as all three ratings.
    default: return Tr("the standard, rapid and blitz ratings");
  }
}

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  // Decimal megabytes to one place: 2,500,000 bytes shows as 2.5.
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

std::string HistoryLine(const ImportResult& result, const std::string& folder) {
  const std::string month = platform::MonthText(result.month);
  std::string what;
  // An unchanged history reports the month as already held. Otherwise new_month chooses "added"
  // over "updated".
  if (!result.history.changed) {
    what = Format(Tr("%s already held (%s); nothing changed"), {month, KindsWords(result.history_kinds)});
  } else {
    what = Format(result.history.new_month ? Tr("%s added (%s): %s changed, %s new")
                                           : Tr("%s updated (%s): %s changed, %s new"),
                  {month, KindsWords(result.history_kinds), Players(result.history.players_changed),
                   FormatCount(result.history.new_players)});
  }
  // Only a month taken from the file date or the download date gets a note about --month; other
  // sources add none.
  if (result.month_from == ImportResult::MonthFrom::kFileDate) {
    what += std::string("; ") + Tr("the month of the list file's date (--month YYYY-MM gives another)");
  } else if (result.month_from == ImportResult::MonthFrom::kDownloadDate) {
    what += std::string("; ") + Tr("the month of the download (--month YYYY-MM gives another)");
  }
  what += std::string("; ") + Format(TrN("%s month, %s MB", "%s months, %s MB", result.history.months),
                        {FormatCount(result.history.months), Megabytes(result.history.bytes)});
  // An empty folder is shown as ".".
  return (folder.empty() ? std::string(".") : folder) + "/TABULA.HIS: " + what;
}

std::vector<std::string> SummaryLines(const ImportResult& result, const std::string& list_path,
                                      const std::string& folder, double seconds) {
  std::vector<std::string> lines;
  // Only zip and text are translated; any other source kind is shown as given.
  const std::string kind = result.source_kind == "zip"    ? Tr("zip")
                          : result.source_kind == "text" ? Tr("text")
                                                         : result.source_kind;
  lines.push_back(list_path + ": " + LayoutWords(result.layout) + " (" + kind + ", " +
                  std::string(EncodingName(result.encoding)) + "), " + Players(result.listed));
  if (result.history_only) {
    const std::string archive = (folder.empty() ? std::string(".") : folder) + "/TABULA.TXT";
    // When the history already holds a later month, the line names that month. Otherwise it says
    // the list goes into the history only.
    lines.push_back(
        result.newest_month && result.month < *result.newest_month
            ? Format(Tr("%s left as it is: the history holds %s, a later month"),
                     {archive, platform::MonthText(*result.newest_month)})
            : Format(Tr("%s left as it is: the list goes into the history only"), {archive}));
    lines.push_back(HistoryLine(result, folder));
    return lines;
  }
  const std::string without_chosen =
      Format(Tr("%s without a %s"),
             {FormatCount(result.left_without_chosen), RatingWords(result.layout, result.rating)});
  // With unrated players left out, the players without the chosen rating join the same line when
  // they are left out too. When only they are left out, they get their own --rated-only line.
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
  // The line appears only when some IDs were written with a blank code.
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
  // A combined list names its chosen rating; every other layout is described as having "the list's
  // rating".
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
    // The plural form follows the added count alone, though the gone and changed counts share the
    // sentence.
    lines.push_back(Format(TrN("since the previous archive: %s player added, %s gone, %s ratings "
                               "changed",
                               "since the previous archive: %s players added, %s gone, %s ratings "
                               "changed",
                               result.change->added),
                           {FormatCount(result.change->added), FormatCount(result.change->gone),
                            FormatCount(result.change->ratings_changed)}));
  }
  // The history line closes both forms of the summary.
  lines.push_back(HistoryLine(result, folder));
  return lines;
}

}  // namespace tabula::import
