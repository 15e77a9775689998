/*
 * Builds and reads an on-disk ID index that maps each non-blank player code to its 1-based record
 * numbers. WriteIdIndex streams the player file in chunks into IdIndexBuilder. The builder keeps
 * codes packed 4 bits a digit while every code is digits only, and keeps the bytes of up to 16
 * sampled records; it then sorts and writes the header and the 12-byte entries in blocks. IdIndex
 * opens the file and refuses it unless its layout, record count, size and sampled digest agree
 * with the open player file. Find then does a binary search and checks the entries around the hit
 * against the player file; after any failed check, Find returns nothing.
 */
#include "archive/id_index.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/bytes.h"
#include "archive/player_file.h"
#include "archive/radix_sort.h"
#include "platform/memory.h"

namespace tabula::archive {
namespace {

constexpr char kMagic[8] = {'T', 'A', 'B', 'I', 'D', 'X', '1', '\0'};
constexpr std::uint32_t kDigestSamples = 16;
constexpr std::uint32_t kRecordsPerRead = 16384;

// One FNV-1a round per byte: xor, then multiply by the 64-bit FNV prime. The caller passes in the
// running hash, so successive calls chain into one digest.
std::uint64_t Fnv1a(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The code zero-padded to 8 bytes, read as a big-endian number: numbers
// compare as the padded codes do, byte by byte.
std::uint64_t CodeKey(std::string_view code) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < kIdLength; ++i) {
    // Each byte is shifted in from the right, so the first character lands in the top byte, and
    // characters past kIdLength are ignored. For example, "123" gives 0x3132330000000000; because
    // a missing character is 0, "1" sorts before "10".
    key = key << 8 | (i < code.size() ? static_cast<std::uint8_t>(code[i]) : 0u);
  }
  return key;
}

// IdIndexHeader offsets; 32..63 are reserved.
constexpr std::size_t kEntryCountAt = 8;
constexpr std::size_t kRecordCountAt = 12;
constexpr std::size_t kPlayerFileSizeAt = 16;
constexpr std::size_t kDigestAt = 24;

}  // namespace

std::array<std::uint8_t, kIdIndexHeaderSize> EncodeIdIndexHeader(const IdIndexHeader& h) {
  // The braces zero the whole array, and that is what leaves the reserved bytes 0.
  std::array<std::uint8_t, kIdIndexHeaderSize> bytes{};
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  WriteLe32(bytes, kEntryCountAt, h.entryCount);
  WriteLe32(bytes, kRecordCountAt, h.recordCount);
  WriteLe64(bytes, kPlayerFileSizeAt, h.playerFileSize);
  WriteLe64(bytes, kDigestAt, h.digest);
  return bytes;
}

std::optional<IdIndexHeader> DecodeIdIndexHeader(
    std::span<const std::uint8_t, kIdIndexHeaderSize> bytes) {
  // Only the magic is checked here; IdIndex checks the counts against the index size and the
  // player file, and the reserved bytes are never read.
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  IdIndexHeader h;
  ReadLe32(bytes, kEntryCountAt, &h.entryCount);
  ReadLe32(bytes, kRecordCountAt, &h.recordCount);
  ReadLe64(bytes, kPlayerFileSizeAt, &h.playerFileSize);
  ReadLe64(bytes, kDigestAt, &h.digest);
  return h;
}

std::array<std::uint8_t, kIdIndexEntrySize> EncodeIdIndexEntry(std::uint64_t code_key,
                                                               std::uint32_t record) {
  std::array<std::uint8_t, kIdIndexEntrySize> bytes;
  // The key is written big-endian, so the stored 8 bytes are the zero-padded code itself, which
  // ReadEntry reads back as characters. The two writes cover all 12 bytes, so the array needs no
  // zeroing.
  WriteBe64(bytes, 0, code_key);
  WriteBe32(bytes, kIdLength, record);
  return bytes;
}

