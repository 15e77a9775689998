// An in-memory FileSystem for tests and benchmarks, with injectable faults.
// Bytes written become visible to readers when flushed, as on a real system
// where a crash loses what was still buffered.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/file.h"

namespace tabula::testing {

class MemoryFileSystem : public platform::FileSystem {
 public:
  void SetFile(const std::string& path, std::string bytes);
  bool Exists(const std::string& path) const;
  // The flushed contents; empty when the file does not exist.
  std::string Contents(const std::string& path) const;
  std::map<std::string, std::string> AllFiles() const;

  // Faults, each until ClearFaults. An errno of 0 removes the fault.
  void FailOpen(const std::string& path, int error);        // OpenForReading and Create
  void FailReads(const std::string& path, int error, int after_reads = 0);
  void ShortReads(const std::string& path, int after_reads = 0);  // reads give half the bytes
  void FailWrites(const std::string& path, int error, int after_appends = 0);
  void FailClose(const std::string& path, int error);
  void FailRename(int error);
  void ClearFaults();

  // ReadAt calls made on handles of `path` since the last reset.
  int ReadCount(const std::string& path) const;
  void ResetReadCounts();

  // platform::FileSystem
  int OpenForReading(const std::string& path,
                     std::unique_ptr<platform::RandomAccessFile>* out) override;
  int Create(const std::string& path, std::unique_ptr<platform::WritableFile>* out) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;

  struct Faults {
    int open_error = 0;
    int read_error = 0;
    int read_error_after = 0;
    bool short_reads = false;
    int short_reads_after = 0;
    int write_error = 0;
    int write_error_after = 0;
    int close_error = 0;
    int reads = 0;
    int appends = 0;
  };

 private:
  friend class MemoryReadFile;
  friend class MemoryWriteFile;
  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::map<std::string, Faults> faults_;
  int rename_error_ = 0;
};

}  // namespace tabula::testing
