// The FileSystem of the machine, on POSIX calls.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/file.h"
#include "platform/mapped_region.h"

namespace tabula::platform {
namespace {

class PosixRandomAccessFile : public RandomAccessFile {
 public:
  PosixRandomAccessFile(int fd, bool map_small_reads) : fd_(fd), map_tried_(!map_small_reads) {}
  ~PosixRandomAccessFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    ReadResult result;
    if (fd_ < 0) return {EBADF, 0};
    if (out.size() <= kMappedReadLimit && ReadMapped(offset, out)) return {0, out.size()};
    while (result.bytes < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + result.bytes, out.size() - result.bytes,
                          static_cast<off_t>(offset + result.bytes));
      if (n < 0) {
        if (errno == EINTR) continue;
        result.error = errno;
        return result;
      }
      if (n == 0) break;
      result.bytes += static_cast<std::size_t>(n);
    }
    return result;
  }

  void WillRead(std::uint64_t offset, std::size_t size) override {
    if (fd_ >= 0 && size <= kMappedReadLimit && InsideMap(offset, size)) map_.Prefetch(offset, size);
  }

  void WontNeed() override {
    if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
  }

  int Size(std::uint64_t* size) override {
    struct stat st;
    if (fd_ < 0) return EBADF;
    if (::fstat(fd_, &st) != 0) return errno;
    *size = static_cast<std::uint64_t>(st.st_size);
    return 0;
  }

  int Stamp(FileStamp* stamp) override {
    struct stat st;
    if (fd_ < 0) return EBADF;
    if (::fstat(fd_, &st) != 0) return errno;
    stamp->size = static_cast<std::uint64_t>(st.st_size);
    stamp->modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                         static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return 0;
  }

  int Close() override {
    if (fd_ < 0) return EBADF;
    map_.Unmap();
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  // Reads up to this size (a record, a key node) come from a memory map of
  // the file, made at the first of them; a larger read gains nothing from
  // the map, and reading a whole file through it would keep all its pages
  // resident in this process.
  static constexpr std::size_t kMappedReadLimit = 4096;

  // True when the map answered the read in full. Otherwise pread answers:
  // for a read past the size the file had when it was mapped (it may have
  // grown since), for one that faulted (it has shrunk), and for one whose
  // last byte is 0 when the file now ends before the read does (the zeros
  // past the end of a shrunk file's last page).
  bool ReadMapped(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!InsideMap(offset, out.size()) || !map_.Copy(offset, out)) return false;
    if (out.empty() || out.back() != 0) return true;
    // The size, from the cheapest call that tells it (a key node ends in
    // zeros, so this is asked on most node reads). The file's offset, which
    // it moves, is used by nothing: every read names its own.
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    return end >= 0 && static_cast<std::uint64_t>(end) >= offset + out.size();
  }

  // True when the range lies inside the map, which is made at the first
  // call.
  bool InsideMap(std::uint64_t offset, std::size_t size) {
    if (!map_tried_) {
      map_tried_ = true;
      struct stat st;
      if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        map_.Map(fd_, static_cast<std::uint64_t>(st.st_size));
      }
    }
    return map_.mapped() && offset <= map_.size() && size <= map_.size() - offset;
  }

  int fd_;
  bool map_tried_ = false;
  MappedRegion map_;
};

class PosixWritableFile : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) {
      Flush();
      ::close(fd_);
    }
  }

  int Append(std::string_view bytes) override {
    if (fd_ < 0) return EBADF;
    if (buffer_.size() + bytes.size() > kBufferSize) {
      if (int e = Flush()) return e;
      if (bytes.size() >= kBufferSize) return WriteAll(bytes);
    }
    buffer_.append(bytes);
    return 0;
  }

  void WillSync() override { early_writeback_ = true; }

  int Flush() override {
    if (fd_ < 0) return EBADF;
    int e = WriteAll(buffer_);
    buffer_.clear();
    return e;
  }

  int Sync() override {
    if (int e = Flush()) return e;
    return ::fsync(fd_) == 0 ? 0 : errno;
  }

  int Close() override {
    if (fd_ < 0) return EBADF;
    int e = Flush();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && e == 0) e = errno;
    return e;
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;

  int WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
      written_ += static_cast<std::uint64_t>(n);
    }
    StartWriteback();
    return 0;
  }

  // For a file that will be synced, every few megabytes written the disk
  // is asked to start on them, so that Sync waits for the last few
  // megabytes rather than for the whole file. Only a request: its outcome
  // is Sync's to tell. A file that is not synced is left to the system:
  // writing it out early would only cost.
  void StartWriteback() {
    if (!early_writeback_ || written_ - started_ < kWritebackStep) return;
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                      SYNC_FILE_RANGE_WRITE);
#endif
    started_ = written_;
  }

  static constexpr std::uint64_t kWritebackStep = 8 << 20;
  int fd_;
  std::string buffer_;
  std::uint64_t written_ = 0;  // bytes written since the file was made
  std::uint64_t started_ = 0;  // of them, those whose writeback was asked for
  bool early_writeback_ = false;
};

