// The key rebuild behind FPI: reads the player file BASE.TXT and hands its
// records to the archive writer (archive/archive_writer.h), which writes the
// key file pair BASE.KEY / BASE.MAP and the ID index BASE.IDX anew and
// commits them with the set's manifest as one step. Record n of the file
// gets record number n; the free record stack is empty. A single
// end-of-file byte after the last record is ignored; any other partial
// record is refused. Any failure or cancellation before the commit leaves
// the old files as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/folder_hold.h"
#include "platform/file.h"
#include "platform/progress.h"

namespace tabula::fpi {

using platform::Progress;
using platform::WorkSteps;

struct RebuildOptions {
  // The folder is held exclusively for the whole rebuild
  // (archive/folder_hold.h); while another writer holds it, this is called
  // (null: the rebuild fails at once, saying so).
  archive::KeepWaiting keep_waiting;
  // Polled between pieces of work; true stops the rebuild, which then
  // removes its temporary files and answers kCancelled.
  std::function<bool()> cancelled;
  // Called right before the two renames and right after them, so that the
  // caller can hold off signals meanwhile.
  std::function<void()> begin_commit;
  std::function<void()> end_commit;
  // Check the new pair's invariants before renaming it into place.
  bool verify = true;
  // The name key's length, archive::kShortestNameKeyLength up to the
  // length the players allow; 0 chooses it by the number of players
  // (archive::NameKeyLengthFor). Lets the tests see cut names without lists
  // of millions.
  int name_key_length = 0;
};

struct RebuildResult {
  enum class Outcome { kDone, kFailed, kCancelled };
  Outcome outcome = Outcome::kFailed;
  // kFailed: one line for standard error, without its line end.
  std::string message;
  std::uint32_t players = 0;
  std::uint64_t keys = 0;
  int levels = 0;
  std::uint32_t nodes = 0;
  int name_key_length = 0;
};

RebuildResult RebuildKeyFiles(platform::FileSystem& files, const std::string& base,
                              Progress* progress, const RebuildOptions& options = {});

// The new files the rebuild writes before its commit, for a signal
// handler that must remove them.
std::vector<std::string> TemporaryFileNames(const std::string& base);

}  // namespace tabula::fpi
