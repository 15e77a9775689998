#include <unistd.h>

#include <climits>
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/command.h"
#include "platform/failure.h"
#include "platform/file.h"

namespace tabula::platform {
namespace {

TEST(ShellCommandRunnerTest, CapturesBothOutputsAndGivesTheExitStatus) {
  std::string output;
  int status = ShellCommandRunner().Run("echo uno; echo due >&2; exit 3",
                                        [&](std::string_view piece) { output += piece; });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(output, "uno\ndue\n");
}

TEST(ShellCommandRunnerTest, TheExecutablesFolderComesFirstOnPathAndStdinIsEmpty) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string folder(self, static_cast<std::size_t>(n));
  folder.resize(folder.rfind('/'));
  std::string output;
  ShellCommandRunner().Run("echo \"$PATH\"; cat; echo fine",
                           [&](std::string_view piece) { output += piece; });
  EXPECT_EQ(output.rfind(folder + ":", 0), 0u) << output;
  EXPECT_NE(output.find("\nfine\n"), std::string::npos);
}

TEST(ShellCommandRunnerTest, AMissingCommandGivesTheShellsOwnMessage) {
  std::string output;
  int status = ShellCommandRunner().Run("no-such-command-tabula 0,1,TABULA",
                                        [&](std::string_view piece) { output += piece; });
  EXPECT_EQ(status, 127);
  EXPECT_NE(output.find("not found"), std::string::npos) << output;
}

TEST(FailureTest, ErrnoValuesMapToTheTrapsCodes) {
  struct Case {
    int error;
    int code;
  } cases[] = {{EIO, code::kDeviceFailure}, {ENOENT, code::kFileNotFound},
               {EACCES, code::kPermissionDenied}, {EROFS, code::kPermissionDenied},
               {ENOSPC, code::kDiskFull}, {EMFILE, code::kTooManyFiles},
               {EINVAL, code::kOtherFailure}};
  for (const auto& c : cases) EXPECT_EQ(CodeForErrno(c.error), c.code) << c.error;
  Failure failure(Location::kRankingFileWrite, CodeForErrno(ENOSPC), "ASS.TXT", ENOSPC);
  EXPECT_EQ(failure.location_number(), 4);
  EXPECT_EQ(failure.Describe(),
            "tabula: ASS.TXT: No space left on device (location 4, code 61)");
}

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
