/*
 * Counts the players added, the players gone and the players whose rating changed between two
 * months' player records. Each span is cut into whole records, and each record gives an (ID,
 * rating) pair when its code reads as a number that fits 32 bits. Both pair lists are then put in
 * ID order and walked together.
 */
#include "import/monthly_change.h"

#include <algorithm>
#include <optional>

#include "archive/bytes.h"
#include "archive/player_file.h"
#include "archive/radix_sort.h"

namespace tabula::import {

void AddIdsAndRatings(std::span<const std::uint8_t> records, std::vector<IdAndRating>* ids) {
  // A trailing piece shorter than a record is never read.
  for (std::size_t at = 0; at + archive::kPlayerRecordSize <= records.size();
       at += archive::kPlayerRecordSize) {
    auto record = records.subspan(at, archive::kPlayerRecordSize);
    const std::optional<std::uint64_t> id =
        archive::CodeNumber(archive::FieldOf(record, archive::kCodeField));
    // An ID past 32 bits cannot sit in the pair, so its record counts in none of the three totals.
    if (!id || *id > UINT32_MAX) continue;
    std::uint32_t rating = 0;
    archive::ReadBe32(record, archive::kRatingField.offset, &rating);
    ids->emplace_back(static_cast<std::uint32_t>(*id), rating);
  }
}

void SortById(std::vector<IdAndRating>& ids) {
  if (std::is_sorted(ids.begin(), ids.end())) return;
  // By ID, then the few IDs listed more than once by rating: the order of
  // the pairs.
  archive::StableSortByKey32(ids, [](const IdAndRating& id) { return id.first; });
  // Example: (10,2100),(5,1),(10,2000) sorts by key to (5,1),(10,2100),(10,2000), and this run
  // pass then gives (10,2000),(10,2100).
  for (auto run = ids.begin(); run != ids.end();) {
    auto end = std::find_if(run + 1, ids.end(), [&](const IdAndRating& id) { return id.first != run->first; });
    if (end - run > 1) std::sort(run, end);
    run = end;
  }
}

MonthlyChange CompareSorted(const std::vector<IdAndRating>& old_ids,
                            const std::vector<IdAndRating>& new_ids) {
  MonthlyChange change;
  std::size_t i = 0, j = 0;
  while (i < old_ids.size() || j < new_ids.size()) {
    // Old [10,20] against new [10,30]: 10 matches, 20 < 30 counts as gone, then 30 counts as
    // added.
    if (j == new_ids.size() || (i < old_ids.size() && old_ids[i].first < new_ids[j].first)) {
      ++change.gone;
      ++i;
    } else if (i == old_ids.size() || new_ids[j].first < old_ids[i].first) {
      ++change.added;
      ++j;
    } else {
      // Copies of one ID pair off in order, and a surplus copy counts as added or gone.
      change.ratings_changed += old_ids[i].second != new_ids[j].second;
      ++i;
      ++j;
    }
  }
  return change;
}

MonthlyChange CompareByFideId(std::span<const std::uint8_t> old_records,
                              std::span<const std::uint8_t> new_records) {
  std::vector<IdAndRating> old_ids, new_ids;
  AddIdsAndRatings(old_records, &old_ids);
  AddIdsAndRatings(new_records, &new_ids);
  SortById(old_ids);
  SortById(new_ids);
  return CompareSorted(old_ids, new_ids);
}

}  // namespace tabula::import
