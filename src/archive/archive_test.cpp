// The program's layer over the engine: RunIndexCommand builds the record
// number from the two result words, and the wrappers issue the commands the
// program relies on.
#include "archive/archive.h"

#include <gtest/gtest.h>

#include "testing/key_test_support.h"
#include "testing/memory_file_system.h"

namespace tabula::archive {
namespace {

using testing::HeaderOf;
using testing::PutHeader;
using testing::WritePair;

// Two keys of 12 bytes each; the tests put names under key 1 and ratings, written as text, under
// key 2.
KeyFileShape NameAndRating() {
  KeyFileShape shape;
  shape.key_length = 12;
  shape.key_count = 2;
  return shape;
}

// 70000 does not fit one 16-bit word. It splits as 1 * 65536 + 4464, so the low word is 4464 and
// the high word is 1.
TEST(ArchiveTest, CountAbove65535ComesThroughBothWords) {
  testing::MemoryFileSystem fs;
  WritePair(fs, "TABULA.KEY", NameAndRating(), {{1, "Rossi", 1}, {2, "2100", 1}}, 1);
  KeyHeader header = HeaderOf(fs, "TABULA.KEY");
  header.lastRecordNumber = 70000;
  PutHeader(fs, "TABULA.KEY", header);

  Archive archive(fs);
  // The open goes through RunIndexCommand itself rather than OpenArchive, so the raw command path
  // is what gets tested.
  archive.RunIndexCommand("O\\TABULA.KEY\\1");
  archive.RunIndexCommand("T\\1");
  EXPECT_EQ(archive.status(), IndexStatus::kOk);
  EXPECT_EQ(archive.RecordNumber(), 70000u);
  // The words as the engine hands them out: low 4464, high 1.
  EXPECT_EQ(archive.engine().Execute("T\\1").result_low, 4464);
  // The high word comes back as result_low of a separate X command; RecordNumber joins the two
  // words into 70000.
  EXPECT_EQ(archive.engine().Execute("X").result_low, 1);
}

// With no key files to open, OpenArchive fails. Later commands then report kNotOpen, and the
// record number stays 0.
TEST(ArchiveTest, OpenArchiveOnAFolderWithoutKeyFiles) {
  testing::MemoryFileSystem fs;
  Archive archive(fs);
  archive.OpenArchive();
  EXPECT_EQ(archive.status(), IndexStatus::kOpenFailed);
  archive.RunIndexCommand("T\\1");
  EXPECT_EQ(archive.status(), IndexStatus::kNotOpen);
  EXPECT_EQ(archive.RecordNumber(), 0u);
}

// Three records: 1 Bianchi 2300, 2 Rossi 2100, 3 Rossi 2500. The two Rossi entries come back in
// record order.
TEST(ArchiveTest, WrappersWalkTheKeys) {
  testing::MemoryFileSystem fs;
  WritePair(fs, "TABULA.KEY", NameAndRating(),
            {{1, "Bianchi", 1}, {2, "2300", 1}, {1, "Rossi", 2}, {2, "2100", 2},
             {1, "Rossi", 3}, {2, "2500", 3}},
            3);
  Archive archive(fs);
  archive.OpenArchive();
  archive.RunIndexCommand("T\\1");
  EXPECT_EQ(archive.RecordNumber(), 3u);

  archive.IndexKeyNumber = 1;
  archive.IndexKeyTexts[1] = "Ross";
  // The search for "Ross" lands on the first name at or after it, Rossi in record 2.
  archive.GetIndexEntry();
  EXPECT_EQ(archive.status(), IndexStatus::kOk);
  EXPECT_EQ(archive.RecordNumber(), 2u);
  archive.NextIndexEntry();
  EXPECT_EQ(archive.RecordNumber(), 3u);
  archive.NextIndexEntry();
  EXPECT_EQ(archive.status(), IndexStatus::kAfterLast);
  // Stepping past the end keeps the last record number.
  EXPECT_EQ(archive.RecordNumber(), 3u);

  archive.IndexKeyNumber = 2;
  archive.IndexKeyTexts[2] = "3000";
  archive.GetIndexEntry();
  EXPECT_EQ(archive.status(), IndexStatus::kAfterLast);
  EXPECT_EQ(archive.RecordNumber(), 3u);  // the highest rating
  // From the end, each step back goes one rating down: 2300 (record 1), then 2100 (record 2).
  archive.PreviousIndexEntry();
  EXPECT_EQ(archive.RecordNumber(), 1u);
  archive.PreviousIndexEntry();
  EXPECT_EQ(archive.RecordNumber(), 2u);
  archive.PreviousIndexEntry();
  EXPECT_EQ(archive.status(), IndexStatus::kBeforeFirst);
  EXPECT_EQ(archive.RecordNumber(), 2u);

  archive.CloseKeyFile();
  // After a close, the next walk finds the file closed and reports kNotOpen.
  EXPECT_EQ(archive.status(), IndexStatus::kOk);
  archive.NextIndexEntry();
  EXPECT_EQ(archive.status(), IndexStatus::kNotOpen);
}

}  // namespace
}  // namespace tabula::archive
