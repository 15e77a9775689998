// The memory file system's names that hold no regular file, answered as the
// machine answers them.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "testing/memory_file_system.h"

namespace tabula::platform {
namespace {

std::string ReadAll(RandomAccessFile& file) {
  std::string bytes(64, '\0');
  ReadResult read = file.ReadAt(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_EQ(read.error, 0);
  return bytes.substr(0, read.bytes);
}

TEST(MemoryFileSystemTest, CreateReplacesWhatStandsAtANameAndReadingRefusesNonRegularEntries) {
  testing::MemoryFileSystem files;
  files.SetNonRegular("dir/TABULA.TXT");
  files.SetFile("dir/TABULA.KEY", "old");
  EXPECT_TRUE(files.Exists("dir/TABULA.TXT"));
  EXPECT_EQ(files.AllFiles().count("dir/TABULA.TXT"), 0u);

  std::unique_ptr<RandomAccessFile> old_key, in;
  EXPECT_EQ(files.OpenForReading("dir/TABULA.TXT", &in), kNotRegularFile);
  ASSERT_EQ(files.OpenForReading("dir/TABULA.KEY", &old_key), 0);

  for (const char* path : {"dir/TABULA.TXT", "dir/TABULA.KEY", "dir/TABULA.IDX"}) {
    SCOPED_TRACE(path);
    std::unique_ptr<WritableFile> out;
    ASSERT_EQ(files.Create(path, &out), 0);
    ASSERT_EQ(out->Append("new"), 0);
    ASSERT_EQ(out->Close(), 0);
    ASSERT_EQ(files.OpenForReading(path, &in), 0);
    EXPECT_EQ(ReadAll(*in), "new");
  }
  EXPECT_EQ(files.Replaced("dir/TABULA.TXT"), 1);
  EXPECT_EQ(files.Replaced("dir/TABULA.KEY"), 1);
  EXPECT_EQ(files.Replaced("dir/TABULA.IDX"), 0);
  EXPECT_EQ(ReadAll(*old_key), "old");  // a reader keeps the file it opened

  // Renamed and removed as a name like any other.
  files.SetNonRegular("dir/fifo");
  EXPECT_EQ(files.Rename("dir/fifo", "dir/TABULA.IDX"), 0);
  EXPECT_FALSE(files.Exists("dir/fifo"));
  EXPECT_EQ(files.OpenForReading("dir/TABULA.IDX", &in), kNotRegularFile);
  EXPECT_EQ(files.Remove("dir/TABULA.IDX"), 0);
  EXPECT_FALSE(files.Exists("dir/TABULA.IDX"));
}

}  // namespace
}  // namespace tabula::platform
