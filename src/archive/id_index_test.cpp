// The ID index: lookups against a scan of the player file, and the ways an
// index that does not describe its player file is caught.
#include "archive/id_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "archive/bytes.h"
#include "archive/player_file.h"
#include "testing/archive_fixture.h"
#include "testing/memory_file_system.h"

namespace tabula::archive {
namespace {

// 500 records (more than the digest samples) with codes of 1 to 8 digits,
// some repeated, some blank.
std::string PlayerText() {
  std::string text;
  for (std::uint32_t n = 1; n <= 500; ++n) {
    testing::PlayerSpec p{"Player, " + std::to_string(n)};
    // With n at most 500, n * 7919 stays below 100000000, so most codes are distinct numbers of 4
    // to 7 digits. Every eighth record gets the last two digits instead, and these repeat: n = 16
    // gives 126704 % 100 = 4. A blank code takes precedence every fiftieth record, so 490 records
    // have codes.
    p.code = n % 50 == 0 ? " " : std::to_string((n * 7919u) % (n % 8 == 0 ? 100u : 100000000u));
    text += testing::MakeRecord(p, n);
  }
  return text;
}

struct IdIndexTest : ::testing::Test {
  testing::MemoryFileSystem files;
  std::unique_ptr<platform::RandomAccessFile> player_file;
  std::string failed;

