/*
 * Keeps each player's month-by-month values in one file and reads them. A month is a blob of
 * blocks of delta-coded changes behind a checked block index. After the blobs come the month
 * directory, the ID-to-number table, three-byte federation codes, one check per piece of the ID
 * table, and a trailer with counts, the directory offset, a digest of every byte before it and a
 * check of the tables. WriteHistoryAddition writes the file under the new name and
 * PutHistoryInPlace renames it over the final one. History reads only the small tables at open,
 * and at most one block per month for a player.
 */
#include "archive/history.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unordered_map>

#include "archive/archive_set.h"
#include "archive/bytes.h"
#include "archive/digest.h"
#include "archive/radix_sort.h"

namespace tabula::archive {
namespace {

// The explicit length keeps the terminating zero, so the magic is eight bytes, the first eight of
// every trailer.
constexpr std::string_view kMagic{"TABHIS1\0", 8};
// Bit of the federation field in a change's field mask; Reconcile treats it as held by every
// month, whatever the month's kinds.
constexpr std::uint8_t kFederationBit = 1 << kHistoryFederationField;
// Five groups of seven bits cover 35 bits, enough for any 32-bit value; ReadVarint refuses a sixth
// byte.
constexpr std::size_t kLongestVarint = 5;
// A block's varints and values come to at most this.
constexpr std::size_t kLongestBlock = kHistoryBlockPlayers * (kLongestVarint + 1 + 2 * kHistoryFields);
// Federation values are 16-bit and start at 1, with 0 meaning not listed; both DecodeTrailer and
// WriteHistoryAddition hold the count to this cap.
constexpr std::uint32_t kMostFederations = 65534;

using Values = std::array<std::uint16_t, kHistoryFields>;

// What one month changed for one player.
struct Change {
  // Number of the player as the ID table assigns it, an index into per-player state, not the
  // player's ID.
  std::uint32_t player = 0;
  std::uint8_t fields = 0;  // bit f: values[f] is the new value of field f
  // Only the entries whose bit is set in fields are written or applied; the others may hold
  // anything.
  Values values{};
};

// Little-endian base 128: seven bits per byte, low bits first, with the high bit set on every byte
// but the last; 300 becomes 0xAC 0x02.
void AppendVarint(std::string* out, std::uint32_t value) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

// Advances *at past the bytes read. Fails when the input ends first, when five bytes all carry the
// high bit, or when the value exceeds 32 bits; accumulating in 64 bits keeps the fifth byte's top
// bits for that check.
bool ReadVarint(std::span<const std::uint8_t> in, std::size_t* at, std::uint32_t* value) {
  std::uint64_t result = 0;
  for (std::size_t i = 0; i < kLongestVarint; ++i) {
    if (*at >= in.size()) return false;
    const std::uint8_t byte = in[(*at)++];
    result |= std::uint64_t{byte & 0x7Fu} << (7 * i);
    if ((byte & 0x80) == 0) {
      if (result > UINT32_MAX) return false;
      *value = static_cast<std::uint32_t>(result);
      return true;
    }
  }
  return false;
}

// Low byte first.
void AppendLe16(std::string* out, std::uint16_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>(value >> 8));
}

// Eight bytes, least significant first.
void AppendLe64(std::string* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// The check of a block, or of a piece of the ID table: 32 bits of its digest.
std::uint32_t Check(std::span<const std::uint8_t> bytes) {
  // Keeps the low 32 bits of the 64-bit XXH3 digest.
  return static_cast<std::uint32_t>(DigestOf(bytes));
}

// The check of a block: its first player's number and its bytes.
std::uint32_t BlockCheck(std::uint32_t first, std::span<const std::uint8_t> bytes) {
  // The first player's number goes into the digest ahead of the bytes, so a block's bytes pass
  // only under the index entry that names its own first player. Streaming both into one Digest
  // gives the same value as digesting them joined.
  std::array<std::uint8_t, 4> number{};
  WriteLe32(number, 0, first);
  Digest digest;
  digest.Add(number);
  digest.Add(bytes);
  return static_cast<std::uint32_t>(digest.Value());
}

// How many checks the ID table of `players` has: one for each
// kHistoryIdChunk entries.
std::uint64_t IdChecks(std::uint64_t players) { return (players + kHistoryIdChunk - 1) / kHistoryIdChunk; }

// A month's changes, by player, as its blob; `blocks` says how many blocks.
std::string EncodeBlob(std::span<const Change> changes, std::uint32_t* blocks) {
  // The blob is an index of one entry per block (first player, offset of the block within the
  // data, block check), followed by the data. Changes must be sorted by player with no player
  // twice, since each later change stores only its distance from the one before.
  std::string index, data;
  index.reserve((changes.size() / kHistoryBlockPlayers + 1) * kHistoryBlockEntrySize);
  data.reserve(changes.size() * 6);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> starts;  // first player, offset
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Change& change = changes[i];
    // A new block starts every kHistoryBlockPlayers changes. Its first change stores 0 instead of
    // a distance, because its player is in the index: players 5, 7 and 12 in one block store 0, 2
    // and 5.
    const bool first = i % kHistoryBlockPlayers == 0;
    if (first) starts.emplace_back(change.player, static_cast<std::uint32_t>(data.size()));
    AppendVarint(&data, first ? 0 : change.player - changes[i - 1].player);
    // Then the field mask, and one little-endian value for each set bit, in field order.
    data.push_back(static_cast<char>(change.fields));
    for (int f = 0; f < kHistoryFields; ++f) {
      if (change.fields & (1 << f)) AppendLe16(&data, change.values[f]);
    }
  }
  for (std::size_t b = 0; b < starts.size(); ++b) {
    // A block ends where the next one starts, and the last block ends at the end of the data.
    const std::size_t end = b + 1 < starts.size() ? starts[b + 1].second : data.size();
    AppendLe32(&index, starts[b].first);
    AppendLe32(&index, starts[b].second);
    // The check covers only this block's data bytes, keyed by its first player.
    AppendLe32(&index, BlockCheck(starts[b].first, AsBytes(std::string_view(data).substr(
                                                       starts[b].second, end - starts[b].second))));
  }
  *blocks = static_cast<std::uint32_t>(starts.size());
  // Index offsets count from the start of the data, not of the blob; no changes give zero blocks
  // and an empty blob.
  return index + data;
}

// Decodes one block of `data` (its bytes alone), whose first player is
// `first`, appending its changes; false for anything but a whole block of
// ascending players below `players`.
bool DecodeBlock(std::span<const std::uint8_t> data, std::uint32_t first, std::uint32_t players,
                 std::vector<Change>* out) {
  std::size_t at = 0;
  std::uint32_t player = first;
  // A first player outside the table fails before anything is read.
  if (first >= players) return false;
  for (std::uint32_t n = 0; at < data.size(); ++n) {
    std::uint32_t step = 0;
    // More than kHistoryBlockPlayers changes, or a bad varint, makes the block damaged.
    if (n == kHistoryBlockPlayers || !ReadVarint(data, &at, &step)) return false;
    // The step is 0 exactly on the first change, so players strictly ascend; comparing with
    // players - player keeps player + step from wrapping.
    if ((n == 0) != (step == 0) || step > players - player) return false;
    player += step;
    // A change needs its mask byte after the step.
    if (player >= players || at >= data.size()) return false;
    Change change;
    change.player = player;
    change.fields = data[at++];
    // An empty mask, or bits above the last field, is refused.
    if (change.fields == 0 || change.fields >= (1 << kHistoryFields)) return false;
    for (int f = 0; f < kHistoryFields; ++f) {
      if (!(change.fields & (1 << f))) continue;
      // A value cut off by the block's end fails in ReadLe16.
      if (!ReadLe16(data, at, &change.values[f])) return false;
      at += 2;
    }
    out->push_back(change);
  }
  return true;
}

// Every change of a blob of `blocks` blocks, by player; false when it is
// not a whole blob.
bool DecodeBlob(std::span<const std::uint8_t> blob, std::uint32_t blocks, std::uint32_t players,
                std::vector<Change>* out) {
  // Starts empty; on false, out may still hold the changes of blocks decoded before the fault.
  out->clear();
  // The index must fit in the blob; dividing avoids an overflowing multiplication.
  if (blob.size() / kHistoryBlockEntrySize < blocks) return false;
  const std::span<const std::uint8_t> data = blob.subspan(std::size_t{blocks} * kHistoryBlockEntrySize);
  std::uint32_t previous_first = 0;
  for (std::uint32_t b = 0; b < blocks; ++b) {
    const std::size_t entry = std::size_t{b} * kHistoryBlockEntrySize;
    // The last block ends at the end of the data; any other ends where the next entry's offset
    // says.
    std::uint32_t first = 0, start = 0, check = 0, end = static_cast<std::uint32_t>(data.size());
    ReadLe32(blob, entry, &first);
    ReadLe32(blob, entry + 4, &start);
    ReadLe32(blob, entry + 8, &check);
    if (b + 1 < blocks) ReadLe32(blob, entry + kHistoryBlockEntrySize + 4, &end);
    // Firsts must ascend, each block must be non-empty and inside the data, and the first block
    // must start at offset 0, so the blocks tile the data with no gap or overlap.
    if ((b > 0 && first <= previous_first) || start >= end || end > data.size() ||
        (b == 0 && start != 0)) {
      return false;
    }
    // A block's first player must come after the last player of the block before it.
    if (!out->empty() && first <= out->back().player) return false;
    const std::span<const std::uint8_t> block = data.subspan(start, end - start);
    // Each block must pass its own check and decode whole, bounded by players.
    if (BlockCheck(first, block) != check || !DecodeBlock(block, first, players, out)) return false;
    previous_first = first;
  }
  // Zero blocks make a whole blob only when nothing follows the empty index.
  return blocks != 0 || data.empty();
}

// Each player number must be below the size of state; DecodeBlob's bound on players assures this
// when that bound is at most the size.
void Apply(std::span<const Change> changes, std::vector<Values>* state) {
  for (const Change& change : changes) {
    Values& values = (*state)[change.player];
    for (int f = 0; f < kHistoryFields; ++f) {
      if (change.fields & (1 << f)) values[f] = change.values[f];
    }
  }
}

// Packs the three bytes into one 24-bit key, code[0] lowest, so each distinct code gets its own
// key.
std::uint32_t FederationKey(const std::array<char, 3>& code) {
  return static_cast<std::uint8_t>(code[0]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 16;
}

// A directory entry: the month with its kinds and count of changed players, and where its blob
// lies.
struct MonthEntry {
  HistoryMonth month;
  // Absolute file offset of the blob.
  std::uint64_t offset = 0;
  std::uint32_t bytes = 0;
  // Number of blocks in the blob's index.
  std::uint32_t blocks = 0;
};

// Trailer layout by byte: magic 0 to 7, months at 8, players at 12, federations at 16, tables
// check at 20, directory offset at 24, digest at 32, and zeros from 40 to the end.
struct Trailer {
  std::uint32_t months = 0, players = 0, federations = 0;
  std::uint64_t directory = 0, digest = 0;
  std::uint32_t tables_check = 0;
};

// The trailer of a file of `size` bytes, checked against the size: the
// directory and the tables after it fill the file to the trailer exactly.
bool DecodeTrailer(std::span<const std::uint8_t> bytes, std::uint64_t size, Trailer* trailer) {
  // Fails on a wrong length, a file smaller than a trailer, or a wrong magic.
  if (bytes.size() != kHistoryTrailerSize || size < kHistoryTrailerSize ||
      std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) {
    return false;
  }
  ReadLe32(bytes, 8, &trailer->months);
  ReadLe32(bytes, 12, &trailer->players);
  ReadLe32(bytes, 16, &trailer->federations);
  ReadLe64(bytes, 24, &trailer->directory);
  ReadLe64(bytes, 32, &trailer->digest);
  ReadLe32(bytes, 20, &trailer->tables_check);
  // Every byte from 40 on must be zero.
  if (std::any_of(bytes.begin() + 40, bytes.end(), [](std::uint8_t b) { return b != 0; })) {
    return false;
  }
  // Bytes the directory and tables must take: the month entries, 8 per ID table entry, 3 per
  // federation and 4 per ID piece check.
  const std::uint64_t tables = std::uint64_t{trailer->months} * kHistoryMonthEntrySize +
                               std::uint64_t{trailer->players} * 8 +
                               std::uint64_t{trailer->federations} * 3 + IdChecks(trailer->players) * 4;
  // Checking directory first keeps size - kHistoryTrailerSize - directory from wrapping.
  return trailer->federations <= kMostFederations && trailer->directory <= size - kHistoryTrailerSize &&
         size - kHistoryTrailerSize - trailer->directory == tables;
}

// The directory's entries, checked: ascending months, blobs inside the body.
bool DecodeDirectory(std::span<const std::uint8_t> bytes, const Trailer& trailer,
                     std::vector<MonthEntry>* entries) {
  // bytes starts at the directory and must hold trailer.months entries.
  entries->clear();
  for (std::uint32_t i = 0; i < trailer.months; ++i) {
    const std::size_t at = std::size_t{i} * kHistoryMonthEntrySize;
    MonthEntry entry;
    std::uint32_t month = 0, kinds = 0;
    ReadLe32(bytes, at, &month);
    // The kinds are read as 32 bits and refused above kAllRatingKinds before they are narrowed.
    ReadLe32(bytes, at + 4, &kinds);
    ReadLe64(bytes, at + 8, &entry.offset);
    ReadLe32(bytes, at + 16, &entry.bytes);
    ReadLe32(bytes, at + 20, &entry.blocks);
    ReadLe32(bytes, at + 24, &entry.month.changed);
    entry.month.month = static_cast<MonthNumber>(month);
    entry.month.kinds = static_cast<std::uint8_t>(kinds);
    // Blob limits are written as subtractions so offset + bytes cannot wrap. A blob must end by
    // the directory, be large enough for its block index, and months must strictly ascend.
    if (kinds > kAllRatingKinds || entry.offset > trailer.directory ||
        entry.bytes > trailer.directory - entry.offset ||
        entry.bytes / kHistoryBlockEntrySize < entry.blocks ||
        (i > 0 && entry.month.month <= entries->back().month.month)) {
      return false;
    }
    entries->push_back(entry);
  }
  return true;
}

// A whole history file read into memory and checked.
struct WholeHistory {
  // The file's bytes; the spans Blob hands out point into them.
  std::vector<std::uint8_t> bytes;
  Trailer trailer;
  std::vector<MonthEntry> months;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;  // (id, number) by id
  std::vector<std::array<char, 3>> federations;

  // Valid for entries DecodeDirectory accepted, whose blobs end by the directory.
  std::span<const std::uint8_t> Blob(const MonthEntry& entry) const {
    return std::span<const std::uint8_t>(bytes).subspan(entry.offset, entry.bytes);
  }
};

// A kDamaged problem naming the file and the part that failed.
Problem Damaged(const std::string& name, const char* what) {
  return Problem(ProblemKind::kDamaged, name, what);
}

// The history `file`, named `name`, read whole and checked: its digest, its
// directory and tables, the checks of its ID table.
Problem ReadWholeHistory(platform::RandomAccessFile& file, const std::string& name,
                         WholeHistory* whole) {
  std::uint64_t size = 0;
  if (int error = file.Size(&size)) return Problem(ProblemKind::kUnreadable, name, "", error);
  // Files over 2^34 bytes (16 GiB) are refused before the buffer is allocated.
  if (size > (std::uint64_t{1} << 34)) return Damaged(name, "larger than any history");
  // The file's real size, not a size it claims, sizes the buffer.
  whole->bytes.resize(static_cast<std::size_t>(size));
  // One read takes the whole file; a short one means the file ended early.
  platform::ReadResult read = file.ReadAt(0, whole->bytes);
  if (read.error != 0) return Problem(ProblemKind::kUnreadable, name, "", read.error);
  if (read.bytes != size) return Damaged(name, "shorter than its size");
  const std::span<const std::uint8_t> bytes(whole->bytes);
  // The trailer is checked against the real size, so the directory and tables cannot reach past
  // the file.
  if (size < kHistoryTrailerSize ||
      !DecodeTrailer(bytes.subspan(size - kHistoryTrailerSize), size, &whole->trailer)) {
    return Damaged(name, "no history trailer");
  }
  Digest digest;
  // The digest covers every byte before the trailer: blobs, directory and tables.
  digest.Add(bytes.subspan(0, size - kHistoryTrailerSize));
  if (digest.Value() != whole->trailer.digest) return Damaged(name, "digest");
  const Trailer& trailer = whole->trailer;
  // Walks the tables after the directory in file order: ID table, federations, ID checks.
  std::size_t at = trailer.directory;
  if (!DecodeDirectory(bytes.subspan(at), trailer, &whole->months)) {
    return Damaged(name, "directory");
  }
  at += std::size_t{trailer.months} * kHistoryMonthEntrySize;
  whole->ids.resize(trailer.players);
  std::vector<bool> seen(trailer.players, false);
  // IDs must be nonzero and strictly ascending, and each number must be below players and seen
  // once, so the numbers are a permutation of 0 to players - 1.
  for (std::uint32_t i = 0; i < trailer.players; ++i) {
    auto& [id, number] = whole->ids[i];
    ReadLe32(bytes, at + i * 8, &id);
    ReadLe32(bytes, at + i * 8 + 4, &number);
    if (number >= trailer.players || seen[number] || id == 0 ||
        (i > 0 && id <= whole->ids[i - 1].first)) {
      return Damaged(name, "ID table");
    }
    seen[number] = true;
  }
  at += std::size_t{trailer.players} * 8;
  // Federation codes are three raw bytes each, with the code of value v at index v - 1.
  whole->federations.resize(trailer.federations);
  for (std::uint32_t i = 0; i < trailer.federations; ++i) {
    std::memcpy(whole->federations[i].data(), bytes.data() + at + i * 3, 3);
  }
  // The checks a reader of one player relies on must hold as well.
  Digest tables;
  // The tables check digests the directory, then everything from the federations to the trailer,
  // skipping the ID table, which its piece checks cover; the order matches the writer's.
  tables.Add(bytes.subspan(trailer.directory, std::size_t{trailer.months} * kHistoryMonthEntrySize));
  tables.Add(bytes.subspan(at, size - kHistoryTrailerSize - at));
  if (static_cast<std::uint32_t>(tables.Value()) != trailer.tables_check) {
    return Damaged(name, "directory");
  }
  // Each piece of kHistoryIdChunk entries, the last possibly shorter, must match its stored check,
  // kept after the federations.
  for (std::uint64_t chunk = 0; chunk < IdChecks(trailer.players); ++chunk) {
    const std::size_t first = static_cast<std::size_t>(chunk * kHistoryIdChunk);
    const std::size_t entries = std::min<std::size_t>(trailer.players - first, kHistoryIdChunk);
    std::uint32_t check = 0;
    ReadLe32(bytes, at + std::size_t{trailer.federations} * 3 + chunk * 4, &check);
    if (Check(bytes.subspan(trailer.directory + std::size_t{trailer.months} * kHistoryMonthEntrySize + first * 8,
                            entries * 8)) != check) {
      return Damaged(name, "ID table");
    }
  }
  return {};
}

// The file being written, digested as it goes.
class HistoryOutput {
 public:
  // Holds a reference to file, which must outlive it; it never closes the file.
  explicit HistoryOutput(platform::WritableFile& file) : file_(file) {}
  // After the first failed append every later one is skipped; the caller reads error() once,
  // before the trailer.
  void Append(std::string_view bytes) {
    if (error_ != 0) return;
    error_ = file_.Append(bytes);
    digest_.Add(bytes);
    size_ += bytes.size();
  }
  void Append(std::span<const std::uint8_t> bytes) {
    Append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // Bytes appended so far, which is the offset the next blob gets in the file.
  std::uint64_t size() const { return size_; }
  std::uint64_t digest() const { return digest_.Value(); }
  int error() const { return error_; }

 private:
  platform::WritableFile& file_;
  Digest digest_;
  std::uint64_t size_ = 0;
  int error_ = 0;
};

// A value that the new month changed from what the months after it took
// for granted: the old chain of months had `before` there, the new one has
// `after`, until a later month that holds the field sets it.
struct Divergence {
  std::uint32_t player;
  std::uint8_t field;
  std::uint16_t before, after;
};

// Brings a later month's changes in line with the new month before it:
// each divergence in a field the month holds ends here.
void Reconcile(std::uint8_t kinds, std::vector<Divergence>* divergences, std::vector<Change>* changes) {
  // A month holds its own rating kinds and always the federation.
  const std::uint8_t held = kinds | kFederationBit;
  std::vector<Change> added;
  std::vector<Divergence> kept;
  std::size_t c = 0;
  // Both lists must be in player order: divergences are produced that way, and changes come from
  // DecodeBlob, so one forward pass with c suffices.
  for (const Divergence& d : *divergences) {
    if (!(held & (1 << d.field))) {
      kept.push_back(d);
      continue;
    }
    while (c < changes->size() && (*changes)[c].player < d.player) ++c;
    Change* change = c < changes->size() && (*changes)[c].player == d.player ? &(*changes)[c] : nullptr;
    const std::uint8_t bit = static_cast<std::uint8_t>(1 << d.field);
    // The month sets the field itself. When it sets the new value the bit is dropped as redundant;
    // otherwise its own value stands. Either way the divergence ends here.
    if (change != nullptr && (change->fields & bit)) {
      if (change->values[d.field] == d.after) change->fields &= static_cast<std::uint8_t>(~bit);
    } else if (change != nullptr) {
      change->fields |= bit;
      change->values[d.field] = d.before;
    } else if (!added.empty() && added.back().player == d.player) {
      added.back().fields |= bit;
      added.back().values[d.field] = d.before;
    } else {
      // Say the new month moved field 0 of player 4 from 1500 to 1520, and this month, holding
      // field 0, never mentioned player 4: it gets a change back to 1500, the value it showed
      // before.
      Change fresh;
      fresh.player = d.player;
      fresh.fields = bit;
      fresh.values[d.field] = d.before;
      added.push_back(fresh);
    }
  }
  *divergences = std::move(kept);
  // added is in player order and holds no player already in changes, so the merge keeps changes
  // sorted and unique.
  if (!added.empty()) {
    std::vector<Change> merged;
    merged.reserve(changes->size() + added.size());
    std::merge(changes->begin(), changes->end(), added.begin(), added.end(), std::back_inserter(merged),
               [](const Change& a, const Change& b) { return a.player < b.player; });
    *changes = std::move(merged);
  }
  // Changes left empty by dropped bits leave the blob.
  std::erase_if(*changes, [](const Change& change) { return change.fields == 0; });
}

}  // namespace

// Writes the new file, and renames it into place only when the list changed something; a null
// addition is replaced by a local one.
Problem AddToHistory(platform::FileSystem& files, const std::string& base, MonthNumber month,
                     std::uint8_t kinds, std::vector<HistoryRow> rows, HistoryAddition* addition) {
  HistoryAddition local;
  if (addition == nullptr) addition = &local;
  if (Problem problem = WriteHistoryAddition(files, base, month, kinds, std::move(rows), addition);
      !problem.ok() || !addition->changed) {
    return problem;
  }
  return PutHistoryInPlace(files, base);
}

// Produces the new history under the new name without touching the final file; the caller renames
// it with PutHistoryInPlace. When the history already holds this list, it writes nothing and
// leaves addition->changed false.
Problem WriteHistoryAddition(platform::FileSystem& files, const std::string& base, MonthNumber month,
                             std::uint8_t kinds, std::vector<HistoryRow> rows,
                             HistoryAddition* addition) {
  HistoryAddition local;
  if (addition == nullptr) addition = &local;
  *addition = {};
  // Kind bits outside kAllRatingKinds are dropped.
  kinds &= kAllRatingKinds;
  const std::string name = FinalName(base, kHistoryExtension);
  const std::string new_name = NewName(base, kHistoryExtension);
  WholeHistory old;
  std::unique_ptr<platform::RandomAccessFile> old_file;
  // A missing history is a start from empty: old keeps zero months, players and federations.
  if (int error = files.OpenForReading(name, &old_file); error != 0 && error != ENOENT) {
    return Problem(ProblemKind::kUnreadable, name, "", error);
  } else if (error == 0) {
    if (Problem problem = ReadWholeHistory(*old_file, name, &old); !problem.ok()) return problem;
  }

  // The list's players by ID, each once.
  std::erase_if(rows, [](const HistoryRow& row) { return row.id == 0; });
  // ID 0 is dropped because the ID table refuses it. The sort is stable and unique keeps the first
  // of each run, so the earliest row of a repeated ID wins.
  if (!std::is_sorted(rows.begin(), rows.end(),
                      [](const HistoryRow& a, const HistoryRow& b) { return a.id < b.id; })) {
    StableSortByKey32(rows, [](const HistoryRow& row) { return row.id; });
  }
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const HistoryRow& a, const HistoryRow& b) { return a.id == b.id; }),
             rows.end());

  // Numbers for the players not seen before, after the others, in ID order;
  // the new ID table is the old one with them merged in.
  const std::uint32_t old_players = old.trailer.players;
  std::vector<std::uint32_t> row_player(rows.size());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;
  ids.reserve(old.ids.size() + rows.size());
  {
    std::uint32_t next = old_players;
    std::size_t o = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      while (o < old.ids.size() && old.ids[o].first < rows[r].id) ids.push_back(old.ids[o++]);
      if (o < old.ids.size() && old.ids[o].first == rows[r].id) {
        row_player[r] = old.ids[o].second;
        ids.push_back(old.ids[o++]);
      } else {
        // New players get numbers from old_players up, in ID order: with 10 old players, two new
        // IDs get 10 and 11.
        row_player[r] = next;
        ids.emplace_back(rows[r].id, next++);
      }
    }
    ids.insert(ids.end(), old.ids.begin() + static_cast<std::ptrdiff_t>(o), old.ids.end());
    addition->new_players = next - old_players;
  }
  const auto players = static_cast<std::uint32_t>(ids.size());

  // The federations, each a value from 1; new ones after the others.
  std::vector<std::array<char, 3>> federations = old.federations;
  std::unordered_map<std::uint32_t, std::uint16_t> federation_value;
  for (std::size_t i = 0; i < federations.size(); ++i) {
    // The code at index i gets value i + 1, and 0 stays for a player not listed.
    federation_value.emplace(FederationKey(federations[i]), static_cast<std::uint16_t>(i + 1));
  }
  // What the list says of each player, by number (row index + 1, 0 none).
  std::vector<std::uint32_t> row_of(players, 0);
  std::vector<std::uint16_t> row_federation(rows.size(), 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    row_of[row_player[r]] = static_cast<std::uint32_t>(r + 1);
    const std::uint32_t key = FederationKey(rows[r].federation);
    auto it = federation_value.find(key);
    if (it == federation_value.end()) {
      // A list that would take the count past kMostFederations is refused, as DecodeTrailer would
      // refuse the file.
      if (federations.size() >= kMostFederations) return Damaged(name, "too many federations");
      federations.push_back(rows[r].federation);
      // A new code's value is the count after adding it.
      it = federation_value.emplace(key, static_cast<std::uint16_t>(federations.size())).first;
    }
    row_federation[r] = it->second;
  }

  // The months before the new one, replayed.
  std::vector<Values> state(players, Values{});
  std::vector<Change> changes;
  std::size_t at = 0;
  // Months before the new one are decoded with the old player count, which holds because their
  // numbers predate the new players.
  for (; at < old.months.size() && old.months[at].month.month < month; ++at) {
    if (!DecodeBlob(old.Blob(old.months[at]), old.months[at].blocks, old_players, &changes)) {
      return Damaged(name, "month");
    }
    Apply(changes, &state);
  }
  // An existing month with this number is replaced, and the new list merges into it.
  const bool replacing = at < old.months.size() && old.months[at].month.month == month;
  std::vector<Change> old_changes;
  std::uint8_t held = kinds;
  if (replacing) {
    if (!DecodeBlob(old.Blob(old.months[at]), old.months[at].blocks, old_players, &old_changes)) {
      return Damaged(name, "month");
    }
    // The month then holds the kinds of both its earlier lists and this one.
    held |= old.months[at].month.kinds;
  }

  // The new month against the months before it, and where it departs from
  // what the old month (or, new, the months before it) left standing.
  std::vector<Change> month_changes;
  std::vector<Divergence> divergences;
  // oc steps through old_changes, which DecodeBlob keeps in player order.
  std::size_t oc = 0;
  for (std::uint32_t p = 0; p < players; ++p) {
    const Values before = state[p];
    // old_after is the player's state after the old month of this number, or the state before when
    // the month is new; later months took it for granted.
    Values old_after = before;
    if (oc < old_changes.size() && old_changes[oc].player == p) {
      for (int f = 0; f < kHistoryFields; ++f) {
        if (old_changes[oc].fields & (1 << f)) old_after[f] = old_changes[oc].values[f];
      }
      ++oc;
    }
    Values target = old_after;
    const std::uint32_t row = row_of[p];
    // Kind bit k names rating field k, and a player the list omits gets 0 in each kind the list
    // carries.
    for (int k = 0; k < 3; ++k) {
      if (kinds & (1 << k)) target[k] = row != 0 ? rows[row - 1].rating[k] : 0;
    }
    // The federation is there exactly when the player is: a month's other
    // lists keep what its first ones said of those they do not list.
    if (row != 0) {
      target[kHistoryFederationField] = row_federation[row - 1];
    } else if (!replacing) {
      target[kHistoryFederationField] = 0;
    }
    Change change;
    change.player = p;
    for (int f = 0; f < kHistoryFields; ++f) {
      // Fields are coded against the months before, so the blob holds only what changed.
      if (target[f] != before[f]) change.fields |= static_cast<std::uint8_t>(1 << f);
      // A departure from old_after is a divergence that later months must be brought in line with.
      if (target[f] != old_after[f]) {
        divergences.push_back({p, static_cast<std::uint8_t>(f), old_after[f], target[f]});
      }
    }
    // The whole target is kept, but only the fields whose bit is set get encoded.
    change.values = target;
    if (change.fields != 0) month_changes.push_back(change);
  }
  addition->players_changed = month_changes.size();
  addition->new_month = !replacing;
  // Nothing to write: the replaced month leaves every value as the old one did, and the ID and
  // federation tables are unchanged. A new month is always written, even with no changes.
  if (replacing && divergences.empty() && addition->new_players == 0 &&
      held == old.months[at].month.kinds && federations.size() == old.federations.size()) {
    addition->bytes = old.bytes.size();
    addition->months = static_cast<std::uint32_t>(old.months.size());
    return {};  // the history holds this list already
  }
  addition->changed = true;

  // The new file: the months before copied as they are, the new one, the
  // ones after it brought in line. The old one, read whole, is not read
  // again: its cached pages go to the new one.
  if (old_file) {
    old_file->WontNeed();
    old_file.reset();
  }
  files.Remove(new_name);
  std::unique_ptr<platform::WritableFile> file;
  if (int error = files.Create(new_name, &file)) {
    return Problem(ProblemKind::kNotWritten, new_name, "create", error);
  }
  file->WillSync();
  HistoryOutput out(*file);
  std::string directory;
  // Each entry records the blob's absolute offset, the current output size, then its length,
  // blocks and change count. The writer's entry is 32 bytes ending in a zero word, in the order
  // DecodeDirectory reads.
  auto add_month = [&](MonthNumber number, std::uint8_t month_kinds, std::uint32_t changed,
                       std::uint32_t blocks, std::span<const std::uint8_t> blob) {
    AppendLe32(&directory, static_cast<std::uint32_t>(number));
    AppendLe32(&directory, month_kinds);
    AppendLe64(&directory, out.size());
    AppendLe32(&directory, static_cast<std::uint32_t>(blob.size()));
    AppendLe32(&directory, blocks);
    AppendLe32(&directory, changed);
    AppendLe32(&directory, 0);
    out.Append(blob);
  };
  // Months before the new one were checked in the replay, so they are copied byte for byte.
  for (std::size_t i = 0; i < at; ++i) {
    const MonthEntry& entry = old.months[i];
    add_month(entry.month.month, entry.month.kinds, entry.month.changed, entry.blocks, old.Blob(entry));
  }
  {
    std::uint32_t blocks = 0;
    const std::string blob = EncodeBlob(month_changes, &blocks);
    // The month is written with held, the kinds of the replaced month and this list together.
    add_month(month, held, static_cast<std::uint32_t>(month_changes.size()), blocks, AsBytes(blob));
  }
  // When replacing, the old month at this number is skipped because the new one took its place.
  for (std::size_t i = at + (replacing ? 1 : 0); i < old.months.size(); ++i) {
    const MonthEntry& entry = old.months[i];
    // Read even when copied as it is: nothing damaged goes on.
    if (!DecodeBlob(old.Blob(entry), entry.blocks, old_players, &changes)) {
      file->Close();
      files.Remove(new_name);
      return Damaged(name, "month");
    }
    // With nothing left to reconcile, later months keep their blob and change count.
    if (divergences.empty()) {
      add_month(entry.month.month, entry.month.kinds, entry.month.changed, entry.blocks, old.Blob(entry));
      continue;
    }
    // Otherwise the month is re-encoded, with its change count taken from what Reconcile left.
    Reconcile(entry.month.kinds, &divergences, &changes);
    std::uint32_t blocks = 0;
    const std::string blob = EncodeBlob(changes, &blocks);
    add_month(entry.month.month, entry.month.kinds, static_cast<std::uint32_t>(changes.size()), blocks,
              AsBytes(blob));
  }
  // The directory follows the last blob, and its offset goes into the trailer.
  const std::uint64_t directory_offset = out.size();
  out.Append(directory);
  std::string tables;
  // Tables follow in the order readers expect: ID table by ID, federation codes, then the checks
  // of the ID table's pieces.
  tables.reserve(ids.size() * 8 + federations.size() * 3);
  for (const auto& [id, number] : ids) {
    AppendLe32(&tables, id);
    AppendLe32(&tables, number);
  }
  for (const auto& code : federations) tables.append(code.data(), 3);
  const std::size_t id_bytes = ids.size() * 8;
  std::string checks;
  // One check per kHistoryIdChunk entries, with the last over what remains.
  for (std::size_t at = 0; at < id_bytes; at += kHistoryIdChunk * 8) {
    AppendLe32(&checks, Check(AsBytes(std::string_view(tables).substr(at, std::min(id_bytes - at, kHistoryIdChunk * 8)))));
  }
  tables += checks;
  out.Append(tables);
  // The directory, the federations and the ID table's checks, checked as one.
  Digest tables_digest;
  tables_digest.Add(directory);
  // The tables check skips the ID table and covers directory, federations and piece checks, in
  // that order, as both readers digest them.
  tables_digest.Add(std::string_view(tables).substr(id_bytes));
  // Trailer fields follow the byte order DecodeTrailer reads. The trailer goes straight to the
  // file, outside out, whose digest therefore covers every byte before it.
  std::string trailer(kMagic);
  AppendLe32(&trailer, static_cast<std::uint32_t>(old.months.size() + (replacing ? 0 : 1)));
  AppendLe32(&trailer, players);
  AppendLe32(&trailer, static_cast<std::uint32_t>(federations.size()));
  AppendLe32(&trailer, static_cast<std::uint32_t>(tables_digest.Value()));
  AppendLe64(&trailer, directory_offset);
  AppendLe64(&trailer, out.digest());
  // Zero padding fills the trailer to its fixed size; readers refuse any other byte there.
  trailer.resize(kHistoryTrailerSize, '\0');
  // A failed append anywhere earlier discards the file now, before the trailer is written.
  if (int error = out.error()) {
    file->Close();
    files.Remove(new_name);
    return Problem(ProblemKind::kNotWritten, new_name, "", error);
  }
  int error = file->Append(trailer);
  if (error == 0) error = file->Sync();
  // Close always runs, and the first of the append, sync and close errors is kept.
  if (int close_error = file->Close(); error == 0) error = close_error;
  if (error != 0) {
    files.Remove(new_name);
    return Problem(ProblemKind::kNotWritten, new_name, "", error);
  }
  // Size of the file written, trailer included.
  addition->bytes = out.size() + kHistoryTrailerSize;
  addition->months = static_cast<std::uint32_t>(old.months.size() + (replacing ? 0 : 1));
  return {};
}

