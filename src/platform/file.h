// Files as the program sees them: read-only files read at a byte offset, and
// files written from the start. Every operation answers with an errno-style
// number (0 = success); nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tabula::platform {

// Not an errno (all of which are smaller): what opening answers for a name
// that holds something other than a regular file or a folder, such as a
// link, a FIFO, a socket or a device.
constexpr int kNotRegularFile = 10000;

// A few words for an error number answered here: std::strerror's for an
// errno, "not a regular file" for kNotRegularFile.
std::string ErrorText(int error);

struct ReadResult {
  int error = 0;          // errno of a failed read, 0 otherwise
  std::size_t bytes = 0;  // bytes read; fewer than asked means end of file
};

// What tells one state of a file from another without reading it: its size
// and the time its contents last changed.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // nanoseconds since the epoch
  bool operator==(const FileStamp&) const = default;
};

class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Reads up to out.size() bytes starting at offset. Reading at or beyond the
  // end gives 0 bytes and no error.
  virtual ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // A hint that `size` bytes at `offset` are read soon, so that the reads of
  // several places can overlap; it never fails and may do nothing.
  virtual void WillRead(std::uint64_t /*offset*/, std::size_t /*size*/) {}
  // A hint that the file's contents are not read again: the memory that
  // caches them may go to the files written next. It never fails and may
  // do nothing.
  virtual void WontNeed() {}
  virtual int Size(std::uint64_t* size) = 0;
  // The size and the modification time of the open file.
  virtual int Stamp(FileStamp* stamp) {
    *stamp = FileStamp{};
    return Size(&stamp->size);
  }
  virtual int Close() = 0;
};

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual int Append(std::string_view bytes) = 0;
  // A hint that the file will be synced once written: its bytes may go to
  // the device as they come, so that Sync waits for the last of them only.
  // Given before the first Append; it never fails and may do nothing.
  virtual void WillSync() {}
  // Hands buffered bytes to the operating system.
  virtual int Flush() = 0;
  // Flush, then make the bytes durable on the device.
  virtual int Sync() = 0;
  virtual int Close() = 0;
};

enum class LockMode { kShared, kExclusive };

// A hold on a folder, released when destroyed.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a regular file; never blocks. A folder answers EISDIR; a link
  // (never followed), a FIFO, a socket or a device answers kNotRegularFile.
  virtual int OpenForReading(const std::string& path, std::unique_ptr<RandomAccessFile>* out) = 0;
  // Creates the file, replacing whatever stood at the name (a link is
  // removed, never followed): nothing is written through a name planted in
  // the folder. A folder in the way answers EISDIR and is left alone; a
  // name that appears again between the removal and the creation answers
  // EEXIST.
  virtual int Create(const std::string& path, std::unique_ptr<WritableFile>* out) = 0;
  // Replaces `to` atomically when it exists.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Makes the names in `folder` durable: files created, renamed or removed
  // there survive a crash only once their folder is synced.
  virtual int SyncFolder(const std::string& folder) = 0;
  // Takes `mode` on `folder`: any number of shared holders, or one
  // exclusive. When another holder's mode conflicts: without `keep_waiting`
  // answers EWOULDBLOCK at once; with it, calls keep_waiting(waited_ms)
  // first with 0 (so the caller can say it waits) and then about every
  // 100 ms while it waits, and gives up with EINTR when it answers false
  // (the caller's signal flag, say). A folder that cannot be opened answers
  // its errno.
  virtual int LockFolder(const std::string& folder, LockMode mode,
                         const std::function<bool(int waited_ms)>& keep_waiting,
                         std::unique_ptr<FolderLock>* out) = 0;
};

// The folder that holds `path`: what comes before its last "/", "/" for a
// file in the root, "." for a bare name.
std::string FolderOf(const std::string& path);

// The real file system of the machine.
FileSystem& PosixFileSystem();
// The same, with every read a system call: for a process that makes a few
// small reads of large files, to which mapping them costs more than it saves.
FileSystem& PosixFileSystemWithoutMaps();

// The files of `folder` through `base`: a relative path is taken inside the
// folder, an absolute one as it is.
std::unique_ptr<FileSystem> FolderFileSystem(FileSystem& base, std::string folder);

// Standard output and standard error as buffered writable files; closing one
// flushes it and leaves the process's descriptor open.
std::unique_ptr<WritableFile> StandardOutput();
std::unique_ptr<WritableFile> StandardError();

}  // namespace tabula::platform