// The digest over the records `read_record` gives for the sampled record
// numbers (from 0, ascending).
template <typename ReadRecord>
int SampledDigest(std::uint64_t size, std::uint64_t* digest, ReadRecord&& read_record) {
  std::array<std::uint8_t, 8> size_bytes;
  WriteLe64(size_bytes, 0, size);
  // The hash starts from the FNV-1a 64-bit offset basis and takes in the size first, so two files
  // with the same sampled records but different lengths still get different digests.
  std::uint64_t hash = Fnv1a(0xcbf29ce484222325ull, size_bytes);
  const std::uint64_t records = size / kPlayerRecordSize;
  // With fewer than 16 records every record is sampled; zero records gives a digest of the size
  // alone.
  const std::uint64_t samples = std::min<std::uint64_t>(records, kDigestSamples);
  for (std::uint64_t j = 0; j < samples; ++j) {
    // Spreads the samples evenly, including the first and last records. For 500 records and 16
    // samples, j = 1 gives 499 / 15 = 33 and j = 15 gives 499. With a single sample the formula
    // would divide by zero, so record 0 is used.
    const std::uint64_t n = samples == 1 ? 0 : j * (records - 1) / (samples - 1);
    std::span<const std::uint8_t> record;
    // A nonzero error from the reader stops the digest and leaves *digest untouched.
    if (int e = read_record(n, &record)) return e;
    hash = Fnv1a(hash, record);
  }
  *digest = hash;
  return 0;
}

int PlayerFileDigest(platform::RandomAccessFile& player_file, std::uint64_t size,
                     std::uint64_t* digest) {
  // One buffer is reused for every sample; this works because Fnv1a has consumed each record
  // before the next ReadAt overwrites it.
  std::array<std::uint8_t, kPlayerRecordSize> buffer;
  return SampledDigest(size, digest, [&](std::uint64_t n, std::span<const std::uint8_t>* record) {
    platform::ReadResult read = player_file.ReadAt(n * kPlayerRecordSize, buffer);
    if (read.error != 0) return read.error;
    // A read shorter than a record is reported as EIO rather than hashed.
    if (read.bytes != buffer.size()) return EIO;
    *record = buffer;
    return 0;
  });
}

namespace {

// The code key (see CodeKey) of a packed code.
std::uint64_t UnpackedKey(std::uint32_t packed) {
  std::uint64_t key = 0;
  for (int k = 7; k >= 0; --k) {
    const std::uint32_t digit = packed >> (4 * k) & 0xF;
    // Reverses Add's packing nibble by nibble from the first character: 0 becomes a zero byte and
    // d + 1 becomes '0' + d. So 0x23000000, the packing of "12", gives 0x3132000000000000, the
    // same as CodeKey("12").
    key = key << 8 | (digit == 0 ? 0u : '0' + digit - 1);
  }
  return key;
}

}  // namespace

IdIndexBuilder::IdIndexBuilder(std::uint64_t records) : records_(records) {
  // The reservation is capped at UINT32_MAX because Prepare and WriteIdIndex reject more records.
  // Its capacity is also what items_ reserves if the codes stop being all digits.
  packed_items_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(records, UINT32_MAX)));
  // The digest's records are taken as the pieces pass: first which they
  // are, then, once handed over, their bytes in the same order.
  std::uint64_t unused = 0;
  // Runs the digest only to learn the sampled record numbers in order. The lambda hands back no
  // bytes and the value is discarded; Prepare computes the real digest once the bytes have
  // arrived.
  SampledDigest(records * kPlayerRecordSize, &unused, [&](std::uint64_t n, std::span<const std::uint8_t>*) {
    sampled_.push_back(n);
    return 0;
  });
}

void IdIndexBuilder::Add(std::span<const std::uint8_t> records, std::uint64_t first) {
  // Bytes past the last whole record are dropped by this division.
  const std::uint64_t count = records.size() / kPlayerRecordSize;
  // sampled_ is ascending, so when pieces arrive in record order without overlap, the bytes
  // appended here line up with sampled_ one record each. Prepare depends on that order.
  for (std::uint64_t n : sampled_) {
    if (n >= first && n < first + count) {
      const std::uint8_t* at = records.data() + (n - first) * kPlayerRecordSize;
      sampled_bytes_.insert(sampled_bytes_.end(), at, at + kPlayerRecordSize);
    }
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string_view code =
        TrimmedField(FieldOf(records.subspan(i * kPlayerRecordSize), kCodeField));
    // Blank codes get no entry, so an index can have fewer entries than records.
    if (code.empty()) continue;
    // Record numbers are 1-based.
    const auto record = static_cast<std::uint32_t>(first + i + 1);
    std::uint32_t packed = 0;
    bool digits = true;
    for (std::size_t k = 0; k < kIdLength; ++k) {
      std::uint32_t digit = 0;
      if (k < code.size()) {
        const char c = code[k];
        digits = digits && c >= '0' && c <= '9';
        // Maps each character to c - '0' + 1 in 4 bits, first character in the top nibble, so "09"
        // packs as 0x12000000. A non-digit also yields a nibble, but it sets digits to false and
        // the packed value is then not used.
        digit = static_cast<std::uint32_t>(c - '0' + 1) & 0xF;
      }
      packed = packed << 4 | digit;
    }
    // The switch happens at most once: the items packed so far are unpacked into full keys in
    // their existing order, and all_packed_ never becomes true again.
    if (all_packed_ && !digits) {
      // From now on every code in full.
      all_packed_ = false;
      // The packed vector's capacity was set to the record count by the constructor, so this gives
      // items_ room for every record.
      items_.reserve(packed_items_.capacity());
      for (const PackedItem& item : packed_items_) {
        items_.push_back({UnpackedKey(item.packed), item.record});
      }
      platform::Release(packed_items_);
    }
    if (all_packed_) {
      packed_items_.push_back({packed, record});
    } else {
      items_.push_back({CodeKey(code), record});
    }
  }
}

