// The change from one month's player file to the next, by FIDE ID: the
// players added, those gone, and those whose rating changed. Only records
// whose code reads as a FIDE ID (archive::CodeNumber) take part; players
// with a blank code (a FIDE ID of more than 8 digits) cannot be compared.
#pragma once

#include <cstdint>
#include <span>

namespace tabula::import {

struct MonthlyChange {
  std::uint64_t added = 0;
  std::uint64_t gone = 0;
  std::uint64_t ratings_changed = 0;
};

// Both spans hold whole player records, in any order. Ratings are compared
// as the records write them.
MonthlyChange CompareByFideId(std::span<const std::uint8_t> old_records,
                              std::span<const std::uint8_t> new_records);

}  // namespace tabula::import
