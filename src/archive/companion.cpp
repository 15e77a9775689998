/*
 * Writes and reads the companion file of a player file. Its players' values lie in column-major
 * blocks, followed by an ID table, a federation table, texts and a 64-byte trailer.
 * CompanionWriter buffers rows until a block of kCompanionBlockPlayers is full, then writes it
 * column by column while collecting (ID, record) pairs and numbering each distinct federation
 * once. Finish appends the tables, the caller's texts and the trailer. Companion::Open checks the
 * manifest, the file size and the trailer and derives the table offsets. Read, FindId, CountBefore
 * and the column readers then find each value through ValueOffset, which relies on only the last
 * block being short.
 */
#include "archive/companion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "archive/archive_set.h"
#include "archive/bytes.h"
#include "archive/radix_sort.h"

namespace tabula::archive {
namespace {

constexpr char kMagic[8] = {'T', 'A', 'B', 'R', 'E', 'C', '1', '\0'};

// Where each column starts in a block, in bytes per player of the block.
constexpr std::size_t kIdColumn = 0;
// The three 2-byte rating columns are adjacent, 4, 6 and 8, so one read of 6n bytes at
// RatingColumn(0) covers all three in a block of n players.
constexpr std::size_t RatingColumn(int kind) { return 4 + 2 * static_cast<std::size_t>(kind); }
constexpr std::size_t GamesColumn(int kind) { return 10 + 2 * static_cast<std::size_t>(kind); }
constexpr std::size_t KColumn(int kind) { return 16 + static_cast<std::size_t>(kind); }
constexpr std::size_t kSexFlagsColumn = 19;
constexpr std::size_t kBirthColumn = 20;
constexpr std::size_t kFederationColumn = 22;
constexpr std::size_t kTextColumn = 24;
static_assert(kTextColumn + 4 == kCompanionPlayerBytes);

// Every block before `block` is full, so its start is the block number times 65536 times 28 bytes.
std::uint64_t BlockStart(std::uint32_t block) {
  return std::uint64_t{block} * kCompanionBlockPlayers * kCompanionPlayerBytes;
}

// Takes the text up to the next '|' and consumes it with the bar. Once the text is used up, later
// calls give empty fields.
std::string_view Field(std::string_view* text) {
  const std::size_t bar = text->find('|');
  std::string_view field = text->substr(0, bar);
  text->remove_prefix(bar == std::string_view::npos ? text->size() : bar + 1);
  return field;
}

}  // namespace

std::uint8_t SexFlags(Sex sex, bool woman, bool inactive) {
  // Sex takes bits 0-1, woman adds 4 and inactive adds 8; kFemale and woman, not inactive, give 2
  // | 4 = 6.
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(sex) | (woman ? 4 : 0) |
                                   (inactive ? 8 : 0));
}

std::string TitlesText(std::string_view title, std::string_view women_title,
                       std::string_view other_titles, std::string_view foa_title) {
  if (title.empty() && women_title.empty() && other_titles.empty() && foa_title.empty()) {
    return "";
  }
  std::string text = std::string(title) + "|" + std::string(women_title) + "|" +
                     std::string(other_titles) + "|" + std::string(foa_title);
  // Kept within 255 bytes so that its length fits the single length byte a reader finds before
  // each text.
  if (text.size() > 255) text.resize(255);
  return text;
}

CompanionWriter::CompanionWriter(platform::WritableFile& file, std::uint64_t records)
    : file_(file), records_(records) {
  block_.reserve(kCompanionBlockPlayers);
}

int CompanionWriter::Add(std::span<const CompanionRow> rows) {
  for (const CompanionRow& row : rows) {
    // Errors are sticky: once a write or count error occurs, every later call returns it without
    // writing.
    if (error_ != 0) return error_;
    if (added_ >= records_) return error_ = EINVAL;
    ++added_;
    // added_ has already been incremented, so the stored record is 1-based. Rows with ID 0 stay
    // out of the ID table.
    if (row.id != 0) ids_.emplace_back(row.id, static_cast<std::uint32_t>(added_));
    block_.push_back(row);
    // Only a full block is written here; Finish writes the short remainder, so every block but the
    // last has kCompanionBlockPlayers players.
    if (block_.size() == kCompanionBlockPlayers) error_ = WriteBlock();
  }
  return error_;
}