int IdIndexBuilder::Prepare() {
  if (prepared_) return 0;
  // The header's counts and each entry's record field are 32 bits wide.
  if (records_ > UINT32_MAX) return EFBIG;
  // Every sampled record must have come through Add; a missing piece leaves this total short.
  if (sampled_bytes_.size() != sampled_.size() * kPlayerRecordSize) return EINVAL;
  std::size_t next_sample = 0;
  // Replays the same sample sequence as PlayerFileDigest, feeding the captured bytes in order
  // instead of reading the file. The digest written therefore matches what IdIndex computes later
  // from an unchanged player file.
  SampledDigest(records_ * kPlayerRecordSize, &digest_,
                [&](std::uint64_t, std::span<const std::uint8_t>* record) {
                  *record = std::span<const std::uint8_t>(sampled_bytes_)
                                .subspan(next_sample, kPlayerRecordSize);
                  next_sample += kPlayerRecordSize;
                  return 0;
                });
  // The items came in record order, which a stable sort keeps among equal
  // codes.
  if (all_packed_) {
    // The radix sort is stable on the packed key and items arrive in ascending record order, so
    // equal codes stay ordered by record.
    StableSortByKey32(packed_items_, [](const PackedItem& item) { return item.packed; });
  } else {
    // std::sort is not stable, so the record number breaks ties explicitly.
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
      return a.code != b.code ? a.code < b.code : a.record < b.record;
    });
  }
  // Errors return before this line, so a Prepare that failed fails again when Write calls it.
  prepared_ = true;
  return 0;
}

int IdIndexBuilder::Write(platform::WritableFile& out) {
  if (int error = Prepare()) return error;
  const std::size_t entries = all_packed_ ? packed_items_.size() : items_.size();
  std::string header;
  // The casts hold because Prepare rejected more than UINT32_MAX records, and entries never exceed
  // records.
  AppendBytes(&header, EncodeIdIndexHeader({static_cast<std::uint32_t>(entries),
                                            static_cast<std::uint32_t>(records_),
                                            records_ * kPlayerRecordSize, digest_}));
  int error = out.Append(header);
  constexpr std::size_t kEntriesPerBlock = 65536;
  std::string block;
  block.reserve(kEntriesPerBlock * kIdIndexEntrySize);
  // Entries go out in blocks of 65536 (786432 bytes), so the whole index is never held as one
  // string. The loop stops at the first failed Append, including a failed header write.
  for (std::size_t first = 0; error == 0 && first < entries; first += kEntriesPerBlock) {
    const std::size_t n = std::min(kEntriesPerBlock, entries - first);
    block.clear();
    for (std::size_t i = first; i < first + n; ++i) {
      // Packed items are expanded to full keys one at a time here, so no vector of full keys is
      // built for an all-digit file.
      AppendBytes(&block, all_packed_ ? EncodeIdIndexEntry(UnpackedKey(packed_items_[i].packed),
                                                           packed_items_[i].record)
                                      : EncodeIdIndexEntry(items_[i].code, items_[i].record));
    }
    error = out.Append(block);
  }
  platform::Release(items_);
  platform::Release(packed_items_);
  return error;
}

