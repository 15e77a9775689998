// The crash test of a writer of the archive (FPI's rebuild, the import): the
// machine loses power after each file operation of a run in turn, on a file
// system that keeps only what was synced. After each crash the folder is
// taken up two ways, each on its own crash:
//   - opened as the program and the answers open it (archive::ReadSet, which
//     completes a commit left half done): it must hold the old set or the
//     new one, byte for byte, never a mix, and no marker; after the last
//     operation, the new one; then the writer runs again and must succeed;
//   - handed straight to the writer, stopped at its first look: before
//     anything else it must itself complete or discard what the crash left,
//     so that the folder holds the old set or the new one and no marker;
//     then the writer runs again and must succeed.
// Either way the set is then the new one and no new file is left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_set.h"
#include "archive/archive_writer.h"
#include "archive/folder_hold.h"
#include "testing/memory_file_system.h"

namespace tabula::testing {

struct CrashLoop {
  // A fresh folder, as it stands before the run.
  std::function<std::unique_ptr<MemoryFileSystem>()> folder;
  // The writer's run; true when it says it succeeded.
  std::function<bool(MemoryFileSystem&)> run;
  // The same run stopped at its first look (its cancel asked at once).
  std::function<void(MemoryFileSystem&)> stopped_run;
  // The set's base: "TABULA", or "FOLDER/TABULA".
  std::string base;
  // The caller's own checks of a folder just opened after a crash, which
  // holds the new set (`is_new`) or the old one.
  std::function<void(MemoryFileSystem&, bool is_new, const archive::ReadSetResult&)> opened;
};

struct CrashLoopResult {
  int operations = 0;             // of one whole run
  std::vector<std::string> log;   // of that run, from its first operation
};

// The bytes of the set's files, in the manifest's order.
inline std::vector<std::string> SetContents(const MemoryFileSystem& files, const std::string& base) {
  std::vector<std::string> contents;
  for (std::string_view extension : archive::kSetExtensions) {
    contents.push_back(files.Contents(archive::FinalName(base, extension)));
  }
  return contents;
}

// The orders of a commit that matter, in a writer's log of file operations
// (MemoryFileSystem::Log): each file of `renamed` synced as BASE.NEW.EXT
// before the marker; the marker synced, then its folder, before the first
// rename; the node file renamed before the map file that describes it; the
// marker renamed to the manifest after every file; the folder synced last.
inline void ExpectCommitOrder(const std::vector<std::string>& log, const std::string& base,
                              const std::string& folder,
                              const std::vector<std::string_view>& renamed) {
  const auto at = [&](const std::string& operation, std::ptrdiff_t from = 0) {
    return std::find(log.begin() + from, log.end(), operation) - log.begin();
  };
  const auto end = static_cast<std::ptrdiff_t>(log.size());
  const std::string marker = archive::CommitMarkerName(base);
  const auto marker_synced = at("sync " + marker);
  const auto marker_durable = at("sync folder " + folder, marker_synced);
  ASSERT_LT(marker_durable, end) << "the marker made durable";
  const auto manifest = at("rename " + marker + " " + archive::ManifestName(base));
  ASSERT_LT(manifest, end);
  for (std::string_view extension : renamed) {
    SCOPED_TRACE(std::string(extension));
    const std::string name = archive::NewName(base, extension);
    const auto synced = at("sync " + name);
    const auto put = at("rename " + name + " " + archive::FinalName(base, extension));
    EXPECT_LT(synced, marker_synced);
    EXPECT_LT(marker_durable, put);
    EXPECT_LT(put, manifest);
  }
  EXPECT_LT(at("rename " + archive::NewName(base, archive::kNodeFileExtension) + " " +
               archive::FinalName(base, archive::kNodeFileExtension)),
            at("rename " + archive::NewName(base, archive::kMapFileExtension) + " " +
               archive::FinalName(base, archive::kMapFileExtension)));
  EXPECT_EQ(log.back(), "sync folder " + folder) << "the commit made durable";
}

// Runs the loop; *out (when given) gets the operations and the log of the
// run without a crash.
inline void RunCrashLoop(const CrashLoop& loop, CrashLoopResult* out = nullptr) {
  CrashLoopResult result;
  auto reference = loop.folder();
  const std::vector<std::string> old_set = SetContents(*reference, loop.base);
  const int before = reference->Operations();
  const std::size_t logged = reference->Log().size();
  EXPECT_TRUE(loop.run(*reference)) << "the run without a crash";
  const std::vector<std::string> new_set = SetContents(*reference, loop.base);
  result.operations = reference->Operations() - before;
  result.log.assign(reference->Log().begin() + static_cast<std::ptrdiff_t>(logged),
                    reference->Log().end());
  EXPECT_GT(result.operations, 10);
  if (out != nullptr) *out = result;

  auto expect_new_set_and_nothing_left = [&](MemoryFileSystem& files) {
    EXPECT_TRUE(SetContents(files, loop.base) == new_set) << "the run after the crash";
    for (const std::string& name : archive::NewFileNames(loop.base)) {
      EXPECT_FALSE(files.Exists(name)) << name;
    }
    EXPECT_FALSE(files.Exists(archive::CommitMarkerName(loop.base)));
  };
  int old_seen = 0, new_seen = 0;
  for (int crash = 1; crash <= result.operations; ++crash) {
    SCOPED_TRACE("crash after operation " + std::to_string(crash) + " of " +
                 std::to_string(result.operations));
    {
      SCOPED_TRACE("opened as the program opens it");
      auto files = loop.folder();
      files->CrashAfter(files->Operations() + crash);
      loop.run(*files);
      files->Restart();
      archive::ReadSetResult opened = archive::ReadSet(
          *files, loop.base, [](int) { return false; }, [] {});
      EXPECT_FALSE(opened.interrupted_commit) << opened.completion;
      EXPECT_FALSE(files->Exists(archive::CommitMarkerName(loop.base)));
      const std::vector<std::string> found = SetContents(*files, loop.base);
      const bool is_new = found == new_set;
      ASSERT_TRUE(is_new || found == old_set) << "a mix of the two sets";
      (is_new ? new_seen : old_seen)++;
      if (crash == result.operations) {
        EXPECT_TRUE(is_new) << "a finished run must be durable";
      }
      if (loop.opened) loop.opened(*files, is_new, opened);
      ASSERT_TRUE(loop.run(*files));
      expect_new_set_and_nothing_left(*files);
    }
    {
      SCOPED_TRACE("handed straight to the writer");
      auto files = loop.folder();
      files->CrashAfter(files->Operations() + crash);
      loop.run(*files);
      files->Restart();
      loop.stopped_run(*files);
      EXPECT_FALSE(files->Exists(archive::CommitMarkerName(loop.base)));
      const std::vector<std::string> found = SetContents(*files, loop.base);
      ASSERT_TRUE(found == new_set || found == old_set) << "a mix of the two sets";
      ASSERT_TRUE(loop.run(*files));
      expect_new_set_and_nothing_left(*files);
    }
  }
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace tabula::testing