int CompanionWriter::WriteBlock() {
  const std::size_t n = block_.size();
  bytes_.resize(n * kCompanionPlayerBytes);
  const std::span<std::uint8_t> out(bytes_);
  for (std::size_t j = 0; j < n; ++j) {
    const CompanionRow& row = block_[j];
    // Column c of a block of n players starts at c * n, so player j's 4-byte ID lies at 4j.
    WriteLe32(out, kIdColumn * n + 4 * j, row.id);
    for (int kind = 0; kind < 3; ++kind) {
      WriteLe16(out, RatingColumn(kind) * n + 2 * j, row.rating[kind]);
      WriteLe16(out, GamesColumn(kind) * n + 2 * j, row.games[kind]);
      WriteU8(out, KColumn(kind) * n + j, row.k[kind]);
    }
    WriteU8(out, kSexFlagsColumn * n + j, row.sex_flags);
    WriteLe16(out, kBirthColumn * n + 2 * j, row.birth_year);
    // The three federation characters form a 24-bit key, so equal codes share one table index.
    const std::uint32_t key = static_cast<std::uint8_t>(row.federation[0]) << 16 |
                              static_cast<std::uint8_t>(row.federation[1]) << 8 |
                              static_cast<std::uint8_t>(row.federation[2]);
    auto [place, added] =
        federation_index_.try_emplace(key, static_cast<std::uint16_t>(federations_.size()));
    if (added) {
      if (federations_.size() >= 65535) return EINVAL;
      federations_.push_back(row.federation);
    }
    WriteLe16(out, kFederationColumn * n + 2 * j, place->second);
    WriteLe32(out, kTextColumn * n + 4 * j, row.text);
  }
  block_.clear();
  return file_.Append(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

int CompanionWriter::Finish(std::uint64_t player_digest, std::string_view texts) {
  // Flushes the last, possibly short, block before the tables are written.
  if (error_ == 0 && !block_.empty()) error_ = WriteBlock();
  if (error_ != 0) return error_;
  if (added_ != records_ || texts.size() > UINT32_MAX) return EINVAL;
  // Stable by ID: the records of one ID stay ascending.
  StableSortByKey32(ids_, [](const auto& id) { return id.first; });
  std::string bytes;
  bytes.reserve(ids_.size() * 8 + federations_.size() * 3);
  for (const auto& [id, record] : ids_) {
    AppendLe32(&bytes, id);
    AppendLe32(&bytes, record);
  }
  for (const auto& federation : federations_) bytes.append(federation.data(), 3);
  if (int error = file_.Append(bytes)) return error;
  if (int error = file_.Append(texts)) return error;
  // Zero-initialised, so the 32 reserved bytes after offset 32 are written as zeros.
  std::array<std::uint8_t, kCompanionTrailerSize> trailer{};
  std::memcpy(trailer.data(), kMagic, sizeof kMagic);
  WriteLe32(trailer, 8, static_cast<std::uint32_t>(records_));
  WriteLe32(trailer, 12, static_cast<std::uint32_t>(ids_.size()));
  // The 64-bit digest lies at 16, low half first; readers rebuild it from the two 32-bit halves.
  WriteLe64(trailer, 16, player_digest);
  WriteLe32(trailer, 24, static_cast<std::uint32_t>(federations_.size()));
  WriteLe32(trailer, 28, static_cast<std::uint32_t>(texts.size()));
  return file_.Append(std::string_view(reinterpret_cast<const char*>(trailer.data()), trailer.size()));
}

bool ReadCompanionIdentity(platform::RandomAccessFile& file, std::uint64_t size,
                           std::uint64_t* records, std::uint64_t* player_digest) {
  std::array<std::uint8_t, kCompanionTrailerSize> trailer{};
  if (size < kCompanionTrailerSize) return false;
  // Only the magic, the record count and the digest are checked; the other trailer fields are not
  // looked at.
  platform::ReadResult read = file.ReadAt(size - kCompanionTrailerSize, trailer);
  if (read.error != 0 || read.bytes != trailer.size() ||
      std::memcmp(trailer.data(), kMagic, sizeof kMagic) != 0) {
    return false;
  }
  std::uint32_t count = 0, low = 0, high = 0;
  ReadLe32(trailer, 8, &count);
  ReadLe32(trailer, 16, &low);
  ReadLe32(trailer, 20, &high);
  *records = count;
  *player_digest = std::uint64_t{high} << 32 | low;
  return true;
}

Problem Companion::Open(platform::FileSystem& files, const std::string& base,
                        std::unique_ptr<Companion>* out, const SetManifest* opened) {
  const std::string name = FinalName(base, "REC");
  std::optional<SetManifest> manifest = ReadManifest(files, ManifestName(base));
  // Manifest checks come first, so a set without a companion gives kMissing before the file is
  // opened.
  if (!manifest || !manifest->Of("REC").present) return Problem(ProblemKind::kMissing, name);
  if (opened != nullptr && !(*manifest == *opened)) return Problem(ProblemKind::kMixedSet, name);
  auto companion = std::unique_ptr<Companion>(new Companion());
  if (int error = files.OpenForReading(name, &companion->file_)) {
    return error == ENOENT ? Problem(ProblemKind::kMissing, name)
                           : Problem(ProblemKind::kUnreadable, name, "", error);
  }
  std::uint64_t size = 0;
  std::array<std::uint8_t, kCompanionTrailerSize> header{};
  if (int error = companion->file_->Size(&size)) {
    return Problem(ProblemKind::kUnreadable, name, "", error);
  }
  // The file must have exactly the size the manifest records, which rejects a companion from
  // another set.
  if (size != manifest->Of("REC").size) return Problem(ProblemKind::kMixedSet, name);
  if (size < kCompanionTrailerSize ||
      !companion->ReadBytes(size - kCompanionTrailerSize, header)) {
    return Problem(ProblemKind::kDamaged, name, "layout");
  }
  std::uint64_t digest = 0;
  ReadLe32(header, 8, &companion->records_);
  ReadLe32(header, 12, &companion->id_count_);
  std::uint32_t low = 0, high = 0;
  ReadLe32(header, 16, &low);
  ReadLe32(header, 20, &high);
  digest = std::uint64_t{high} << 32 | low;
  ReadLe32(header, 24, &companion->federation_count_);
  ReadLe32(header, 28, &companion->text_bytes_);
  const std::uint64_t records = companion->records_;
  companion->ids_offset_ = records * kCompanionPlayerBytes;
  companion->federations_offset_ = companion->ids_offset_ + std::uint64_t{companion->id_count_} * 8;
  companion->texts_offset_ =
      companion->federations_offset_ + std::uint64_t{companion->federation_count_} * 3;
  // The sections must fill the file exactly: 28 bytes per record, 8 per ID, 3 per federation, the
  // texts and the trailer. With 10 records, 4 IDs, 2 federations and 50 text bytes, the size is
  // 280 + 32 + 6 + 50 + 64 = 432.
  if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0 || companion->id_count_ > records ||
      companion->federation_count_ > 65535 ||
      companion->texts_offset_ + companion->text_bytes_ + kCompanionTrailerSize != size) {
    return Problem(ProblemKind::kDamaged, name, "layout");
  }
  const SetFile& player_file = manifest->player_file();
  // The record count and digest must match the player file that the manifest describes.
  if (records != player_file.records || digest != player_file.digest) {
    return Problem(ProblemKind::kMixedSet, name);
  }
  *out = std::move(companion);
  return {};
}

bool Companion::ReadBytes(std::uint64_t offset, std::span<std::uint8_t> out) {
  platform::ReadResult read = file_->ReadAt(offset, out);
  return read.error == 0 && read.bytes == out.size();
}

std::uint64_t Companion::ValueOffset(std::uint32_t index, std::size_t column_start,
                                     std::size_t width) const {
  const std::uint32_t block = index / kCompanionBlockPlayers;
  const std::uint32_t in_block = index % kCompanionBlockPlayers;
  // The last block may be short, so its column starts scale with its own player count. With 70000
  // records, index 65540 lies in block 1 of 4464 players: 1835008 + 4*4464 + 4*2 = 1852872 for its
  // standard rating.
  const std::uint64_t players =
      std::min<std::uint64_t>(kCompanionBlockPlayers,
                              records_ - std::uint64_t{block} * kCompanionBlockPlayers);
  return BlockStart(block) + column_start * players + std::uint64_t{in_block} * width;
}

bool Companion::Read(std::uint32_t record, CompanionPlayer* player) {
  *player = CompanionPlayer{};
  if (record < 1 || record > records_) return false;
  const std::uint32_t i = record - 1;
  CompanionRow& row = player->row;
  std::array<std::uint8_t, 4> four{};
  std::array<std::uint8_t, 2> two{};
  std::array<std::uint8_t, 1> one{};
  if (!ReadBytes(ValueOffset(i, kIdColumn, 4), four)) return false;
  ReadLe32(four, 0, &row.id);
  for (int kind = 0; kind < 3; ++kind) {
    if (!ReadBytes(ValueOffset(i, RatingColumn(kind), 2), two)) return false;
    ReadLe16(two, 0, &row.rating[kind]);
    if (!ReadBytes(ValueOffset(i, GamesColumn(kind), 2), two)) return false;
    ReadLe16(two, 0, &row.games[kind]);
    if (!ReadBytes(ValueOffset(i, KColumn(kind), 1), one)) return false;
    row.k[kind] = one[0];
  }
  if (!ReadBytes(ValueOffset(i, kSexFlagsColumn, 1), one)) return false;
  row.sex_flags = one[0];
  if (!ReadBytes(ValueOffset(i, kBirthColumn, 2), two)) return false;
  ReadLe16(two, 0, &row.birth_year);
  std::uint16_t federation = 0;
  if (!ReadBytes(ValueOffset(i, kFederationColumn, 2), two)) return false;
  ReadLe16(two, 0, &federation);
  // An index beyond the table leaves the federation as three spaces.
  if (federation < federation_count_) {
    std::array<std::uint8_t, 3> code{};
    if (!ReadBytes(federations_offset_ + std::uint64_t{federation} * 3, code)) return false;
    std::memcpy(row.federation.data(), code.data(), 3);
  }
  if (!ReadBytes(ValueOffset(i, kTextColumn, 4), four)) return false;
  ReadLe32(four, 0, &row.text);
  // kNoText, or an offset past the texts, leaves all four titles empty.
  if (row.text != kNoText && row.text < text_bytes_) {
    if (!ReadBytes(texts_offset_ + row.text, one)) return false;
    // Clamps the length byte to the bytes the texts section still holds; with 10 text bytes and
    // offset 8, a length byte of 5 reads only 1.
    const std::size_t length = std::min<std::size_t>(one[0], text_bytes_ - row.text - 1);
    std::string text(length, '\0');
    if (!ReadBytes(texts_offset_ + row.text + 1,
                   std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))) {
      return false;
    }
    std::string_view rest = text;
    player->title = Field(&rest);
    player->women_title = Field(&rest);
    player->other_titles = Field(&rest);
    player->foa_title = Field(&rest);
  }
  return true;
}