// The rename replaces the final file in one step, and syncing the folder afterward makes the
// rename itself durable. On a failed rename the new file is removed.
Problem PutHistoryInPlace(platform::FileSystem& files, const std::string& base) {
  const std::string name = FinalName(base, kHistoryExtension);
  const std::string new_name = NewName(base, kHistoryExtension);
  if (int rename_error = files.Rename(new_name, name)) {
    files.Remove(new_name);
    return Problem(ProblemKind::kNotReplaced, name, "", rename_error);
  }
  // The folder of the final name is everything up to its last slash, or the current folder when
  // there is none: a/b/x gives a/b.
  const std::string folder = name.find('/') == std::string::npos ? "." : name.substr(0, name.rfind('/'));
  if (int sync_error = files.SyncFolder(folder)) {
    return Problem(ProblemKind::kNotDurable, name, "", sync_error);
  }
  return {};
}

// Reads and checks only the trailer, directory, federation codes and ID piece checks. Blobs and
// the ID table are checked piece by piece as Player and Number read them.
Problem History::Open(platform::FileSystem& files, const std::string& base,
                      std::unique_ptr<History>* out) {
  const std::string name = FinalName(base, kHistoryExtension);
  auto history = std::unique_ptr<History>(new History);
  if (int error = files.OpenForReading(name, &history->file_)) {
    return error == ENOENT ? Problem(ProblemKind::kMissing, name)
                           : Problem(ProblemKind::kUnreadable, name, "", error);
  }
  if (int error = history->file_->Size(&history->size_)) {
    return Problem(ProblemKind::kUnreadable, name, "", error);
  }
  const std::uint64_t size = history->size_;
  std::array<std::uint8_t, kHistoryTrailerSize> trailer_bytes{};
  Trailer trailer;
  // The trailer is checked against the file's real size, which bounds every later read.
  if (size < kHistoryTrailerSize || !history->ReadBytes(size - kHistoryTrailerSize, trailer_bytes) ||
      !DecodeTrailer(trailer_bytes, size, &trailer)) {
    return Damaged(name, "no history trailer");
  }
  std::vector<std::uint8_t> directory(std::size_t{trailer.months} * kHistoryMonthEntrySize);
  std::vector<MonthEntry> entries;
  if (!history->ReadBytes(trailer.directory, directory) ||
      !DecodeDirectory(directory, trailer, &entries)) {
    return Damaged(name, "directory");
  }
  for (const MonthEntry& entry : entries) {
    history->months_.push_back(entry.month);
    history->blob_offsets_.push_back(entry.offset);
    history->blob_bytes_.push_back(entry.bytes);
    history->blob_blocks_.push_back(entry.blocks);
  }
  history->players_ = trailer.players;
  // The ID table starts right after the directory.
  history->ids_offset_ = trailer.directory + directory.size();
  std::vector<std::uint8_t> codes(std::size_t{trailer.federations} * 3);
  std::vector<std::uint8_t> id_checks(static_cast<std::size_t>(IdChecks(trailer.players)) * 4);
  // Piece checks follow the ID table and the federation codes.
  history->id_checks_offset_ =
      history->ids_offset_ + std::uint64_t{trailer.players} * 8 + codes.size();
  if (!history->ReadBytes(history->ids_offset_ + std::uint64_t{trailer.players} * 8, codes) ||
      !history->ReadBytes(history->id_checks_offset_, id_checks)) {
    return Damaged(name, "federations");
  }
  // Same digest order as the writer: directory, federations, piece checks.
  Digest tables;
  tables.Add(std::span<const std::uint8_t>(directory));
  tables.Add(std::span<const std::uint8_t>(codes));
  tables.Add(std::span<const std::uint8_t>(id_checks));
  if (static_cast<std::uint32_t>(tables.Value()) != trailer.tables_check) {
    return Damaged(name, "directory");
  }
  history->federations_.resize(trailer.federations);
  for (std::uint32_t i = 0; i < trailer.federations; ++i) {
    std::memcpy(history->federations_[i].data(), codes.data() + i * 3, 3);
  }
  *out = std::move(history);
  return {};
}

