#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/file.h"

namespace tabula::platform {
namespace {

TEST(PosixFileSystemTest, WritesRenamesAndReadsAtOffsets) {
  char folder_template[] = "/tmp/tabula-fs-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  std::string folder = folder_template;
  FileSystem& files = PosixFileSystem();

  std::unique_ptr<WritableFile> out;
  ASSERT_EQ(files.Create(folder + "/a.tmp", &out), 0);
  ASSERT_EQ(out->Append("0123456789"), 0);
  ASSERT_EQ(out->Sync(), 0);
  ASSERT_EQ(out->Close(), 0);
  ASSERT_EQ(files.Rename(folder + "/a.tmp", folder + "/a"), 0);

  std::unique_ptr<RandomAccessFile> in;
  EXPECT_EQ(files.OpenForReading(folder + "/a.tmp", &in), ENOENT);
  ASSERT_EQ(files.OpenForReading(folder + "/a", &in), 0);
  std::uint8_t buffer[6];
  ReadResult r = in->ReadAt(7, buffer);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.bytes, 3u);  // short at the end of the file
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "789");
  std::uint64_t size = 0;
  EXPECT_EQ(in->Size(&size), 0);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(in->Close(), 0);
  EXPECT_EQ(files.OpenForReading(folder, &in), EISDIR);
  EXPECT_EQ(files.Remove(folder + "/a"), 0);
  rmdir(folder.c_str());
}

}  // namespace
}  // namespace tabula::platform
