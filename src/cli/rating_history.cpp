/*
 * Derives from the rating history what the history and top gainers answers print: a player's
 * months as CSV, the months holding one rating kind, and players ranked by their rating change
 * between two months. Gainers reads both months through History::States, keeps players rated in
 * both, filters them by the later month's federation, and orders them by change, later rating,
 * then ID. SignedChange formats the change column.
 */
#include "cli/rating_history.h"

#include <algorithm>

namespace tabula::cli {

std::string HistoryCsv(std::span<const archive::PlayerMonth> months) {
  std::string csv(kHistoryCsvHeader);
  csv += "\r\n";
  for (const archive::PlayerMonth& month : months) {
    csv += platform::MonthText(month.month);
    // A zero rating means none and becomes an empty field, so {2410, 0, 0} in February gives
    // "2025-02,2410,,".
    for (std::uint16_t rating : month.rating) {
      csv += ',';
      if (rating != 0) csv += std::to_string(rating);
    }
    csv += "\r\n";
  }
  return csv;
}

std::vector<platform::MonthNumber> MonthsHolding(const std::vector<archive::HistoryMonth>& months,
                                                 int kind) {
  std::vector<platform::MonthNumber> holding;
  for (const archive::HistoryMonth& month : months) {
    if (month.Holds(kind)) holding.push_back(month.month);
  }
  return holding;
}

bool Gainers(archive::History& history, int kind, platform::MonthNumber earlier,
             platform::MonthNumber later, std::string_view federation, std::uint64_t most,
             std::vector<Gain>* gains) {
  gains->clear();
  const platform::MonthNumber wanted[] = {earlier, later};
  std::vector<archive::HistoryState> states;
  std::vector<std::uint32_t> ids;
  // History::States must give exactly two states, earlier first, each with one value row per ID;
  // otherwise Gainers returns false.
  if (earlier >= later || !history.States(wanted, &states, &ids) || states.size() != 2) return false;
  const auto& before = states[0].values;
  const auto& after = states[1].values;
  if (before.size() != ids.size() || after.size() != ids.size()) return false;
  for (std::size_t p = 0; p < ids.size(); ++p) {
    const std::uint16_t from = before[p][kind];
    const std::uint16_t to = after[p][kind];
    // A zero in either month means unrated, so the player is skipped rather than ranked as a gain
    // from or to zero.
    if (from == 0 || to == 0) continue;
    const std::array<char, 3> fed = history.Federation(after[p][archive::kHistoryFederationField]);
    if (!federation.empty() && std::string_view(fed.data(), 3) != federation) continue;
    gains->push_back({ids[p], fed, from, to});
  }
  // Ties on change go to the higher later rating, then the lower ID, so two +20 gains that both
  // end at 2040 are ordered by ID.
  const auto first = [](const Gain& a, const Gain& b) {
    if (a.change() != b.change()) return a.change() > b.change();
    if (a.later != b.later) return a.later > b.later;
    return a.id < b.id;
  };
  // Only the first `most` in order: a count of ten out of a million is not
  // a whole sort.
  if (most < gains->size()) {
    std::partial_sort(gains->begin(), gains->begin() + static_cast<std::ptrdiff_t>(most), gains->end(), first);
    gains->resize(static_cast<std::size_t>(most));
  } else {
    std::sort(gains->begin(), gains->end(), first);
  }
  return true;
}

std::string SignedChange(int change) {
  std::string text = std::to_string(change);
  // Only positive changes get a sign added: 12 gives "+12", while 0 and -5 stay "0" and "-5".
  if (change > 0) text.insert(text.begin(), '+');
  return text;
}

}  // namespace tabula::cli
