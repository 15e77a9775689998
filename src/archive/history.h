// The rating history of a folder, BASE.HIS: every month of the official
// list that the folder has seen, each player's three ratings and federation
// at it, by FIDE ID. It outlives the sets beside it: an import adds its
// month, a past month's list adds to it alone, and a key rebuild leaves it
// be. It is replaced as a whole, written as BASE.NEW.HIS, synced and renamed
// into place under the folder's exclusive hold.
//
// A month costs what changed: each month holds the changes against the
// months before it, so a list whose ratings mostly stayed costs a few
// hundred kilobytes. A value stands until a later month changes it; a
// rating kind stands only in the months that hold it (a month filled from
// the standard list alone has no rapid or blitz ratings), the federation in
// every month. A rating 0 is no rating: the player was unrated, or absent
// from the list; a federation 0 is a player absent from the month's lists.
//
// Players are numbered from 0 in the order they first came, so that adding
// a month never renumbers the months already held. Numbers are
// little-endian.
//
//   offset  width             field
//        0                    the months' changes, one blob each:
//                   12*blocks   block index: (first player, offset of the
//                               block in the blob's data, check of the
//                               first player's number, 4 bytes, and the
//                               block's bytes), ascending
//                               data: blocks of up to 64 changed players,
//                               each a varint of its number less the
//                               previous one's in the block (0 for the
//                               first, whose number is the index's), a byte
//                               of the fields that changed (bits 0-2 the
//                               standard, rapid and blitz ratings, bit 3
//                               the federation), and a 16-bit value each
//   directory               32*months, ascending by month:
//                               0 4 month (year * 12 + month - 1)
//                               4 4 kinds held (bits 0-2)
//                               8 8 offset of its blob
//                              16 4 bytes of its blob
//                              20 4 blocks
//                              24 4 players changed
//                              28 4 reserved 0
//                    8*players  ID table: (FIDE ID, player number), by ID
//                 3*federations the federations' three characters; a player's
//                               federation value is its index here plus 1
//                               (0 none)
//                     4*chunks  a check of each 1,024 entries of the ID table
//   size-64     64  trailer:
//                     0 8 magic "TABHIS1" and a zero byte
//                     8 4 months
//                    12 4 players
//                    16 4 federations
//                    20 4 check of the directory, the federations and
//                         the ID table's checks
//                    24 8 offset of the directory
//                    32 8 digest of every byte before the trailer
//                    40 24 reserved 0
// A check is the low 32 bits of the digest (archive/digest.h) of the bytes it
// covers: a reader of one player's months reads a block a month and a piece
// of the ID table, and checks just those.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/problem.h"
#include "platform/file.h"
#include "platform/month.h"

