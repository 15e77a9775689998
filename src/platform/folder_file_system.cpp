// A FileSystem that takes relative paths inside a folder.
#include "platform/file.h"

namespace tabula::platform {
namespace {

// Forwards each call to base_ with its path rewritten, and hands back base_'s answer unchanged.
class FolderFileSystemImpl : public FileSystem {
 public:
  FolderFileSystemImpl(FileSystem& base, std::string folder)
      : base_(base), folder_(std::move(folder)) {
    // The trailing slash lets In join names by plain concatenation; an empty folder leaves
    // relative paths as they are given.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  }

  int OpenForReading(const std::string& path, std::unique_ptr<RandomAccessFile>* out) override {
    return base_.OpenForReading(In(path), out);
  }
  int Create(const std::string& path, std::unique_ptr<WritableFile>* out) override {
    return base_.Create(In(path), out);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return base_.Rename(In(from), In(to));
  }
  int Remove(const std::string& path) override { return base_.Remove(In(path)); }
  int SyncFolder(const std::string& folder) override { return base_.SyncFolder(In(folder)); }
  int LockFolder(const std::string& folder, LockMode mode,
                 const std::function<bool(int waited_ms)>& keep_waiting,
                 std::unique_ptr<FolderLock>* out) override {
    // Locks go through FolderIn, so "." names the folder itself rather than "dir/.".
    return base_.LockFolder(FolderIn(folder), mode, keep_waiting, out);
  }

 private:
  std::string In(const std::string& path) const {
    // With folder "dir/", "a" becomes "dir/a", while "/abs" stays as it is.
    return path.starts_with('/') ? path : folder_ + path;
  }
  // As In, with "." (and "./") the folder itself, so that a base which
  // keys on the name sees one name for it.
  std::string FolderIn(const std::string& folder) const {
    if (folder != "." && folder != "./") return In(folder);
    if (folder_.empty()) return ".";
    // Dropping the trailing slash turns "dir/" into "dir", the name a direct lock would use; a
    // root folder "/" stays "/".
    return folder_.size() > 1 ? folder_.substr(0, folder_.size() - 1) : folder_;
  }

  FileSystem& base_;
  std::string folder_;
};

}  // namespace

std::unique_ptr<FileSystem> FolderFileSystem(FileSystem& base, std::string folder) {
  return std::make_unique<FolderFileSystemImpl>(base, std::move(folder));
}

}  // namespace tabula::platform
