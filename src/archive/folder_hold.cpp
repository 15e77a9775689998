#include "archive/folder_hold.h"

#include <cerrno>

namespace tabula::archive {

Problem HoldFolder(platform::FileSystem& files, const std::string& folder, platform::LockMode mode,
                   const KeepWaiting& keep_waiting, std::unique_ptr<platform::FolderLock>* hold) {
  const int error = files.LockFolder(folder, mode, keep_waiting, hold);
  if (error == 0) return {};
  if (error == EWOULDBLOCK) return Problem(ProblemKind::kBusy, folder);
  if (error == EINTR) return Problem(ProblemKind::kCancelled, folder);
  return Problem(ProblemKind::kUnreadable, folder, "", error);
}

ReadSetResult ReadSet(platform::FileSystem& files, const std::string& base,
                      const KeepWaiting& keep_waiting, const std::function<void()>& open) {
  ReadSetResult result;
  const std::string folder = platform::FolderOf(base);
  std::unique_ptr<platform::FolderLock> hold;
  bool completion_tried = false;
  while (true) {
    Problem held = HoldFolder(files, folder, platform::LockMode::kShared, keep_waiting, &hold);
    if (held.kind() == ProblemKind::kCancelled) {
      result.check.problem = held;
      return result;
    }
    if (completion_tried || !HasCommitMarker(files, base)) break;
    // A writer stopped during its commit: complete it (or discard it)
    // holding the folder alone, then hold it shared again.
    hold.reset();
    held = HoldFolder(files, folder, platform::LockMode::kExclusive, keep_waiting, &hold);
    if (held.kind() == ProblemKind::kCancelled) {
      result.check.problem = held;
      return result;
    }
    // A folder that cannot be held at all is completed without the hold:
    // no writer can hold it either.
    result.completion = CompleteInterruptedCommit(files, base);
    hold.reset();
    completion_tried = true;
  }
  if (open) open();
  result.check = CheckSet(files, base);
  result.manifest = ReadManifest(files, ManifestName(base));
  result.interrupted_commit = HasCommitMarker(files, base);
  return result;
}

}  // namespace tabula::archive
