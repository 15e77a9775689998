// The ID index BASE.IDX: every player's code in byte order with its record
// number, so that a player is found by FIDE ID with a binary search of a few
// small reads instead of a pass over the whole player file. It is rebuilt
// with the key file pair and carries what it was built from (the player
// file's size and a digest of records spread over it); a lookup that finds
// these changed, or a record whose code is not the one the index gives it,
// does not trust the index.
//
//   offset width field
//        0     8 magic          "TABIDX1" and a zero byte
//        8     4 entryCount     little-endian
//       12     4 recordCount    records of the player file it was built from
//       16     8 playerFileSize bytes of its records (a trailing end-of-file
//                               byte not counted), little-endian
//       24     8 digest         FNV-1a (64 bits) of the sampled records
//       32    32 reserved       0
//       64  12*n entries        ascending by code, then record number:
//                  0 8 code      the code trimmed (TrimmedField), zero-padded
//                  8 4 record    big-endian
// Records whose code is blank have no entry.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/player_file.h"
#include "archive/problem.h"
#include "platform/file.h"

namespace tabula::archive {

constexpr std::size_t kIdIndexHeaderSize = 64;
constexpr std::size_t kIdIndexEntrySize = 12;
constexpr std::size_t kIdLength = kCodeField.width;
constexpr const char* kIdIndexFileName = "TABULA.IDX";

// The header's numbers; the magic and the reserved bytes are the codec's.
struct IdIndexHeader {
  std::uint32_t entryCount = 0;
  std::uint32_t recordCount = 0;
  std::uint64_t playerFileSize = 0;
  std::uint64_t digest = 0;
  bool operator==(const IdIndexHeader&) const = default;
};

// Reserved bytes are written as 0.
std::array<std::uint8_t, kIdIndexHeaderSize> EncodeIdIndexHeader(const IdIndexHeader& header);
// Nothing when the bytes do not begin with the magic.
std::optional<IdIndexHeader> DecodeIdIndexHeader(
    std::span<const std::uint8_t, kIdIndexHeaderSize> bytes);

// One entry: the code as a big-endian number of its 8 zero-padded bytes
// (see CodeKey), then the record number.
std::array<std::uint8_t, kIdIndexEntrySize> EncodeIdIndexEntry(std::uint64_t code_key,
                                                               std::uint32_t record);

// FNV-1a over up to 16 records spread evenly over the player file (the first
// and the last among them) and over its size. Gives an errno, or 0.
int PlayerFileDigest(platform::RandomAccessFile& player_file, std::uint64_t size,
                     std::uint64_t* digest);

// The index of a player file whose records are handed over in order, a
// piece at a time; written once they have all come. Memory: 16 bytes a
// player.
class IdIndexBuilder {
 public:
  explicit IdIndexBuilder(std::uint64_t records);
  // Whole records, the first of them record number first + 1.
  void Add(std::span<const std::uint8_t> records, std::uint64_t first);
  // Orders the entries: the work of Write that needs no file, which may run
  // on another thread while the caller writes other files. Gives 0 or an
  // errno: EFBIG for more records than an index holds, EINVAL when not all
  // the records announced have come.
  int Prepare();
  // Writes the index (not synced, not closed), preparing it first if that
  // was not done. Gives 0 or an errno (those of Prepare, or a write's).
  int Write(platform::WritableFile& out);

 private:
  struct Item {
    std::uint64_t code;
    std::uint32_t record;
  };
  // A code of digits only, 4 bits a character (0 for none, a digit d as
  // d + 1): its order is the code's byte order, in half the memory.
  struct PackedItem {
    std::uint32_t packed;
    std::uint32_t record;
  };
  std::uint64_t records_;
  // The codes while every one is digits only; from the first that is not,
  // all of them in full.
  std::vector<PackedItem> packed_items_;
  std::vector<Item> items_;
  bool all_packed_ = true;
  bool prepared_ = false;
  std::uint64_t digest_ = 0;
  std::vector<std::uint64_t> sampled_;
  std::vector<std::uint8_t> sampled_bytes_;
};

// Reads the player file `player_path` from start to end and writes the index
// of its codes to `index_path` (the caller's temporary name, renamed into
// place by the caller), made durable. Gives 0, or the errno of what failed
// with the file it failed on in *failed_file (EFBIG: more records than an
// index holds); after a failure `index_path` is gone.
int WriteIdIndex(platform::FileSystem& files, const std::string& player_path,
                 const std::string& index_path, std::string* failed_file);

// Whether the player file has changed since the ID index beside it was
// built. The index is rebuilt with the key file pair, so a player file
// changed since then no longer matches its keys either, even when it holds
// as many records as they count. An archive without an ID index, or with
// one that cannot be read, gives false: nothing is known against it.
bool ChangedSinceIdIndex(platform::FileSystem& files, platform::RandomAccessFile& player_file);

// An index opened for lookups, checked against its player file.
class IdIndex {
 public:
  enum class State {
    kUsable,
    kMissing,   // the index file does not exist
    kDamaged,   // it cannot be read, or its layout is wrong
    kMismatch,  // it was built from another player file
  };

  // Opens the index and checks its header against the open player file.
  // problem() says what is wrong when the state is not kUsable: kMissing,
  // kUnreadable, kDamaged (detail "layout", "record" or "order") or
  // kOtherList.
  IdIndex(platform::FileSystem& files, const std::string& index_path,
          platform::RandomAccessFile& player_file);
  State state() const { return state_; }
  const Problem& problem() const { return problem_; }

  // The record numbers of the players whose code is `id`, ascending.
  // REQUIRES: state() is kUsable and `id` is 1 to 8 characters. The matching
  // entries and two neighbours on either side are checked: each record must
  // hold the code its entry gives it (else kMismatch), and the entries must
  // stand in order around `id` (else kDamaged); a failed check gives nothing.
  // Damage elsewhere in the entries is not looked for.
  std::vector<std::uint32_t> Find(std::string_view id);

 private:
  struct Entry {
    std::array<char, kIdLength> code{};
    std::uint32_t record = 0;
  };
  bool ReadEntry(std::uint32_t i, Entry* entry);
  // Whether record `entry.record` of the player file holds `entry.code`.
  bool RecordHolds(const Entry& entry);
  void Fail(State state, Problem problem);

  std::unique_ptr<platform::RandomAccessFile> file_;
  platform::RandomAccessFile& player_file_;
  State state_ = State::kMissing;
  std::string index_path_;
  Problem problem_;
  std::uint32_t entry_count_ = 0;
  std::uint32_t record_count_ = 0;
};

}  // namespace tabula::archive