// Bounded by the size taken at open; comparing against size_ - offset keeps offset + size from
// wrapping. A short read is a failure.
bool History::ReadBytes(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > size_ || out.size() > size_ - offset) return false;
  platform::ReadResult read = file_->ReadAt(offset, out);
  return read.error == 0 && read.bytes == out.size();
}

// Returns false only when a read fails, a piece's check does not match, or the stored number is
// out of range; an absent ID gives true with found false.
bool History::Number(std::uint32_t id, bool* found, std::uint32_t* number) {
  *found = false;
  if (players_ == 0) return true;
  std::uint32_t low = 0, high = players_;
  // Lower bound by ID, reading only the 4-byte ID of each probed entry: low ends at the first
  // entry whose ID is at least id, or at players_ when there is none.
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    std::array<std::uint8_t, 4> entry{};
    if (!ReadBytes(ids_offset_ + std::uint64_t{middle} * 8, entry)) return false;
    std::uint32_t entry_id = 0;
    ReadLe32(entry, 0, &entry_id);
    if (entry_id < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // The piece of the table where the search ended, checked whole.
  const std::uint32_t chunk = std::min(low, players_ - 1) / kHistoryIdChunk;
  const std::uint32_t first = chunk * static_cast<std::uint32_t>(kHistoryIdChunk);
  const std::uint32_t entries = std::min<std::uint32_t>(players_ - first, kHistoryIdChunk);
  std::vector<std::uint8_t> piece(std::size_t{entries} * 8);
  std::array<std::uint8_t, 4> check_bytes{};
  std::uint32_t check = 0;
  if (!ReadBytes(ids_offset_ + std::uint64_t{first} * 8, piece) ||
      !ReadBytes(id_checks_offset_ + std::uint64_t{chunk} * 4, check_bytes) ||
      !ReadLe32(check_bytes, 0, &check) || Check(piece) != check) {
    return false;
  }
  if (low >= players_) return true;
  std::uint32_t entry_id = 0;
  // The entry is read from the checked copy, not from the probes.
  ReadLe32(piece, std::size_t{low - first} * 8, &entry_id);
  ReadLe32(piece, std::size_t{low - first} * 8 + 4, number);
  if (entry_id != id) return true;
  *found = true;
  // A number outside the table makes the lookup fail.
  return *number < players_;
}

// Value 0 and values out of range give three spaces.
std::array<char, 3> History::Federation(std::uint16_t value) const {
  if (value == 0 || value > federations_.size()) return {' ', ' ', ' '};
  return federations_[value - 1];
}

// Gives one entry per month, in file order, with values carried from month to month; an ID the
// table does not hold gives an empty list and true.
bool History::Player(std::uint32_t id, std::vector<PlayerMonth>* out) {
  out->clear();
  bool found = false;
  std::uint32_t player = 0;
  if (!Number(id, &found, &player)) return false;
  if (!found) return true;
  Values values{};
  std::array<char, 3> federation{' ', ' ', ' '};
  std::vector<Change> changes;
  std::vector<std::uint8_t> block;
  for (std::size_t m = 0; m < months_.size(); ++m) {
    // The last block whose first player is at most this one.
    const std::uint32_t blocks = blob_blocks_[m];
    const std::uint64_t blob = blob_offsets_[m];
    // Upper bound on the block index: low ends as the count of blocks whose first player is at
    // most player, so only block low - 1 can hold it. A low of 0 means this month changed nothing
    // for player.
    std::uint32_t low = 0, high = blocks;
    while (low < high) {
      const std::uint32_t middle = low + (high - low) / 2;
      std::array<std::uint8_t, 4> first{};
      if (!ReadBytes(blob + std::uint64_t{middle} * kHistoryBlockEntrySize, first)) return false;
      std::uint32_t first_player = 0;
      ReadLe32(first, 0, &first_player);
      if (first_player <= player) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low > 0) {
      const std::uint32_t b = low - 1;
      // The block's entry and the next one's offset, where it ends.
      std::array<std::uint8_t, kHistoryBlockEntrySize + 8> entry{};
      // The last block has no next entry, so its end is the end of the blob's data.
      const std::size_t entry_bytes = b + 1 < blocks ? entry.size() : kHistoryBlockEntrySize;
      if (!ReadBytes(blob + std::uint64_t{b} * kHistoryBlockEntrySize, std::span(entry).first(entry_bytes))) {
        return false;
      }
      std::uint32_t first = 0, start = 0, check = 0;
      ReadLe32(entry, 0, &first);
      ReadLe32(entry, 4, &start);
      ReadLe32(entry, 8, &check);
      // DecodeDirectory made sure the blob holds its index, so this cannot wrap.
      const std::uint64_t data_bytes = blob_bytes_[m] - std::uint64_t{blocks} * kHistoryBlockEntrySize;
      std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(data_bytes, UINT32_MAX));
      if (entry_bytes > kHistoryBlockEntrySize) ReadLe32(entry, kHistoryBlockEntrySize + 4, &end);
      // Offsets read here are unchecked until the block check, so they are bounded first;
      // kLongestBlock caps what is allocated.
      if (start >= end || end > data_bytes || end - start > kLongestBlock) return false;
      block.resize(end - start);
      if (!ReadBytes(blob + std::uint64_t{blocks} * kHistoryBlockEntrySize + start, block)) return false;
      changes.clear();
      // DecodeBlock is bounded by players_, matching the table the file was written with.
      if (BlockCheck(first, block) != check || !DecodeBlock(block, first, players_, &changes)) return false;
      for (const Change& change : changes) {
        // Only this player's change matters, and its fields overwrite what earlier months left.
        if (change.player != player) continue;
        for (int f = 0; f < kHistoryFields; ++f) {
          if (change.fields & (1 << f)) values[f] = change.values[f];
        }
      }
    }
    PlayerMonth month;
    month.month = months_[m].month;
    month.kinds = months_[m].kinds;
    // A kind the month does not hold reads as 0.
    for (int k = 0; k < 3; ++k) month.rating[k] = months_[m].Holds(k) ? values[k] : 0;
    // Federation value 0 means the month's lists did not include the player; the last federation
    // seen is still reported.
    month.listed = values[kHistoryFederationField] != 0;
    if (month.listed) federation = Federation(values[kHistoryFederationField]);
    month.federation = federation;
    out->push_back(month);
  }
  return true;
}