std::vector<std::uint32_t> Companion::FindId(std::uint32_t id) {
  std::vector<std::uint32_t> found;
  std::array<std::uint8_t, 8> entry{};
  auto id_at = [&](std::uint32_t i, std::uint32_t* value, std::uint32_t* record) {
    if (!ReadBytes(ids_offset_ + std::uint64_t{i} * 8, entry)) return false;
    ReadLe32(entry, 0, value);
    ReadLe32(entry, 4, record);
    return true;
  };
  // Finds the first entry whose ID is not below `id`, reading one 8-byte entry per step; a failed
  // read gives no records.
  std::uint32_t low = 0, high = id_count_;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    std::uint32_t value = 0, record = 0;
    if (!id_at(middle, &value, &record)) return {};
    if (value < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // Collects the following equal IDs, stopping at the first other ID or failed read. Record
  // numbers outside 1..records_ are dropped.
  for (std::uint32_t i = low; i < id_count_; ++i) {
    std::uint32_t value = 0, record = 0;
    if (!id_at(i, &value, &record) || value != id) break;
    if (record >= 1 && record <= records_) found.push_back(record);
  }
  return found;
}

template <typename T>
bool Companion::ReadColumn(std::size_t column_start, std::vector<T>* values) {
  values->assign(records_, 0);
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t first = 0; first < records_; first += kCompanionBlockPlayers) {
    const std::uint32_t n = std::min(kCompanionBlockPlayers, records_ - first);
    bytes.resize(std::size_t{n} * sizeof(T));
    if (!ReadBytes(ValueOffset(first, column_start, sizeof(T)), bytes)) return false;
    for (std::uint32_t j = 0; j < n; ++j) {
      T value = 0;
      // Builds each value from its last byte down, so little-endian bytes 0x34 0x12 give 0x1234.
      for (std::size_t b = sizeof(T); b-- > 0;) value = static_cast<T>(value << 8 | bytes[sizeof(T) * j + b]);
      (*values)[first + j] = value;
    }
  }
  return true;
}