  // Overwrites the player file and rebuilds the index from it.
  void Build(const std::string& text) {
    files.SetFile("TABULA.TXT", text);
    ASSERT_EQ(WriteIdIndex(files, "TABULA.TXT", "TABULA.IDX", &failed), 0);
  }
  IdIndex Open() {
    EXPECT_EQ(files.OpenForReading("TABULA.TXT", &player_file), 0);
    return IdIndex(files, "TABULA.IDX", *player_file);
  }
};

// The entries stand in the byte order of the codes, equal codes by record
// number, whether the codes are all digits (ordered by a radix sort on a
// packed key) or not (by a comparison sort).
TEST_F(IdIndexTest, EntriesStandInTheCodesByteOrder) {
  // "09" before "0"-less codes and "1" before "10" check that order is by bytes, not by number.
  // "10" and "9" appear twice each to check the record-number tiebreak.
  const std::vector<std::string> digits = {"9", "10", "1", "100", "99999999", "12345678", "0",
                                           "10", "09", "1000000", "9", "19999999", "2"};
  std::vector<std::string> mixed = digits;
  // The non-digit codes start at record 14, so the builder leaves packed keys after 13 items, and
  // this pass exercises unpacking and the comparison sort. The high byte must sort after every
  // digit, which holds because std::string compares chars as unsigned, as CodeKey does.
  mixed.insert(mixed.end(), {"A12", "1-2", "\xfa" "9", "10A"});
  for (const auto& codes : {digits, mixed}) {
    std::string text;
    std::vector<std::pair<std::string, std::uint32_t>> expected;
    for (std::uint32_t n = 1; n <= codes.size(); ++n) {
      testing::PlayerSpec p{"Player, " + std::to_string(n)};
      p.code = codes[n - 1];
      text += testing::MakeRecord(p, n);
      expected.emplace_back(codes[n - 1], n);
    }
    // Sorting the pairs orders them by code, then record: the order the index must have.
    std::sort(expected.begin(), expected.end());
    Build(text);
    const std::string index = files.Contents("TABULA.IDX");
    ASSERT_EQ(index.size(), kIdIndexHeaderSize + expected.size() * kIdIndexEntrySize);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      std::string_view entry(index.data() + kIdIndexHeaderSize + i * kIdIndexEntrySize,
                             kIdIndexEntrySize);
      std::string_view code = entry.substr(0, kIdLength);
      code = code.substr(0, code.find('\0'));
      std::uint32_t record = 0;
      ReadBe32(AsBytes(entry), kIdLength, &record);
      EXPECT_EQ(code, expected[i].first) << i;
      EXPECT_EQ(record, expected[i].second) << i;
    }
  }
}

TEST_F(IdIndexTest, FindsWhatAScanOfThePlayerFileFinds) {
  const std::string text = PlayerText();
  Build(text);
  std::map<std::string, std::vector<std::uint32_t>> scan;
  for (std::uint32_t n = 1; n <= 500; ++n) {
    // The scan takes 66-byte records with the code in their first 8 bytes, the layout the records
    // here have.
    std::string code(TrimmedField(std::string_view(text).substr((n - 1) * 66, 8)));
    if (!code.empty()) scan[code].push_back(n);
  }
  IdIndex index = Open();
  ASSERT_EQ(index.state(), IdIndex::State::kUsable) << index.problem();
  for (const auto& [code, records] : scan) {
    EXPECT_EQ(index.Find(code), records) << code;
    // Neighbours of each code: a digit more, a digit less, the next number.
    EXPECT_EQ(index.Find(code + "0").empty(), !scan.contains(code + "0"));
    EXPECT_EQ(index.Find(code.substr(0, code.size() - 1)).empty(),
              !scan.contains(code.substr(0, code.size() - 1)) || code.size() == 1);
  }
  // The largest code is 500 * 7919 = 3959500.
  EXPECT_TRUE(index.Find("99999999").empty());
  // The only records whose two-digit code would be "0" are 200 and 400, and both are blank.
  EXPECT_TRUE(index.Find("0").empty());
  // No lookup met a disagreement, so the index stays usable.
  EXPECT_EQ(index.state(), IdIndex::State::kUsable);
}

TEST_F(IdIndexTest, TheHeaderAndTheEntriesGoThroughTheirCodecs) {
  // The layout: magic, then each number at its offset, little-endian.
  const auto bytes = EncodeIdIndexHeader({0x01020304, 0x05060708, 0x1112131415161718, 0x2122232425262728});
  std::array<std::uint8_t, kIdIndexHeaderSize> expected{'T', 'A', 'B', 'I', 'D', 'X', '1', 0,
                                                         4, 3, 2, 1, 8, 7, 6, 5,
                                                         0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11,
                                                         0x28, 0x27, 0x26, 0x25, 0x24, 0x23, 0x22, 0x21};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(DecodeIdIndexHeader(bytes),
            (IdIndexHeader{0x01020304, 0x05060708, 0x1112131415161718, 0x2122232425262728}));
  auto foreign = bytes;
  // Changing one byte of the magic is enough for decoding to give nothing.
  foreign[6] = '2';
  EXPECT_FALSE(DecodeIdIndexHeader(foreign));
  // The key is stored big-endian, so its top bytes come out as the code's characters, followed by
  // the big-endian record number.
  EXPECT_EQ(EncodeIdIndexEntry(0x3132330000000000, 0x0A0B0C0D),
            (std::array<std::uint8_t, kIdIndexEntrySize>{'1', '2', '3', 0, 0, 0, 0, 0, 10, 11, 12, 13}));

  // What the builder writes decodes to the player file it was built from.
  const std::string text = PlayerText();
  Build(text);
  const std::string index = files.Contents("TABULA.IDX");
  ASSERT_GE(index.size(), kIdIndexHeaderSize);
  std::array<std::uint8_t, kIdIndexHeaderSize> head;
  std::memcpy(head.data(), index.data(), head.size());
  std::optional<IdIndexHeader> written = DecodeIdIndexHeader(head);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->recordCount, 500u);
  EXPECT_EQ(written->playerFileSize, 500u * kPlayerRecordSize);
  EXPECT_EQ(written->entryCount, 490u) << "every fiftieth code is blank";
  EXPECT_EQ(index.size(), kIdIndexHeaderSize + written->entryCount * kIdIndexEntrySize);
  // Re-encoding the decoded header reproduces all 64 bytes only if the reserved bytes were written
  // as 0.
  EXPECT_EQ(EncodeIdIndexHeader(*written), head) << "the reserved bytes are 0";
}