// months must be ascending and each held by the file; a month asked for that the file lacks, or
// one out of order, makes the result false.
bool History::States(std::span<const MonthNumber> months, std::vector<HistoryState>* states,
                     std::vector<std::uint32_t>* ids) {
  states->clear();
  ids->clear();
  // The whole file, checked as a writer checks it: every month up to the
  // last asked for is read anyway.
  WholeHistory whole;
  // The whole file is read and checked, digest included; the name is empty since only success
  // matters here.
  if (!ReadWholeHistory(*file_, "", &whole).ok()) return false;
  const std::uint32_t players = whole.trailer.players;
  ids->assign(players, 0);
  // ids maps each player number back to its ID.
  for (const auto& [id, number] : whole.ids) (*ids)[number] = id;
  std::vector<Values> state(players, Values{});
  std::vector<Change> changes;
  std::size_t wanted = 0;
  // Stops after the last month asked for.
  for (std::size_t m = 0; m < whole.months.size() && wanted < months.size(); ++m) {
    const MonthEntry& entry = whole.months[m];
    if (!DecodeBlob(whole.Blob(entry), entry.blocks, players, &changes)) return false;
    Apply(changes, &state);
    if (entry.month.month != months[wanted]) continue;
    HistoryState snapshot;
    snapshot.month = entry.month.month;
    snapshot.kinds = entry.month.kinds;
    // Each snapshot copies the full state; ratings of kinds the month does not hold are zeroed,
    // and federation values are kept.
    snapshot.values = state;
    for (Values& values : snapshot.values) {
      for (int k = 0; k < 3; ++k) {
        if (!entry.month.Holds(k)) values[k] = 0;
      }
    }
    states->push_back(std::move(snapshot));
    ++wanted;
  }
  return wanted == months.size();
}

}  // namespace tabula::archive
