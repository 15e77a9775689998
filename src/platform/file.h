// Files as the program sees them: read-only files read at a byte offset, and
// files written from the start. Every operation answers with an errno-style
// number (0 = success); nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tabula::platform {

struct ReadResult {
  int error = 0;          // errno of a failed read, 0 otherwise
  std::size_t bytes = 0;  // bytes read; fewer than asked means end of file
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
  virtual int Size(std::uint64_t* size) = 0;
  virtual int Close() = 0;
};

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual int Append(std::string_view bytes) = 0;
  // Hands buffered bytes to the operating system.
  virtual int Flush() = 0;
  // Flush, then make the bytes durable on the device.
  virtual int Sync() = 0;
  virtual int Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int OpenForReading(const std::string& path, std::unique_ptr<RandomAccessFile>* out) = 0;
  // Creates the file, or empties an existing one.
  virtual int Create(const std::string& path, std::unique_ptr<WritableFile>* out) = 0;
  // Replaces `to` atomically when it exists.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Makes the names in `folder` durable: files created, renamed or removed
  // there survive a crash only once their folder is synced.
  virtual int SyncFolder(const std::string& folder) = 0;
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
