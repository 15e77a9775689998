#include "import/monthly_change.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "archive/bytes.h"
#include "archive/player_file.h"

namespace tabula::import {
namespace {

using IdAndRating = std::pair<std::uint64_t, std::uint32_t>;

// (FIDE ID, rating bytes) of every record with a code, in ID order.
std::vector<IdAndRating> IdsAndRatings(std::span<const std::uint8_t> records) {
  std::vector<IdAndRating> ids;
  ids.reserve(records.size() / archive::kPlayerRecordSize);
  for (std::size_t at = 0; at + archive::kPlayerRecordSize <= records.size();
       at += archive::kPlayerRecordSize) {
    auto record = records.subspan(at, archive::kPlayerRecordSize);
    const std::optional<std::uint64_t> id =
        archive::CodeNumber(archive::FieldOf(record, archive::kCodeField));
    if (!id) continue;
    std::uint32_t rating = 0;
    archive::ReadBe32(record, archive::kRatingField.offset, &rating);
    ids.emplace_back(*id, rating);
  }
  // Official lists come in ID order already, mostly.
  if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

MonthlyChange CompareByFideId(std::span<const std::uint8_t> old_records,
                              std::span<const std::uint8_t> new_records) {
  const std::vector<IdAndRating> old_ids = IdsAndRatings(old_records);
  const std::vector<IdAndRating> new_ids = IdsAndRatings(new_records);
  MonthlyChange change;
  std::size_t i = 0, j = 0;
  while (i < old_ids.size() || j < new_ids.size()) {
    if (j == new_ids.size() || (i < old_ids.size() && old_ids[i].first < new_ids[j].first)) {
      ++change.gone;
      ++i;
    } else if (i == old_ids.size() || new_ids[j].first < old_ids[i].first) {
      ++change.added;
      ++j;
    } else {
      change.ratings_changed += old_ids[i].second != new_ids[j].second;
      ++i;
      ++j;
    }
  }
  return change;
}

}  // namespace tabula::import
