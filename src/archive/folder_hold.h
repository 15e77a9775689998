// Holding the archive's folder: a writer (FPI, the import, the download)
// holds it exclusively for its whole run; a reader (the program, the
// answers for scripts) holds it shared while it opens a set, so that what
// it opens is one set whatever a writer does next. The hold is the
// folder's own lock (platform::FileSystem::LockFolder): it needs no file
// of its own, and a folder the user can read but not write can be held
// shared.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archive/archive_set.h"
#include "archive/problem.h"
#include "platform/file.h"

namespace tabula::archive {

// Called while another holder keeps the folder: first with 0, then about
// every 100 ms with the time waited; false gives up. Null: do not wait.
using KeepWaiting = std::function<bool(int waited_ms)>;

// Takes the folder in `mode`. Gives kBusy when it is held and the caller
// does not wait, kCancelled when `keep_waiting` gave up, kUnreadable naming
// the folder when it cannot be opened.
Problem HoldFolder(platform::FileSystem& files, const std::string& folder, platform::LockMode mode,
                   const KeepWaiting& keep_waiting, std::unique_ptr<platform::FolderLock>* hold);

// Opens the set at `base` for reading as one step: holds its folder shared
// (first exclusively, to complete a commit that a stopped writer left
// there), calls `open`, which opens the files the reader will read, runs
// the one check (CheckSet) and lets the folder go. A folder that cannot be
// held (one without read permission) is read without the hold. A commit
// that cannot be completed (a folder the reader cannot write) leaves the
// set as the check finds it: trusted when the files in place are whole,
// with `interrupted_commit` set to say so.
struct ReadSetResult {
  SetCheck check;
  std::optional<SetManifest> manifest;  // of the set opened, when it has one
  bool interrupted_commit = false;  // a marker stays that could not be completed
  Problem completion;               // why it could not be
};
ReadSetResult ReadSet(platform::FileSystem& files, const std::string& base,
                      const KeepWaiting& keep_waiting, const std::function<void()>& open);

}  // namespace tabula::archive
