/*
 * Simulates a file system in memory that loses power on cue: each path maps to a shared Node whose
 * data is what readers see and whose synced copy is what a crash keeps, while durable_ holds the
 * names a folder sync last fixed. Writable handles buffer appends until flush, sync or close; Sync
 * fixes a file's bytes, but only SyncFolder fixes its name, so a created, renamed or removed name
 * survives a crash only after its folder is synced. Create, Rename, Remove, SyncFolder and each
 * handle's writes pass through Operate, which counts them, logs the named ones and refuses them
 * with EIO once crashed. Restart rebuilds the visible files from the durable map and drops faults
 * and locks. Per-path fault records inject errors on open, read, write and close.
 */
#include "testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tabula::testing {

class MemoryReadFile : public platform::RandomAccessFile {
 public:
  MemoryReadFile(MemoryFileSystem* fs, std::string path,
                 std::shared_ptr<MemoryFileSystem::Node> node)
      : fs_(fs), path_(std::move(path)), node_(std::move(node)) {}

  platform::ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::lock_guard<std::recursive_mutex> lock(fs_->mutex_);
    if (closed_) return {EBADF, 0};
    if (fs_->crashed()) return {EIO, 0};
    const std::string& data = node_->data;
    auto& faults = fs_->faults_[path_];
    // Each read that gets this far takes the next number from the path's count, failed or not, so
    // a fault set for after N reads hits read N+1 onward.
    int read_number = faults.reads++;
    if (faults.read_error != 0 && read_number >= faults.read_error_after) {
      return {faults.read_error, 0};
    }
    if (offset >= data.size()) return {0, 0};
    std::size_t n = std::min<std::size_t>(out.size(), data.size() - offset);
    // Short reads halve what would be copied: 100 bytes asked with 150 left past the offset yields
    // 50.
    if (faults.short_reads && read_number >= faults.short_reads_after) n /= 2;
    if (n > 0) std::memcpy(out.data(), data.data() + offset, n);  // an empty span may hold no buffer
    return {0, n};
  }

  int Size(std::uint64_t* size) override {
    std::lock_guard<std::recursive_mutex> lock(fs_->mutex_);
    if (closed_) return EBADF;
    if (fs_->crashed()) return EIO;
    *size = node_->data.size();
    return 0;
  }

  int Stamp(platform::FileStamp* stamp) override {
    std::lock_guard<std::recursive_mutex> lock(fs_->mutex_);
    // The recursive mutex lets Size take the same lock again inside this one.
    if (int e = Size(&stamp->size)) return e;
    stamp->modified_ns = node_->modified;
    return 0;
  }

  int Close() override {
    std::lock_guard<std::recursive_mutex> lock(fs_->mutex_);
    if (closed_) return EBADF;
    closed_ = true;
    return fs_->faults_[path_].close_error;
  }

 private:
  MemoryFileSystem* fs_;
  std::string path_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  bool closed_ = false;
};

class MemoryWriteFile : public platform::WritableFile {
 public:
  MemoryWriteFile(MemoryFileSystem* fs, std::string path,
                  std::shared_ptr<MemoryFileSystem::Node> node)
      : fs_(fs), path_(std::move(path)), node_(std::move(node)) {}

  int Append(std::string_view bytes) override {
    std::lock_guard<std::recursive_mutex> lock(fs_->mutex_);
    if (closed_) return EBADF;
    // Appends and flushes count toward the crash point but stay out of the log; the bytes wait in
    // pending_ and reach the node only on flush, sync or close.
    if (int e = fs_->Operate("append", false)) return e;
    auto& faults = fs_->faults_[path_];
    int append_number = faults.appends++;
    if (faults.write_error != 0 && append_number >= faults.write_error_after) {
      return faults.write_error;
    }
    pending_.append(bytes);
    return 0;
  }

  int Flush() override {
    std::lock_guard<std::recursive_mutex> lock(fs_->mutex_);
    if (closed_) return EBADF;
    if (int e = fs_->Operate("flush", false)) return e;
    MoveOut();
    return 0;
  }

  int Sync() override {
    std::lock_guard<std::recursive_mutex> lock(fs_->mutex_);
    if (closed_) return EBADF;
    if (int e = fs_->Operate("sync " + path_)) return e;
    MoveOut();
    // Only the bytes are made to survive a crash here; a newly created name survives only once
    // SyncFolder runs on its folder.
    node_->synced = node_->data;
    return 0;
  }

  int Close() override {
    std::lock_guard<std::recursive_mutex> lock(fs_->mutex_);
    if (closed_) return EBADF;
    // Marked closed before the operation, so a close refused after a crash still leaves the handle
    // closed and its pending bytes never reach the node.
    closed_ = true;
    if (int e = fs_->Operate("close " + path_)) return e;
    MoveOut();
    return fs_->faults_[path_].close_error;
  }