class PosixFolderLock : public FolderLock {
 public:
  explicit PosixFolderLock(int fd) : fd_(fd) {}
  ~PosixFolderLock() override { ::close(fd_); }  // releases the flock

 private:
  int fd_;
};

// Whether `path` names something other than a regular file or a folder,
// without following a link there.
bool NamesNonRegular(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

class PosixFileSystemImpl : public FileSystem {
 public:
  explicit PosixFileSystemImpl(bool map_small_reads) : map_small_reads_(map_small_reads) {}

  int OpenForReading(const std::string& path, std::unique_ptr<RandomAccessFile>* out) override {
    // O_NONBLOCK: opening a FIFO no writer holds returns at once, and so
    // does a device that would wait. O_NOFOLLOW: a link answers ELOOP (a
    // socket ENXIO), told apart below from the same errors for other causes.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      int error = errno;
      if ((error == ELOOP || error == ENXIO) && NamesNonRegular(path)) return kNotRegularFile;
      return error;
    }
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
      error = errno;
    } else if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
      error = kNotRegularFile;
    } else {
      int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error != 0) {
      ::close(fd);
      return error;
    }
    *out = std::make_unique<PosixRandomAccessFile>(fd, map_small_reads_);
    return 0;
  }

  int Create(const std::string& path, std::unique_ptr<WritableFile>* out) override {
    // Whatever stands at the name goes first, so that the exclusive create
    // below makes a new file and never opens one planted there.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      int error = errno;
      struct stat st;
      // Linux answers EISDIR for a folder, other systems EPERM.
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
      return error;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    *out = std::make_unique<PosixWritableFile>(fd);
    return 0;
  }

  int Rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }

  int SyncFolder(const std::string& folder) override {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
  }

  // flock on the folder's own descriptor: no lock file, works in a folder
  // the user may only read, and is polled so that keep_waiting can end the
  // wait.
  int LockFolder(const std::string& folder, LockMode mode,
                 const std::function<bool(int waited_ms)>& keep_waiting,
                 std::unique_ptr<FolderLock>* out) override {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int operation = (mode == LockMode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    std::optional<std::chrono::steady_clock::time_point> since;  // the first conflict
    for (;;) {
      if (::flock(fd, operation) == 0) {
        *out = std::make_unique<PosixFolderLock>(fd);
        return 0;
      }
      int error = errno;
      if (error == EINTR) continue;
      if (error == EWOULDBLOCK && keep_waiting) {
        auto now = std::chrono::steady_clock::now();
        if (!since) since = now;
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *since);
        if (keep_waiting(static_cast<int>(waited.count()))) {
          ::poll(nullptr, 0, kLockPollMs);  // a signal ends the pause early
          continue;
        }
        error = EINTR;
      }
      ::close(fd);
      return error;
    }
  }

 private:
  static constexpr int kLockPollMs = 100;

  bool map_small_reads_;
};

}  // namespace

FileSystem& PosixFileSystem() {
  static PosixFileSystemImpl file_system(true);
  return file_system;
}

FileSystem& PosixFileSystemWithoutMaps() {
  static PosixFileSystemImpl file_system(false);
  return file_system;
}

std::unique_ptr<WritableFile> StandardOutput() {
  return std::make_unique<PosixWritableFile>(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
}

std::unique_ptr<WritableFile> StandardError() {
  return std::make_unique<PosixWritableFile>(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
}

}  // namespace tabula::platform
