// The companion of the player file, BASE.REC: for every record, in record
// order, what the 66-byte record cannot hold of the official list: the
// whole FIDE ID, the three ratings with their games and K factors, sex,
// birth year, federation and the titles in full. It belongs to one player
// file (the digest of its records is in its header) and is written and
// committed with it as a member of the set (archive/archive_set.h); an
// archive without it (an older one, or a player file edited and rebuilt
// with FPI) works as before, without what needs it.
//
// The players stand in blocks of up to 65,536, each block holding its
// players' values column by column, so that a column of the whole list (the
// ratings of one kind, to count ranks) is read in a few large pieces, and
// the file is written a block at a time. What sizes the rest stands in a
// trailer of 64 bytes at the end, written last. Numbers are little-endian.
//
//   offset width field
//        0       blocks           ceil(recordCount / 65536), each of n players:
//                  4n id           FIDE ID, 0 when none
//                  6n ratings      standard, rapid, blitz: 2n each, 0 when none
//                  6n games        the same three
//                  3n k            the same three K factors, 0 when none
//                  1n sexFlags     bits 0-1 sex (0 unknown, 1 M, 2 F), bit 2 a
//                                  woman by the list's flag, bit 3 inactive
//                  2n birthYear    0 when unknown
//                  2n federation   index into the federation table
//                  4n text         offset into the texts, 0xFFFFFFFF for none
//          8*idCount ID table      (id, record) ascending, the players with an ID
//    3*federationCount federations the record's three federation characters
//          textBytes texts         at an offset: one length byte, then
//                                  "TITLE|WOMEN'S TITLE|OTHER TITLES|FOA TITLE"
//   size-64    64 trailer:
//                  0 8 magic        "TABREC1" and a zero byte
//                  8 4 recordCount
//                 12 4 idCount
//                 16 8 playerDigest of the player file's records (archive/digest.h)
//                 24 4 federationCount
//                 28 4 textBytes
//                 32 32 reserved    0
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/archive_set.h"
#include "archive/problem.h"
#include "platform/file.h"

namespace tabula::archive {

constexpr std::size_t kCompanionTrailerSize = 64;
constexpr std::uint32_t kCompanionBlockPlayers = 65536;
// Bytes a player takes in a block.
constexpr std::size_t kCompanionPlayerBytes = 4 + 6 + 6 + 3 + 1 + 2 + 2 + 4;
constexpr std::uint32_t kNoText = 0xFFFFFFFF;

enum class Sex : std::uint8_t { kUnknown = 0, kMale = 1, kFemale = 2 };

// A player as the companion keeps him, the texts apart.
struct CompanionRow {
  std::uint32_t id = 0;
  std::array<std::uint16_t, 3> rating{};  // standard, rapid, blitz
  std::array<std::uint16_t, 3> games{};
  std::array<std::uint8_t, 3> k{};
  std::uint8_t sex_flags = 0;
  std::uint16_t birth_year = 0;
  std::array<char, 3> federation{' ', ' ', ' '};
  std::uint32_t text = kNoText;  // offset into the writer's texts
};

// Sex and flags packed as the companion keeps them.
std::uint8_t SexFlags(Sex sex, bool woman, bool inactive);

// A player read back, the texts included.
struct CompanionPlayer {
  CompanionRow row;
  Sex sex() const { return static_cast<Sex>(row.sex_flags & 3); }
  bool woman() const { return (row.sex_flags & 4) != 0; }
  bool inactive() const { return (row.sex_flags & 8) != 0; }
  std::string title, women_title, other_titles, foa_title;
};

// The titles of a player as the companion's texts hold them, empty when he
// has none.
std::string TitlesText(std::string_view title, std::string_view women_title,
                       std::string_view other_titles, std::string_view foa_title);

// Writes a companion: the rows come in record order, a piece at a time; the
// texts, which the rows' offsets point into, come at the end.
class CompanionWriter {
 public:
  CompanionWriter(platform::WritableFile& file, std::uint64_t records);
  // Gives 0 or the errno of a failed write.
  int Add(std::span<const CompanionRow> rows);
  // Gives 0, EINVAL when fewer or more rows came than announced, or an
  // errno. The file is not synced or closed.
  int Finish(std::uint64_t player_digest, std::string_view texts);

 private:
  int WriteBlock();

  platform::WritableFile& file_;
  std::uint64_t records_;
  std::uint64_t added_ = 0;
  std::vector<CompanionRow> block_;
  std::vector<std::uint8_t> bytes_;  // the block as it is written
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ids_;  // id, record
  std::vector<std::array<char, 3>> federations_;
  std::unordered_map<std::uint32_t, std::uint16_t> federation_index_;  // by the three characters
  int error_ = 0;
};

// The records and the player file digest a companion of `size` bytes says
// it belongs to; false when its trailer is not a companion's.
bool ReadCompanionIdentity(platform::RandomAccessFile& file, std::uint64_t size,
                           std::uint64_t* records, std::uint64_t* player_digest);

// A companion opened for reading, checked against the set it belongs to.
class Companion {
 public:
  // Opens BASE.REC when the set's manifest names it and it is the file the
  // manifest describes, for the player file of `records` records whose
  // records have `player_digest`. kMissing when the set has no companion,
  // kUnreadable, kDamaged or kMixedSet otherwise.
  // With `opened`, the manifest must still be that one: a reader that
  // opened a set earlier gets the companion of that very set or none.
  static Problem Open(platform::FileSystem& files, const std::string& base,
                      std::unique_ptr<Companion>* out, const SetManifest* opened = nullptr);

  std::uint32_t records() const { return records_; }
  // Record `record` (from 1). Gives false when it cannot be read.
  bool Read(std::uint32_t record, CompanionPlayer* player);
  // The records of the players with this FIDE ID, ascending.
  std::vector<std::uint32_t> FindId(std::uint32_t id);
  // The FIDE IDs of every record, at index record - 1 (0: none).
  bool Ids(std::vector<std::uint32_t>* ids);
  // For each rating kind, how many players come before record `record` in
  // the order of that rating (higher first, then the higher record
  // number), among all players and among those of its federation; the
  // counts of a kind the record has no rating in are 0. One pass over the
  // columns, a block at a time.
  bool CountBefore(std::uint32_t record, std::array<std::uint64_t, 3>* world,
                   std::array<std::uint64_t, 3>* federation);
  // A whole column of 16-bit values: the ratings of a kind (0-2), the
  // federations (3), or the games of a kind (4-6), by record from 1 at
  // index record - 1.
  bool Column16(int column, std::vector<std::uint16_t>* values);

 private:
  bool ReadBytes(std::uint64_t offset, std::span<std::uint8_t> out);
  // A whole column of little-endian values, a block at a time.
  template <typename T>
  bool ReadColumn(std::size_t column_start, std::vector<T>* values);
  // Where a player's value of a column of `width` bytes stands; `column_start`
  // is the column's offset in a full block, per player.
  std::uint64_t ValueOffset(std::uint32_t index, std::size_t column_start, std::size_t width) const;

  std::unique_ptr<platform::RandomAccessFile> file_;
  std::uint32_t records_ = 0;
  std::uint32_t id_count_ = 0;
  std::uint32_t federation_count_ = 0;
  std::uint32_t text_bytes_ = 0;
  std::uint64_t ids_offset_ = 0;
  std::uint64_t federations_offset_ = 0;
  std::uint64_t texts_offset_ = 0;
};

}  // namespace tabula::archive