int WriteIdIndex(platform::FileSystem& files, const std::string& player_path,
                 const std::string& index_path, std::string* failed_file) {
  *failed_file = player_path;
  std::unique_ptr<platform::RandomAccessFile> player_file;
  if (int e = files.OpenForReading(player_path, &player_file)) return e;
  PlayerFileLength length;
  if (int e = MeasurePlayerFile(*player_file, &length)) return e;
  // Checked before building so that an oversized file fails without being read.
  if (length.records > UINT32_MAX) return EFBIG;
  IdIndexBuilder builder(length.records);
  std::vector<std::uint8_t> chunk(kRecordsPerRead * kPlayerRecordSize);
  for (std::uint64_t first = 0; first < length.records; first += kRecordsPerRead) {
    // The last chunk may hold fewer than 16384 records.
    const std::uint64_t count = std::min<std::uint64_t>(kRecordsPerRead, length.records - first);
    std::span<std::uint8_t> bytes(chunk.data(), count * kPlayerRecordSize);
    platform::ReadResult read = player_file->ReadAt(first * kPlayerRecordSize, bytes);
    if (read.error != 0) return read.error;
    // A read shorter than requested is reported as EIO.
    if (read.bytes != bytes.size()) return EIO;
    // Add gets the chunk's 0-based first record number, and chunks are handed over in ascending
    // order, as the builder needs.
    builder.Add(bytes, first);
  }
  *failed_file = index_path;
  std::unique_ptr<platform::WritableFile> out;
  if (int e = files.Create(index_path, &out)) return e;
  int error = builder.Write(*out);
  // Sync runs only after a successful write, but Close always runs; the first error is the one
  // returned.
  if (error == 0) error = out->Sync();
  const int close_error = out->Close();
  if (error == 0) error = close_error;
  // Any failure after Create removes the partial index, so index_path never holds a half-written
  // file.
  if (error != 0) files.Remove(index_path);
  return error;
}

IdIndex::IdIndex(platform::FileSystem& files, const std::string& index_path,
                 platform::RandomAccessFile& player_file)
    : player_file_(player_file), index_path_(index_path) {
  int error = files.OpenForReading(index_path, &file_);
  // Only a missing file gives kMissing; any other open error counts as damage.
  if (error == ENOENT) {
    Fail(State::kMissing, Problem(ProblemKind::kMissing, index_path));
    return;
  }
  if (error != 0) {
    Fail(State::kDamaged, Problem(ProblemKind::kUnreadable, index_path, "", error));
    return;
  }
  std::array<std::uint8_t, kIdIndexHeaderSize> header;
  std::uint64_t index_size = 0;
  platform::ReadResult read = file_->ReadAt(0, header);
  if (read.error != 0 || file_->Size(&index_size) != 0) {
    Fail(State::kDamaged,
         Problem(ProblemKind::kUnreadable, index_path, "", read.error != 0 ? read.error : EIO));
    return;
  }
  std::optional<IdIndexHeader> decoded;
  // A header shorter than 64 bytes leaves decoded empty, so it falls into the layout failure
  // below.
  if (read.bytes == header.size()) decoded = DecodeIdIndexHeader(header);
  if (!decoded ||
      index_size != kIdIndexHeaderSize + std::uint64_t{decoded->entryCount} * kIdIndexEntrySize ||
      decoded->entryCount > decoded->recordCount) {
    Fail(State::kDamaged, Problem(ProblemKind::kDamaged, index_path, "layout"));
    return;
  }
  entry_count_ = decoded->entryCount;
  record_count_ = decoded->recordCount;
  const std::uint64_t built_size = decoded->playerFileSize;
  const std::uint64_t built_digest = decoded->digest;
  // The records are compared: an end-of-file byte after them changes nothing.
  PlayerFileLength length;
  std::uint64_t digest = 0;
  if (int e = MeasurePlayerFile(player_file_, &length)) {
    Fail(State::kDamaged, Problem(ProblemKind::kUnreadable, kPlayerFileName, "", e));
    return;
  }
  const std::uint64_t player_size = length.records * kPlayerRecordSize;
  // The cheap comparisons come first; the digest, which reads up to 16 records, is computed only
  // when size and count agree.
  if (length.leftover != 0 || player_size != built_size || record_count_ != length.records ||
      PlayerFileDigest(player_file_, player_size, &digest) != 0 || digest != built_digest) {
    Fail(State::kMismatch, Problem(ProblemKind::kOtherList, index_path));
    return;
  }
  // state_ starts as kMissing, so it becomes kUsable only after every check above has passed.
  state_ = State::kUsable;
}

bool ChangedSinceIdIndex(platform::FileSystem& files, platform::RandomAccessFile& player_file) {
  // Only kMismatch counts as changed; a missing or damaged index gives false.
  return IdIndex(files, kIdIndexFileName, player_file).state() == IdIndex::State::kMismatch;
}

void IdIndex::Fail(State state, Problem problem) {
  state_ = state;
  problem_ = std::move(problem);
}