 private:
  void MoveOut() {
    // The stamp advances only when bytes actually move, so an empty flush leaves the modification
    // time alone.
    if (!pending_.empty()) node_->modified = ++fs_->clock_;
    node_->data.append(pending_);
    pending_.clear();
  }

  MemoryFileSystem* fs_;
  std::string path_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  std::string pending_;
  bool closed_ = false;
};

namespace {

class MemoryFolderLock : public platform::FolderLock {
 public:
  MemoryFolderLock(std::shared_ptr<MemoryFileSystem::LockTable> table, std::string folder,
                   platform::LockMode mode)
      : table_(std::move(table)),
        folder_(std::move(folder)),
        mode_(mode),
        generation_(table_->generation) {}
  ~MemoryFolderLock() override {
    // Restart clears the table and bumps its generation, so a lock taken before it must not
    // release entries belonging to locks taken after.
    if (table_->generation != generation_) return;  // dropped by a crash
    auto it = table_->folders.find(folder_);
    if (it == table_->folders.end()) return;
    if (mode_ == platform::LockMode::kExclusive) {
      it->second.exclusive = false;
    } else {
      --it->second.shared;
    }
    // The entry goes once nobody holds the folder, which is what IsLocked tests.
    if (!it->second.exclusive && it->second.shared == 0) table_->folders.erase(it);
  }

 private:
  std::shared_ptr<MemoryFileSystem::LockTable> table_;
  std::string folder_;
  platform::LockMode mode_;
  int generation_;
};

}  // namespace

// Puts a file straight into both the visible and the durable maps with its bytes already synced,
// as setup: it is not an operation and never counts toward the crash point.
void MemoryFileSystem::SetFile(const std::string& path, std::string bytes) {
  auto node = std::make_shared<Node>();
  node->data = std::move(bytes);
  node->synced = node->data;
  node->modified = ++clock_;
  files_[path] = node;
  durable_[path] = node;
}

void MemoryFileSystem::Touch(const std::string& path) {
  auto it = files_.find(path);
  if (it != files_.end()) it->second->modified = ++clock_;
}

bool MemoryFileSystem::Exists(const std::string& path) const {
  return files_.count(path) != 0 || non_regular_.count(path) != 0;
}

void MemoryFileSystem::SetNonRegular(const std::string& path) {
  files_.erase(path);
  durable_.erase(path);
  non_regular_.insert(path);
}

int MemoryFileSystem::Replaced(const std::string& path) const {
  auto it = replaced_.find(path);
  return it == replaced_.end() ? 0 : it->second;
}

bool MemoryFileSystem::IsLocked(const std::string& folder) const {
  return locks_->folders.count(folder) != 0;
}

std::string MemoryFileSystem::Contents(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? std::string() : it->second->data;
}

std::map<std::string, std::string> MemoryFileSystem::AllFiles() const {
  std::map<std::string, std::string> all;
  for (const auto& [path, node] : files_) all[path] = node->data;
  return all;
}

void MemoryFileSystem::FailOpen(const std::string& path, int error) {
  faults_[path].open_error = error;
}

void MemoryFileSystem::FailReads(const std::string& path, int error, int after_reads) {
  auto& f = faults_[path];
  f.read_error = error;
  // The threshold counts from the reads already made: with 3 reads done and after_reads 2, read
  // number 5, the sixth, is the first to fail.
  f.read_error_after = f.reads + after_reads;
}

void MemoryFileSystem::ShortReads(const std::string& path, int after_reads) {
  auto& f = faults_[path];
  f.short_reads = true;
  f.short_reads_after = f.reads + after_reads;
}

void MemoryFileSystem::FailWrites(const std::string& path, int error, int after_appends) {
  auto& f = faults_[path];
  f.write_error = error;
  f.write_error_after = f.appends + after_appends;
}

void MemoryFileSystem::FailClose(const std::string& path, int error) {
  faults_[path].close_error = error;
}

void MemoryFileSystem::FailRename(int error, int after_renames) {
  rename_error_ = error;
  rename_error_after_ = renames_ + after_renames;
}

void MemoryFileSystem::ClearFaults() {
  for (auto& [path, f] : faults_) {
    int reads = f.reads;
    // Read counts are kept so ReadCount still reports totals across a clear.
    f = Faults{};
    f.reads = reads;
  }
  rename_error_ = 0;
}

int MemoryFileSystem::ReadCount(const std::string& path) const {
  auto it = faults_.find(path);
  return it == faults_.end() ? 0 : it->second.reads;
}

void MemoryFileSystem::ResetReadCounts() {
  for (auto& [path, f] : faults_) f.reads = 0;
}

// Once crashed() holds, the operation is refused with EIO without being counted or logged.
int MemoryFileSystem::Operate(const std::string& what, bool logged) {
  if (crashed()) return EIO;
  ++operations_;
  if (logged) log_.push_back(what);
  return 0;
}

