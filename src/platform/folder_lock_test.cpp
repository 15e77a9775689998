// Folder locks, alike on the machine's files and in memory: any number of
// shared holders or one exclusive, a conflict answered at once or waited
// out for as long as the caller's keep_waiting says.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "testing/memory_file_system.h"

namespace tabula::platform {
namespace {

// Two holds taken through two calls conflict even in one process: each call
// opens the folder anew, and flock holds per open file.
void ExpectFolderLocksConflict(FileSystem& files, const std::string& folder) {
  std::unique_ptr<FolderLock> writer;
  ASSERT_EQ(files.LockFolder(folder, LockMode::kExclusive, nullptr, &writer), 0);

  std::unique_ptr<FolderLock> other;
  for (LockMode mode : {LockMode::kExclusive, LockMode::kShared}) {
    SCOPED_TRACE(mode == LockMode::kExclusive ? "exclusive" : "shared");
    EXPECT_EQ(files.LockFolder(folder, mode, nullptr, &other), EWOULDBLOCK);
    // Told at once that it waits, then asked again; it gives up when asked
    // to stop.
    std::vector<int> waited;
    auto keep_waiting = [&](int waited_ms) {
      waited.push_back(waited_ms);
      return waited.size() < 2;
    };
    EXPECT_EQ(files.LockFolder(folder, mode, keep_waiting, &other), EINTR);
    ASSERT_EQ(waited.size(), 2u);
    EXPECT_EQ(waited[0], 0);
    EXPECT_GT(waited[1], 0);
    EXPECT_EQ(other, nullptr);
  }

  // The holder lets go while the other waits: the other takes the lock.
  int calls = 0;
  auto release_and_wait = [&](int) {
    ++calls;
    writer.reset();
    return true;
  };
  ASSERT_EQ(files.LockFolder(folder, LockMode::kExclusive, release_and_wait, &other), 0);
  EXPECT_EQ(calls, 1);
  other.reset();

  // Readers share; a writer waits for all of them.
  std::unique_ptr<FolderLock> reader1, reader2;
  ASSERT_EQ(files.LockFolder(folder, LockMode::kShared, nullptr, &reader1), 0);
  ASSERT_EQ(files.LockFolder(folder, LockMode::kShared, nullptr, &reader2), 0);
  EXPECT_EQ(files.LockFolder(folder, LockMode::kExclusive, nullptr, &writer), EWOULDBLOCK);
  reader1.reset();
  EXPECT_EQ(files.LockFolder(folder, LockMode::kExclusive, nullptr, &writer), EWOULDBLOCK);
  reader2.reset();
  EXPECT_EQ(files.LockFolder(folder, LockMode::kExclusive, nullptr, &writer), 0);
}

class PosixFolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tabula-lock-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    ::chmod(folder_.c_str(), 0700);
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

TEST_F(PosixFolderLockTest, HoldsConflictAsSharedAndExclusiveShould) {
  ExpectFolderLocksConflict(PosixFileSystem(), folder_);
  // Through the folder's own file system, "." is the folder.
  auto in_folder = FolderFileSystem(PosixFileSystem(), folder_);
  std::unique_ptr<FolderLock> outer, inner;
  ASSERT_EQ(PosixFileSystem().LockFolder(folder_, LockMode::kShared, nullptr, &outer), 0);
  EXPECT_EQ(in_folder->LockFolder(".", LockMode::kExclusive, nullptr, &inner), EWOULDBLOCK);
}

// The exit code of a child process running `check`, as an ordinary user
// when this process is root (who may write any folder).
int InChildAsOrdinaryUser(const std::function<int()>& check) {
  pid_t pid = ::fork();
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
    ::_exit(check());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(PosixFolderLockTest, AReaderLocksAFolderItCannotWriteAndAMissingFolderAnswersItsErrno) {
  ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
  const std::string folder = folder_;
  EXPECT_EQ(InChildAsOrdinaryUser([&] {
              std::unique_ptr<WritableFile> out;
              if (PosixFileSystem().Create(folder + "/TABULA.TXT", &out) != EACCES) return 1;
              std::unique_ptr<FolderLock> lock;
              return PosixFileSystem().LockFolder(folder, LockMode::kShared, nullptr, &lock) == 0
                         ? 0
                         : 2;
            }),
            0);
  std::unique_ptr<FolderLock> lock;
  EXPECT_EQ(PosixFileSystem().LockFolder(folder_ + "/missing", LockMode::kShared, nullptr, &lock),
            ENOENT);
  EXPECT_EQ(lock, nullptr);
}

TEST(MemoryFolderLockTest, HoldsConflictAsOnTheMachine) {
  testing::MemoryFileSystem files;
  ExpectFolderLocksConflict(files, "dir");

  // Folder names as the wrapper gives them; locks are no operations.
  auto in_dir = FolderFileSystem(files, "dir/");
  std::unique_ptr<FolderLock> lock;
  ASSERT_EQ(in_dir->LockFolder(".", LockMode::kShared, nullptr, &lock), 0);
  EXPECT_TRUE(files.IsLocked("dir"));
  lock.reset();
  EXPECT_FALSE(files.IsLocked("dir"));
  EXPECT_EQ(files.Operations(), 0);
}

TEST(MemoryFolderLockTest, ACrashDropsEveryHold) {
  testing::MemoryFileSystem files;
  std::unique_ptr<FolderLock> before, after;
  ASSERT_EQ(files.LockFolder("dir", LockMode::kExclusive, nullptr, &before), 0);
  files.CrashAfter(1);
  files.SetFile("dir/a", "");
  std::unique_ptr<WritableFile> out;
  ASSERT_EQ(files.Create("dir/b", &out), 0);  // operation 1: the crash
  EXPECT_EQ(files.LockFolder("dir", LockMode::kShared, nullptr, &after), EIO);
  files.Restart();
  ASSERT_EQ(files.LockFolder("dir", LockMode::kExclusive, nullptr, &after), 0);
  before.reset();  // a hold from before the crash releases nothing
  std::unique_ptr<FolderLock> third;
  EXPECT_EQ(files.LockFolder("dir", LockMode::kShared, nullptr, &third), EWOULDBLOCK);
}

}  // namespace
}  // namespace tabula::platform
