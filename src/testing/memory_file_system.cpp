#include "testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tabula::testing {

class MemoryReadFile : public platform::RandomAccessFile {
 public:
  MemoryReadFile(MemoryFileSystem* fs, std::string path, std::shared_ptr<std::string> data)
      : fs_(fs), path_(std::move(path)), data_(std::move(data)) {}

  platform::ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (closed_) return {EBADF, 0};
    auto& faults = fs_->faults_[path_];
    int read_number = faults.reads++;
    if (faults.read_error != 0 && read_number >= faults.read_error_after) {
      return {faults.read_error, 0};
    }
    if (offset >= data_->size()) return {0, 0};
    std::size_t n = std::min<std::size_t>(out.size(), data_->size() - offset);
    if (faults.short_reads && read_number >= faults.short_reads_after) n /= 2;
    std::memcpy(out.data(), data_->data() + offset, n);
    return {0, n};
  }

  int Size(std::uint64_t* size) override {
    if (closed_) return EBADF;
    *size = data_->size();
    return 0;
  }

  int Close() override {
    if (closed_) return EBADF;
    closed_ = true;
    return fs_->faults_[path_].close_error;
  }

 private:
  MemoryFileSystem* fs_;
  std::string path_;
  std::shared_ptr<std::string> data_;
  bool closed_ = false;
};

class MemoryWriteFile : public platform::WritableFile {
 public:
  MemoryWriteFile(MemoryFileSystem* fs, std::string path, std::shared_ptr<std::string> data)
      : fs_(fs), path_(std::move(path)), data_(std::move(data)) {}

  int Append(std::string_view bytes) override {
    if (closed_) return EBADF;
    auto& faults = fs_->faults_[path_];
    int append_number = faults.appends++;
    if (faults.write_error != 0 && append_number >= faults.write_error_after) {
      return faults.write_error;
    }
    pending_.append(bytes);
    return 0;
  }

  int Flush() override {
    if (closed_) return EBADF;
    data_->append(pending_);
    pending_.clear();
    return 0;
  }

  int Sync() override { return Flush(); }

  int Close() override {
    if (closed_) return EBADF;
    Flush();
    closed_ = true;
    return fs_->faults_[path_].close_error;
  }

 private:
  MemoryFileSystem* fs_;
  std::string path_;
  std::shared_ptr<std::string> data_;
  std::string pending_;
  bool closed_ = false;
};

void MemoryFileSystem::SetFile(const std::string& path, std::string bytes) {
  files_[path] = std::make_shared<std::string>(std::move(bytes));
}

bool MemoryFileSystem::Exists(const std::string& path) const { return files_.count(path) != 0; }

std::string MemoryFileSystem::Contents(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? std::string() : *it->second;
}

std::map<std::string, std::string> MemoryFileSystem::AllFiles() const {
  std::map<std::string, std::string> all;
  for (const auto& [path, data] : files_) all[path] = *data;
  return all;
}

void MemoryFileSystem::FailOpen(const std::string& path, int error) {
  faults_[path].open_error = error;
}

void MemoryFileSystem::FailReads(const std::string& path, int error, int after_reads) {
  auto& f = faults_[path];
  f.read_error = error;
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

void MemoryFileSystem::FailRename(int error) { rename_error_ = error; }

void MemoryFileSystem::ClearFaults() {
  for (auto& [path, f] : faults_) {
    int reads = f.reads;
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

int MemoryFileSystem::OpenForReading(const std::string& path,
                                     std::unique_ptr<platform::RandomAccessFile>* out) {
  if (int e = faults_[path].open_error) return e;
  auto it = files_.find(path);
  if (it == files_.end()) return ENOENT;
  *out = std::make_unique<MemoryReadFile>(this, path, it->second);
  return 0;
}

int MemoryFileSystem::Create(const std::string& path,
                             std::unique_ptr<platform::WritableFile>* out) {
  if (int e = faults_[path].open_error) return e;
  auto data = std::make_shared<std::string>();
  files_[path] = data;
  *out = std::make_unique<MemoryWriteFile>(this, path, data);
  return 0;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  if (rename_error_ != 0) return rename_error_;
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  auto data = it->second;
  files_.erase(it);
  files_[to] = data;
  return 0;
}

int MemoryFileSystem::Remove(const std::string& path) {
  return files_.erase(path) ? 0 : ENOENT;
}

}  // namespace tabula::testing
