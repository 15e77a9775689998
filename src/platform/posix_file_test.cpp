// The POSIX files, and the read-only one under files that change while it
// is open: small reads come from a memory map, and a file that shrinks,
// grows or is replaced must give what pread would give, never a crash.
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/file.h"

namespace tabula::platform {
namespace {

constexpr std::size_t kPage = 4096;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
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

  // Large files are handed to the disk as they are written: every byte
  // still lands where it was appended.
  std::string large;
  for (int i = 0; large.size() < (20u << 20); ++i) large += std::to_string(i) + ",";
  ASSERT_EQ(files.Create(folder + "/large", &out), 0);
  out->WillSync();
  for (std::size_t at = 0; at < large.size(); at += 300000) {
    ASSERT_EQ(out->Append(std::string_view(large).substr(at, 300000)), 0);
  }
  ASSERT_EQ(out->Sync(), 0);
  ASSERT_EQ(out->Close(), 0);
  EXPECT_TRUE(ReadAll(folder + "/large") == large);
  EXPECT_EQ(files.Remove(folder + "/large"), 0);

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

// Whatever a name in the folder holds, reading never blocks nor follows a
// link out of the folder, and Create never writes anywhere but a new file
// at the name.
TEST(PosixFileSystemTest, HostileEntriesAtANameAreNeitherReadNorWrittenThrough) {
  char folder_template[] = "/tmp/tabula-hostile-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const std::string outside = folder + "/outside";  // stands for any file elsewhere
  ASSERT_EQ(::mkdir(outside.c_str(), 0777), 0);
  const std::string victim = outside + "/victim";
  const std::string missing = outside + "/missing";
  const std::string original = "the bytes of a file outside the folder\n";
  FileSystem& files = PosixFileSystem();

  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    int open_error;
    int create_error;
  } cases[] = {
      {"a link to a file outside",
       [&](const std::string& path) { ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0); },
       kNotRegularFile, 0},
      {"a link to a name outside that does not exist",
       [&](const std::string& path) { ASSERT_EQ(::symlink(missing.c_str(), path.c_str()), 0); },
       kNotRegularFile, 0},
      {"a hard link to a file outside",
       [&](const std::string& path) { ASSERT_EQ(::link(victim.c_str(), path.c_str()), 0); }, 0, 0},
      {"a FIFO no one writes",
       [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); },
       kNotRegularFile, 0},
      {"a socket",
       [](const std::string& path) {
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(fd, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(path.size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, path.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);  // the name stays
       },
       kNotRegularFile, 0},
      {"a folder",
       [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0777), 0); }, EISDIR, EISDIR},
      {"a file without read permission",
       [](const std::string& path) {
         std::ofstream(path) << "private";
         ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
       },
       EACCES, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.open_error == EACCES && ::geteuid() == 0) continue;  // root reads it anyway
    std::ofstream(victim, std::ios::binary | std::ios::trunc) << original;
    const std::string path = folder + "/TABULA.KEY";
    c.make(path);

    std::unique_ptr<RandomAccessFile> in;
    EXPECT_EQ(files.OpenForReading(path, &in), c.open_error);

    std::unique_ptr<WritableFile> out;
    ASSERT_EQ(files.Create(path, &out), c.create_error);
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    if (c.create_error == 0) {
      ASSERT_EQ(out->Append("new"), 0);
      ASSERT_EQ(out->Close(), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_nlink, 1u);
      EXPECT_EQ(ReadAll(path), "new");
    } else {
      EXPECT_TRUE(S_ISDIR(st.st_mode));  // left as it was
    }
    EXPECT_EQ(ReadAll(victim), original);
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::remove_all(path);
  }
  std::filesystem::remove_all(folder);
}

class PosixReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tabula-read-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/TABULA.TXT";
    Write(path_, Pattern('a', 3 * kPage + 100));
    ASSERT_EQ(PosixFileSystem().OpenForReading(path_, &file_), 0);
  }
  void TearDown() override {
    file_.reset();
    std::filesystem::remove_all(folder_);
  }

  static std::string Pattern(char first, std::size_t size) {
    std::string bytes(size, ' ');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 26);
    return bytes;
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // A record-sized read; its bytes in `text`.
  ReadResult Read(std::uint64_t offset, std::string* text, std::size_t size = 66) {
    std::string buffer(size, '\0');
    ReadResult result =
        file_->ReadAt(offset, {reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()});
    *text = buffer.substr(0, result.bytes);
    return result;
  }

  std::string folder_;
  std::string path_;
  std::unique_ptr<RandomAccessFile> file_;
};

// Through the map and, for the file system without maps, through pread alone.
TEST_F(PosixReadTest, ReadsAnswerForTheFileAsItIsNowAfterItShrinksOrGrows) {
  for (FileSystem* files : {&PosixFileSystem(), &PosixFileSystemWithoutMaps()}) {
    SCOPED_TRACE(files == &PosixFileSystem() ? "mapped" : "without maps");
    const std::string original = Pattern('a', 3 * kPage + 100);
    Write(path_, original);
    ASSERT_EQ(files->OpenForReading(path_, &file_), 0);
    std::string text;
    ASSERT_EQ(Read(kPage + 10, &text).bytes, 66u);  // the file is mapped from here on
    EXPECT_EQ(text, original.substr(kPage + 10, 66));

    struct Case {
      std::uint64_t new_size;
      std::uint64_t offset;
      std::size_t bytes;  // what a read of 66 bytes there gives
    } cases[] = {
        {0, 0, 0},                                 // emptied
        {0, 2 * kPage, 0},                         // a page wholly past the end
        {kPage + 30, kPage + 10, 20},              // the end inside the read, zeros after it
        {kPage + 30, 2 * kPage + 5, 0},            // past the end, in the next page
        {kPage + 30, 10, 66},                      // before the end
        {3 * kPage + 100, 3 * kPage + 50, 50},     // grown back: short at the end
        {5 * kPage, 4 * kPage, 66},                // grown past the mapped size
    };
    for (const Case& c : cases) {
      SCOPED_TRACE("size " + std::to_string(c.new_size) + ", offset " + std::to_string(c.offset));
      ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(c.new_size)), 0);
      file_->WillRead(c.offset, 66);  // a hint about pages no longer there is harmless
      file_->WontNeed();              // and so is giving the cached pages up
      ReadResult result = Read(c.offset, &text);
      EXPECT_EQ(result.error, 0);
      EXPECT_EQ(result.bytes, c.bytes);
    }

    // Rewritten in place: the new bytes are read.
    Write(path_, Pattern('A', 3 * kPage + 100));
    ASSERT_EQ(Read(kPage + 10, &text).bytes, 66u);
    EXPECT_EQ(text, Pattern('A', 3 * kPage + 100).substr(kPage + 10, 66));
  }
}

TEST_F(PosixReadTest, AFileReplacedByRenameIsStillReadAsItWasOpened) {
  const std::string original = Pattern('a', 3 * kPage + 100);
  std::string text;
  ASSERT_EQ(Read(0, &text).bytes, 66u);
  Write(folder_ + "/new", "short");
  ASSERT_EQ(std::rename((folder_ + "/new").c_str(), path_.c_str()), 0);
  ASSERT_EQ(Read(2 * kPage + 1, &text).bytes, 66u);
  EXPECT_EQ(text, original.substr(2 * kPage + 1, 66));
  // A read larger than a page goes past the map, to the same open file.
  ASSERT_EQ(Read(10, &text, 2 * kPage).bytes, 2 * kPage);
  EXPECT_EQ(text, original.substr(10, 2 * kPage));
}

TEST_F(PosixReadTest, ABusErrorOutsideAReadStillEndsTheProcess) {
  std::string text;
  ASSERT_EQ(Read(0, &text).bytes, 66u);  // the handler of mapped reads is in place
  EXPECT_DEATH(::raise(SIGBUS), "");
}

}  // namespace
}  // namespace tabula::platform