namespace tabula::archive {

constexpr std::string_view kHistoryExtension = "HIS";
constexpr std::size_t kHistoryTrailerSize = 64;
constexpr std::size_t kHistoryMonthEntrySize = 32;
constexpr std::uint32_t kHistoryBlockPlayers = 64;
constexpr std::size_t kHistoryBlockEntrySize = 12;
constexpr std::size_t kHistoryIdChunk = 1024;
// The fields a month may change: the three ratings, then the federation.
constexpr int kHistoryFields = 4;
constexpr int kHistoryFederationField = 3;
constexpr std::uint8_t kAllRatingKinds = 7;

using platform::MonthNumber;

// A player of a list, as the history takes him.
struct HistoryRow {
  std::uint32_t id = 0;
  std::array<std::uint16_t, 3> rating{};  // standard, rapid, blitz; 0 none
  std::array<char, 3> federation{' ', ' ', ' '};
};

struct HistoryMonth {
  MonthNumber month = 0;
  std::uint8_t kinds = 0;  // bit k: the month holds rating kind k
  std::uint32_t changed = 0;  // players whose values it changed
  bool Holds(int kind) const { return (kinds >> kind) & 1; }
};

// What adding a list did.
struct HistoryAddition {
  bool changed = false;        // false: the history held that list already
  bool new_month = false;      // the month was not held before
  std::uint64_t new_players = 0;
  std::uint64_t players_changed = 0;  // by the month, against the months before it
  std::uint64_t bytes = 0;     // of the history now
  std::uint32_t months = 0;    // held now
};

// Adds the ratings of kinds `kinds` (bits 0-2) of month `month` from a list
// whose players are `rows` (any order; a FIDE ID 0 is left out, a repeated
// one counts once), replacing what the history held of those kinds for that
// month: a player not in the list has no rating of them that month. Adding
// the same list again changes nothing and writes nothing.
// REQUIRES: the caller holds the folder exclusively.
Problem AddToHistory(platform::FileSystem& files, const std::string& base, MonthNumber month,
                     std::uint8_t kinds, std::vector<HistoryRow> rows,
                     HistoryAddition* addition = nullptr);

// The two halves of AddToHistory, for a caller that adds to the history
// beside other work. The first writes the new history as BASE.NEW.HIS,
// synced, when it changes (addition->changed); the second renames that over
// BASE.HIS and syncs the folder. Nothing but the first's own new file is
// touched until the second.
// REQUIRES: the caller holds the folder exclusively through both.
Problem WriteHistoryAddition(platform::FileSystem& files, const std::string& base,
                             MonthNumber month, std::uint8_t kinds, std::vector<HistoryRow> rows,
                             HistoryAddition* addition);
Problem PutHistoryInPlace(platform::FileSystem& files, const std::string& base);

// A player's values at one month of the history.
struct PlayerMonth {
  MonthNumber month = 0;
  std::uint8_t kinds = 0;  // the rating kinds the month holds
  std::array<std::uint16_t, 3> rating{};  // 0: none, or a kind the month does not hold
  // The month's, or the last one known before it when he was not listed.
  std::array<char, 3> federation{' ', ' ', ' '};
  bool listed = false;  // in a list of the month
};

// Every player's values at one month, by player number.
struct HistoryState {
  MonthNumber month = 0;
  std::uint8_t kinds = 0;
  std::vector<std::array<std::uint16_t, kHistoryFields>> values;
};

// A history opened for reading. Reading answers every file, however
// damaged, with values or false; nothing is read outside the file.
class History {
 public:
  // kMissing when the folder has no history; kUnreadable or kDamaged.
  static Problem Open(platform::FileSystem& files, const std::string& base,
                      std::unique_ptr<History>* out);

  const std::vector<HistoryMonth>& months() const { return months_; }
  std::uint32_t players() const { return players_; }
  std::uint64_t size() const { return size_; }

  // The player's values at every month held, oldest first; empty when the
  // history does not know the ID. False when the file could not be read.
  bool Player(std::uint32_t id, std::vector<PlayerMonth>* out);
  // Every player's values at each of `months` (held months, ascending),
  // and the FIDE ID of each player number. False when the file could not
  // be read, is not whole (its digest) or a month is not held.
  bool States(std::span<const MonthNumber> months, std::vector<HistoryState>* states,
              std::vector<std::uint32_t>* ids);
  // The three characters of a federation value (blanks for 0 or unknown).
  std::array<char, 3> Federation(std::uint16_t value) const;

 private:
  bool ReadBytes(std::uint64_t offset, std::span<std::uint8_t> out);
  // The player number of `id`: false when the ID table cannot be read or
  // fails its check, *found false when it does not hold the ID.
  bool Number(std::uint32_t id, bool* found, std::uint32_t* number);

  std::unique_ptr<platform::RandomAccessFile> file_;
  std::uint64_t size_ = 0;
  std::uint32_t players_ = 0;
  std::uint64_t ids_offset_ = 0;
  std::uint64_t id_checks_offset_ = 0;
  std::vector<HistoryMonth> months_;
  std::vector<std::uint64_t> blob_offsets_;
  std::vector<std::uint32_t> blob_bytes_;
  std::vector<std::uint32_t> blob_blocks_;
  std::vector<std::array<char, 3>> federations_;
};

}  // namespace tabula::archive
