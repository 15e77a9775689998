// The background writer: every byte in order whatever the blocks, and the
// underlying file's errors answered by a later call.
#include "platform/background_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "testing/memory_file_system.h"

namespace tabula::platform {
namespace {

// A repeating letter pattern, so a dropped, doubled or reordered byte changes the contents.
std::string Bytes(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

TEST(BackgroundWritableFileTest, WritesEveryByteInOrderAcrossBlocks) {
  const std::string bytes = Bytes(100000);
  // Pieces smaller and larger than the 4096-byte block make appends cross block boundaries, and
  // 100000 leaves a partial last block because it is not a multiple of 4096.
  for (std::size_t piece : {1u, 7u, 64u, 1000u, 4096u, 100000u}) {
    SCOPED_TRACE(piece);
    testing::MemoryFileSystem files;
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(files.Create("F", &file), 0);
    BackgroundWritableFile background(std::move(file), 4096);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      ASSERT_EQ(background.Append(std::string_view(bytes).substr(at, piece)), 0);
    }
    // Sync hands over the partial last block and waits for it to be written before the contents
    // are read.
    ASSERT_EQ(background.Sync(), 0);
    EXPECT_EQ(files.Contents("F"), bytes);
    ASSERT_EQ(background.Close(), 0);
  }
}

TEST(BackgroundWritableFileTest, AFailedWriteIsAnsweredByALaterCall) {
  testing::MemoryFileSystem files;
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(files.Create("F", &file), 0);
  // Writes to F are set to fail with ENOSPC.
  files.FailWrites("F", ENOSPC, 1);
  BackgroundWritableFile background(std::move(file), 1024);
  const std::string bytes = Bytes(10000);
  int error = 0;
  // Appending stops at the first error; whether an Append or the Sync reports it depends on when
  // the thread's write finishes.
  for (std::size_t at = 0; at < bytes.size() && error == 0; at += 100) {
    error = background.Append(std::string_view(bytes).substr(at, 100));
  }
  if (error == 0) error = background.Sync();
  EXPECT_EQ(error, ENOSPC);
  // Close still answers the stored error.
  EXPECT_EQ(background.Close(), ENOSPC);
}

}  // namespace
}  // namespace tabula::platform