// Each durable node is copied with its synced bytes as its data, so unsynced appends are lost and
// the copies share nothing with handles still open.
std::map<std::string, std::shared_ptr<MemoryFileSystem::Node>> MemoryFileSystem::DurableState()
    const {
  std::map<std::string, std::shared_ptr<Node>> state;
  for (const auto& [path, node] : durable_) {
    auto kept = std::make_shared<Node>();
    kept->data = node->synced;
    kept->synced = node->synced;
    kept->modified = node->modified;
    state[path] = kept;
  }
  return state;
}

void MemoryFileSystem::CrashAfter(int operation) { crash_after_ = operation; }

void MemoryFileSystem::Restart() {
  // Nothing has changed since the crash: every call since has failed.
  files_ = DurableState();
  // Both maps now share the same fresh nodes, so the durable set matches the visible one until the
  // next change.
  durable_ = files_;
  crash_after_ = 0;
  faults_.clear();
  rename_error_ = 0;
  locks_->folders.clear();
  // Bumping the generation makes every lock object from before the crash release nothing when
  // destroyed.
  ++locks_->generation;
}

int MemoryFileSystem::OpenForReading(const std::string& path,
                                     std::unique_ptr<platform::RandomAccessFile>* out) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (crashed()) return EIO;
  if (int e = faults_[path].open_error) return e;
  auto it = files_.find(path);
  // A non-regular path reports kNotRegularFile rather than ENOENT.
  if (it == files_.end()) return non_regular_.count(path) ? platform::kNotRegularFile : ENOENT;
  *out = std::make_unique<MemoryReadFile>(this, path, it->second);
  return 0;
}

int MemoryFileSystem::Create(const std::string& path,
                             std::unique_ptr<platform::WritableFile>* out) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (int e = faults_[path].open_error) return e;
  if (int e = Operate("create " + path)) return e;
  // A fresh empty node takes the name; readers still holding the old node keep its bytes, and
  // replaced_ counts how often an existing file or non-regular path was overwritten.
  if (files_.count(path) != 0 || non_regular_.erase(path) != 0) ++replaced_[path];
  auto node = std::make_shared<Node>();
  node->modified = ++clock_;
  files_[path] = node;
  *out = std::make_unique<MemoryWriteFile>(this, path, node);
  return 0;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // An injected rename failure is checked before Operate, so it is neither counted as an operation
  // nor logged.
  if (rename_error_ != 0 && renames_ >= rename_error_after_) return rename_error_;
  if (int e = Operate("rename " + from + " " + to)) return e;
  ++renames_;
  if (non_regular_.erase(from) != 0) {
    files_.erase(to);
    non_regular_.insert(to);
    return 0;
  }
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  auto node = it->second;
  files_.erase(it);
  non_regular_.erase(to);
  // The node moves with its synced bytes, but durable_ still lists the old name until its folder
  // is synced, so a crash before then brings back the old name and loses the new one.
  files_[to] = node;
  return 0;
}

int MemoryFileSystem::Remove(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (int e = Operate("remove " + path)) return e;
  // Only the visible map changes: until its folder is synced, a crash restores the file.
  return files_.erase(path) != 0 || non_regular_.erase(path) != 0 ? 0 : ENOENT;
}

int MemoryFileSystem::SyncFolder(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (int e = Operate("sync folder " + folder)) return e;
  // This folder's durable entries are replaced wholesale by the visible ones, dropping removed or
  // renamed-away names and adding new ones; FolderOf must match exactly, so files in other folders
  // keep their durable state.
  std::erase_if(durable_, [&](const auto& entry) { return platform::FolderOf(entry.first) == folder; });
  for (const auto& [path, node] : files_) {
    if (platform::FolderOf(path) == folder) durable_[path] = node;
  }
  return 0;
}


int MemoryFileSystem::LockFolder(const std::string& folder, platform::LockMode mode,
                                 const std::function<bool(int waited_ms)>& keep_waiting,
                                 std::unique_ptr<platform::FolderLock>* out) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (crashed()) return EIO;
  auto conflicts = [&] {
    auto it = locks_->folders.find(folder);
    if (it == locks_->folders.end()) return false;
    return it->second.exclusive || (mode == platform::LockMode::kExclusive && it->second.shared > 0);
  };
  // Nothing really sleeps: each conflicting pass asks keep_waiting with the elapsed time growing
  // by 100 (0, 100, 200, and so on), and a refusal gives EINTR; an exclusive holder blocks every
  // request, shared holders block only exclusive ones.
  for (int waited_ms = 0; conflicts(); waited_ms += 100) {
    if (!keep_waiting) return EWOULDBLOCK;
    if (!keep_waiting(waited_ms)) return EINTR;
  }
  auto& holders = locks_->folders[folder];
  if (mode == platform::LockMode::kExclusive) {
    holders.exclusive = true;
  } else {
    ++holders.shared;
  }
  *out = std::make_unique<MemoryFolderLock>(locks_, folder, mode);
  return 0;
}

}  // namespace tabula::testing