TEST_F(IdIndexTest, AnIndexThatDoesNotDescribeItsPlayerFileIsNotUsed) {
  const std::string text = PlayerText();
  const std::string code_of_7(TrimmedField(std::string_view(text).substr(6 * 66, 8)));
  struct Case {
    const char* what;
    std::function<void(std::string& text, std::string& index)> spoil;
    IdIndex::State at_open;
  } cases[] = {
      {"a record added", [](auto& t, auto&) { t += t.substr(0, 66); }, IdIndex::State::kMismatch},
      {"a sampled record changed", [](auto& t, auto&) { t[8] = 'X'; }, IdIndex::State::kMismatch},
      {"a record between the samples with another code",
       [](auto& t, auto&) { t.replace(6 * 66, 8, "1       "); }, IdIndex::State::kUsable},
      {"an index cut short", [](auto&, auto& i) { i.pop_back(); }, IdIndex::State::kDamaged},
      {"a wrong magic", [](auto&, auto& i) { i[0] = 'X'; }, IdIndex::State::kDamaged},
      {"more entries than records",
       [](auto&, auto& i) { i[12] = 1; i[13] = 0; }, IdIndex::State::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rebuilds from the unspoilt text, since the previous case overwrote both files.
    Build(text);
    std::string spoilt_text = text;
    std::string index_bytes = files.Contents("TABULA.IDX");
    c.spoil(spoilt_text, index_bytes);
    files.SetFile("TABULA.TXT", spoilt_text);
    files.SetFile("TABULA.IDX", index_bytes);
    IdIndex index = Open();
    EXPECT_EQ(index.state(), c.at_open) << index.problem();
    if (index.state() != IdIndex::State::kUsable) {
      EXPECT_FALSE(index.problem().ok());
      continue;
    }
    // The record of the entry no longer holds its code: found out on lookup.
    EXPECT_TRUE(index.Find(code_of_7).empty());
    EXPECT_EQ(index.state(), IdIndex::State::kMismatch);
  }
  files.Remove("TABULA.IDX");
  EXPECT_EQ(Open().state(), IdIndex::State::kMissing);
}

TEST_F(IdIndexTest, EntriesOutOfRangeOrOutOfOrderAreDamage) {
  const std::string text = PlayerText();
  Build(text);
  const std::string good = files.Contents("TABULA.IDX");
  // Entry 0 pointing past the last record; two neighbours with different
  // codes swapped.
  std::string far = good;
  // Bytes 72 to 75 are entry 0's record field; 0x1000 = 4096 is beyond the 500 records.
  far.replace(64 + 8, 4, std::string("\x00\x00\x10\x00", 4));
  std::size_t at = 64;
  while (good.substr(at, 8) == good.substr(at + 12, 8)) at += 12;
  std::string swapped = good;
  swapped.replace(at, 24, good.substr(at + 12, 12) + good.substr(at, 12));
  for (const std::string& bytes : {far, swapped}) {
    SCOPED_TRACE(&bytes == &far ? "far" : "swapped");
    files.SetFile("TABULA.IDX", bytes);
    IdIndex index = Open();
    // Neither change touches the header or the player file, so the index opens as usable.
    ASSERT_EQ(index.state(), IdIndex::State::kUsable);
    // Looking up the codes of the entries concerned reaches the damage.
    for (std::size_t entry : {std::size_t{64}, at, at + 12}) {
      std::string code = good.substr(entry, 8);
      index.Find(code.substr(0, code.find('\0')));
    }
    EXPECT_NE(index.state(), IdIndex::State::kUsable);
  }
}

TEST_F(IdIndexTest, AFailedWriteLeavesNoFile) {
  Build(PlayerText());
  // Every write to the index fails with ENOSPC, so WriteIdIndex must remove the file it created.
  files.FailWrites("TABULA.IDX", ENOSPC);
  EXPECT_EQ(WriteIdIndex(files, "TABULA.TXT", "TABULA.IDX", &failed), ENOSPC);
  EXPECT_EQ(failed, "TABULA.IDX");
  EXPECT_FALSE(files.Exists("TABULA.IDX"));
  files.ClearFaults();
  files.Remove("TABULA.TXT");
  // With the player file gone, the failure comes from opening it, so failed names the player file.
  EXPECT_EQ(WriteIdIndex(files, "TABULA.TXT", "TABULA.IDX", &failed), ENOENT);
  EXPECT_EQ(failed, "TABULA.TXT");
}

}  // namespace
}  // namespace tabula::archive
