// The folder file system against the files it wraps.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "testing/memory_file_system.h"

namespace tabula::platform {
namespace {

// Runs once with and once without the trailing slash, which the wrapper must treat alike.
TEST(FolderFileSystemTest, RelativePathsAreTakenInsideTheFolder) {
  testing::MemoryFileSystem files;
  files.SetFile("dir/a", "A");
  files.SetFile("/abs", "B");
  for (const char* folder : {"dir", "dir/"}) {
    auto in_dir = FolderFileSystem(files, folder);
    std::unique_ptr<RandomAccessFile> file;
    EXPECT_EQ(in_dir->OpenForReading("a", &file), 0);
    // An absolute path bypasses the folder and reaches the file at the root of the memory file
    // system.
    EXPECT_EQ(in_dir->OpenForReading("/abs", &file), 0);
    std::unique_ptr<WritableFile> out;
    ASSERT_EQ(in_dir->Create("b", &out), 0);
    out->Append("x");
    out->Close();
    EXPECT_EQ(in_dir->Rename("b", "c"), 0);
    // Checks through the base that the created and renamed file landed inside the folder.
    EXPECT_EQ(files.Contents("dir/c"), "x");
    EXPECT_EQ(in_dir->Remove("c"), 0);
    EXPECT_FALSE(files.Exists("dir/c"));
  }
}

}  // namespace
}  // namespace tabula::platform