bool Companion::Ids(std::vector<std::uint32_t>* ids) { return ReadColumn(kIdColumn, ids); }

bool Companion::CountBefore(std::uint32_t record, std::array<std::uint64_t, 3>* world,
                            std::array<std::uint64_t, 3>* federation) {
  *world = {};
  *federation = {};
  if (record < 1 || record > records_) return false;
  const std::uint32_t own = record - 1;
  std::array<std::uint8_t, 2> two{};
  std::array<std::uint16_t, 3> rating{};
  std::uint16_t own_federation = 0;
  for (int kind = 0; kind < 3; ++kind) {
    if (!ReadBytes(ValueOffset(own, RatingColumn(kind), 2), two)) return false;
    ReadLe16(two, 0, &rating[kind]);
  }
  if (!ReadBytes(ValueOffset(own, kFederationColumn, 2), two)) return false;
  ReadLe16(two, 0, &own_federation);
  // Read a block at a time: its three rating columns lie together, then its
  // federations. Values are little-endian; on such a machine they are read
  // as they stand.
  std::vector<std::uint16_t> ratings(std::size_t{kCompanionBlockPlayers} * 3);
  std::vector<std::uint16_t> federations(kCompanionBlockPlayers);
  auto read16 = [this](std::uint64_t offset, std::uint16_t* out, std::size_t count) {
    std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(out), count * 2);
    if (!ReadBytes(offset, bytes)) return false;
    if constexpr (std::endian::native != std::endian::little) {
      for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<std::uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
    }
    return true;
  };
  for (std::uint32_t first = 0; first < records_; first += kCompanionBlockPlayers) {
    const std::uint32_t n = std::min(kCompanionBlockPlayers, records_ - first);
    if (!read16(ValueOffset(first, RatingColumn(0), 2), ratings.data(), std::size_t{n} * 3) ||
        !read16(ValueOffset(first, kFederationColumn, 2), federations.data(), n)) {
      return false;
    }
    for (int kind = 0; kind < 3; ++kind) {
      const std::uint16_t r = rating[kind];
      // A kind with no rating keeps both of its counts at 0.
      if (r == 0) continue;
      const std::uint16_t* column = ratings.data() + std::size_t{n} * kind;
      // Before the record's own place an equal rating comes after it; past
      // it, before it.
      const std::uint32_t split = own < first ? 0 : std::min(n, own - first + 1);
      std::uint64_t before = 0, before_here = 0;
      for (std::uint32_t j = 0; j < split; ++j) {
        const bool counts = column[j] > r;
        before += counts;
        // Counted in the federation total only when the player's federation index equals the
        // record's own.
        before_here += counts & (federations[j] == own_federation);
      }
      for (std::uint32_t j = split; j < n; ++j) {
        const bool counts = column[j] >= r;
        before += counts;
        before_here += counts & (federations[j] == own_federation);
      }
      (*world)[kind] += before;
      (*federation)[kind] += before_here;
    }
  }
  return true;
}

bool Companion::Column16(int column, std::vector<std::uint16_t>* values) {
  // 0-2 give ratings, 3 the federations, and any other number the games column of number minus 4.
  const std::size_t start = column < 3   ? RatingColumn(column)
                            : column == 3 ? kFederationColumn
                                          : GamesColumn(column - 4);
  return ReadColumn(start, values);
}

}  // namespace tabula::archive