bool IdIndex::ReadEntry(std::uint32_t i, Entry* entry) {
  std::array<std::uint8_t, kIdIndexEntrySize> bytes;
  platform::ReadResult read =
      file_->ReadAt(kIdIndexHeaderSize + std::uint64_t{i} * kIdIndexEntrySize, bytes);
  if (read.error != 0 || read.bytes != bytes.size()) {
    Fail(State::kDamaged,
         Problem(ProblemKind::kUnreadable, index_path_, "", read.error != 0 ? read.error : EIO));
    return false;
  }
  // The 8 code bytes are copied raw, zero padding included; RecordHolds cuts them at the first
  // zero.
  std::memcpy(entry->code.data(), bytes.data(), kIdLength);
  ReadBe32(bytes, kIdLength, &entry->record);
  // Record numbers are 1-based and must lie within the player file, which keeps RecordHolds' read
  // in range.
  if (entry->record < 1 || entry->record > record_count_) {
    Fail(State::kDamaged, Problem(ProblemKind::kDamaged, index_path_, "record"));
    return false;
  }
  return true;
}

bool IdIndex::RecordHolds(const Entry& entry) {
  std::array<char, kPlayerRecordSize> record;
  platform::ReadResult read = player_file_.ReadAt(
      std::uint64_t{entry.record - 1} * kPlayerRecordSize,
      std::span(reinterpret_cast<std::uint8_t*>(record.data()), record.size()));
  if (read.error != 0 || read.bytes != record.size()) {
    Fail(State::kDamaged, Problem(ProblemKind::kUnreadable, kPlayerFileName, "",
                                  read.error != 0 ? read.error : EIO));
    return false;
  }
  std::string_view code = TrimmedField(std::string_view(record.data() + kCodeField.offset, kIdLength));
  std::string_view indexed(entry.code.data(), kIdLength);
  // find gives npos when all 8 bytes are used, and the min turns that into the full width.
  indexed = indexed.substr(0, std::min(indexed.find('\0'), kIdLength));
  // A difference is reported as a mismatch with the player file, not as damage to the index.
  if (code != indexed) {
    Fail(State::kMismatch, Problem(ProblemKind::kOtherList, index_path_));
    return false;
  }
  return true;
}

std::vector<std::uint32_t> IdIndex::Find(std::string_view id) {
  std::vector<std::uint32_t> found;
  // After any failed check the state is no longer kUsable, so later lookups return nothing.
  if (state_ != State::kUsable) return found;
  const std::uint64_t key = CodeKey(id);
  auto key_of = [](const Entry& e) {
    return CodeKey(std::string_view(e.code.data(), kIdLength));
  };
  // The first entry whose code is not below the key.
  std::uint32_t low = 0, high = entry_count_;
  Entry entry;
  // A lower-bound search: low ends at the first entry whose key is not below `key`, or at
  // entry_count_ if there is none. For 490 entries it reads at most 9 entries.
  while (low < high) {
    // Written this way so the sum cannot exceed 32 bits.
    const std::uint32_t middle = low + (high - low) / 2;
    if (!ReadEntry(middle, &entry)) return {};
    if (key_of(entry) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // The matching entries and two neighbours on either side must agree with
  // the player file and stand in order; otherwise the search may have gone
  // wrong.
  const std::uint32_t first = low >= 2 ? low - 2 : 0;
  bool past_matches = false;
  int after = 0;
  std::uint64_t previous_key = 0;
  std::uint32_t previous_record = 0;
  // Ends once two entries past the matches have been read, or at the last entry. For example, with
  // low = 10 and matches at 10 and 11, it reads entries 8 to 13.
  for (std::uint32_t i = first; i < entry_count_ && after < 2; ++i) {
    // Any failed read, out-of-range record or disagreeing record discards what was found so far.
    if (!ReadEntry(i, &entry) || !RecordHolds(entry)) return {};
    const std::uint64_t entry_key = key_of(entry);
    // Entries must strictly ascend by key, then record. Every entry before low must have a key
    // below `key`, as the binary search assumed.
    if ((i > first && (entry_key < previous_key ||
                       (entry_key == previous_key && entry.record <= previous_record))) ||
        (i < low && entry_key >= key)) {
      Fail(State::kDamaged, Problem(ProblemKind::kDamaged, index_path_, "order"));
      return {};
    }
    previous_key = entry_key;
    previous_record = entry.record;
    if (i < low) continue;
    // Matches are collected until the first non-matching entry; that entry and the one after it
    // are the two neighbours counted in after.
    if (entry_key == key && !past_matches) {
      found.push_back(entry.record);
    } else {
      past_matches = true;
      ++after;
    }
  }
  return found;
}

}  // namespace tabula::archive
