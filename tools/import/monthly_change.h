// The change from one month's player file to the next, by FIDE ID: the
// players added, those gone, and those whose rating changed. A player takes
// part by his FIDE ID: the record's code where it reads as one
// (archive::CodeNumber), or the full ID that the archive's companion keeps,
// nine digits included, where the caller has it.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tabula::import {

struct MonthlyChange {
  std::uint64_t added = 0;
  std::uint64_t gone = 0;
  std::uint64_t ratings_changed = 0;
};

// A FIDE ID with the bytes of its player's rating field.
using IdAndRating = std::pair<std::uint32_t, std::uint32_t>;

// Adds the (FIDE ID, rating bytes) of every whole record whose code reads
// as a FIDE ID.
void AddIdsAndRatings(std::span<const std::uint8_t> records, std::vector<IdAndRating>* ids);

// Puts the pairs in order of ID (then rating): a radix sort, or nothing
// when they stand in order already, as an official list's mostly do.
void SortById(std::vector<IdAndRating>& ids);

// The change between two months' pairs, each in ID order (SortById).
MonthlyChange CompareSorted(const std::vector<IdAndRating>& old_ids,
                            const std::vector<IdAndRating>& new_ids);

// Both spans hold whole player records, in any order; ratings are compared
// as the records write them.
MonthlyChange CompareByFideId(std::span<const std::uint8_t> old_records,
                              std::span<const std::uint8_t> new_records);

}  // namespace tabula::import
