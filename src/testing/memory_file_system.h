// An in-memory FileSystem for tests and benchmarks, with injectable faults,
// that forgets as a machine does when it loses power.
//
// Bytes written become visible to readers when flushed; they become durable
// when the file is synced. A name created, renamed or removed becomes
// durable when its folder is synced. A crash keeps only what is durable:
// each durable name with the synced bytes of its file (empty when its file
// was never synced). Files put in place with SetFile are durable at once.
//
// Folder locks live in a table of holders per folder name (taken as given,
// "dir" and "dir/" are two names). A crash drops them all: a hold taken
// before Restart releases nothing when it is destroyed after it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"

namespace tabula::testing {

class MemoryFileSystem : public platform::FileSystem {
 public:
  // A new file (or new contents) at `path`, durable at once, with a new
  // modification time: as a plain copy leaves it.
  void SetFile(const std::string& path, std::string bytes);
  // A new modification time for the file, its contents unchanged.
  void Touch(const std::string& path);
  bool Exists(const std::string& path) const;
  // The flushed contents; empty when the file does not exist.
  std::string Contents(const std::string& path) const;
  std::map<std::string, std::string> AllFiles() const;
  // Something other than a regular file at `path` (a link, a FIFO, a
  // socket, a device): OpenForReading answers kNotRegularFile, Create
  // replaces it with a new file, Remove and Rename take it as a name. Exists
  // is true for it; it is no file of AllFiles, and a crash keeps it.
  void SetNonRegular(const std::string& path);
  // How many times Create found something at `path` (a file or a
  // non-regular entry) and put a new file in its place.
  int Replaced(const std::string& path) const;
  // Whether someone holds a lock on `folder`.
  bool IsLocked(const std::string& folder) const;

  // Faults, each until ClearFaults. An errno of 0 removes the fault.
  void FailOpen(const std::string& path, int error);        // OpenForReading and Create
  void FailReads(const std::string& path, int error, int after_reads = 0);
  void ShortReads(const std::string& path, int after_reads = 0);  // reads give half the bytes
  void FailWrites(const std::string& path, int error, int after_appends = 0);
  void FailClose(const std::string& path, int error);
  void FailRename(int error, int after_renames = 0);
  void ClearFaults();

  // ReadAt calls made on handles of `path` since the last reset.
  int ReadCount(const std::string& path) const;
  void ResetReadCounts();

  // Operations that change files or names (create, append, flush, sync,
  // close of a written file, rename, remove, folder sync), counted from the
  // start, and the log of those but appends and flushes, one line each
  // ("create A", "sync A", "close A", "rename A B", "remove A",
  // "sync folder .").
  int Operations() const { return operations_; }
  const std::vector<std::string>& Log() const { return log_; }
  // The machine loses power right after operation number `operation` (from
  // 1): from then on every call fails with EIO, until Restart.
  void CrashAfter(int operation);
  // What the machine finds when it starts again after the crash (or now,
  // when no crash was arranged): the durable files only, faults cleared.
  void Restart();

  // platform::FileSystem
  int OpenForReading(const std::string& path,
                     std::unique_ptr<platform::RandomAccessFile>* out) override;
  int Create(const std::string& path, std::unique_ptr<platform::WritableFile>* out) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int SyncFolder(const std::string& folder) override;
  // The same conflicts as the machine's. While it waits, keep_waiting is
  // called with 0, 100, 200, ... at once, without sleeping: the caller's
  // keep_waiting may release the other hold. Not an operation: it is
  // neither counted nor logged, and fails with EIO after a crash.
  int LockFolder(const std::string& folder, platform::LockMode mode,
                 const std::function<bool(int waited_ms)>& keep_waiting,
                 std::unique_ptr<platform::FolderLock>* out) override;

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

  // One file: its visible (flushed) bytes and its durable (synced) bytes.
  struct Node {
    std::string data;
    std::string synced;
    std::int64_t modified = 0;  // the clock's value at the last change
  };

  // The holders of each folder's lock; shared with the holds, which may
  // outlive the file system.
  struct LockTable {
    struct Holders {
      int shared = 0;
      bool exclusive = false;
    };
    std::map<std::string, Holders> folders;
    int generation = 0;  // one more at each Restart
  };

 private:
  friend class MemoryReadFile;
  friend class MemoryWriteFile;
  // Counts one operation and logs it; EIO once the machine has crashed.
  int Operate(const std::string& what, bool logged = true);
  bool crashed() const { return crash_after_ > 0 && operations_ >= crash_after_; }
  std::map<std::string, std::shared_ptr<Node>> DurableState() const;

  std::map<std::string, std::shared_ptr<Node>> files_;    // the names as seen now
  std::map<std::string, std::shared_ptr<Node>> durable_;  // the names a crash keeps
  std::map<std::string, Faults> faults_;
  std::set<std::string> non_regular_;
  std::map<std::string, int> replaced_;
  std::shared_ptr<LockTable> locks_ = std::make_shared<LockTable>();
  int rename_error_ = 0;
  int rename_error_after_ = 0;
  int renames_ = 0;
  int operations_ = 0;
  std::int64_t clock_ = 0;  // modification times: one tick per change
  int crash_after_ = 0;
  std::vector<std::string> log_;
  // Held by every call of the FileSystem and of the files it hands out, so
  // that a writer may use two files on two threads at once. A file system
  // copied or moved into another gets a mutex of its own.
  struct Mutex : std::recursive_mutex {
    Mutex() = default;
    Mutex(const Mutex&) : std::recursive_mutex() {}
    Mutex& operator=(const Mutex&) { return *this; }
  };
  mutable Mutex mutex_;
};

}  // namespace tabula::testing
