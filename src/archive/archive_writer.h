// The one writer of an archive set (archive/archive_set.h), used by the key
// rebuild and by the import alike. It alone names the new files: it takes
// the records of the player file in record order, a piece at a time, writes
// them as BASE.NEW.TXT when it is to (an import; a key rebuild keeps
// BASE.TXT where it is), takes their keys and FIDE codes as they pass, and
// then writes the companion (from an import; a key rebuild keeps the one in
// place when it belongs to the very same records), the key file pair and
// the ID index, each once; checks the new pair; and commits the whole set
// with its manifest as one step. Any failure
// or stop before the commit removes the new files and leaves the old set as
// it was.
//
// REQUIRES: the caller holds the folder exclusively (archive/folder_hold.h)
// for the whole run, and has completed any interrupted commit first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "archive/archive_set.h"
#include "archive/companion.h"
#include "archive/problem.h"
#include "platform/file.h"

namespace tabula::archive {

// The records of the player file, in record order, and, from an import,
// their companion's rows (archive/companion.h).
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // How many records will come.
  virtual std::uint64_t records() const = 0;
  // The next piece of whole records, empty after the last. A Problem stops
  // the writer, which gives it back.
  virtual Problem Next(std::span<const std::uint8_t>* piece) = 0;

  // Whether the records come with their companion.
  virtual bool HasCompanion() const { return false; }
  // Once every record has come: the companion's rows in record order, a
  // piece at a time, empty after the last. Asked for on another thread than
  // the records, while the writer builds the keys.
  virtual std::span<const CompanionRow> NextCompanionRows() { return {}; }
  // The texts the rows' offsets point into.
  virtual std::string_view CompanionTexts() { return {}; }
};

// The steps of the writer, for its callers to name in their words.
enum class WriteStep {
  kRecords,       // total: records; taking their keys (and writing them)
  kSortingNames,  // no total
  kWritingKeys,   // total: entries
  kSyncing,       // no total
  kVerifying,     // no total
  kIdIndex,       // no total
};

struct WriteOptions {
  // Write the records as the new player file; otherwise they are read
  // from BASE.TXT, which stays, and `kept_player_file` is its stamp as it
  // was before the first record was read.
  bool write_player_file = false;
  platform::FileStamp kept_player_file;
  // The name key's length, from kShortestNameKeyLength up to the length the
  // players allow; 0 chooses it by the number of players.
  int name_key_length = 0;
  // Check the new key pair's invariants before the commit.
  bool verify = true;

  std::function<void(WriteStep, std::uint64_t total)> step;
  std::function<void(std::uint64_t done)> advance;
  // Polled between pieces of work; true stops the writer (kCancelled).
  std::function<bool()> cancelled;
  // Called right before the commit and right after it, so that the caller
  // can hold off signals meanwhile.
  std::function<void()> begin_commit;
  std::function<void()> end_commit;
};

// The writer's hooks taken from a program's own options, which name them
// alike: verify, cancelled, begin_commit, end_commit.
template <typename ProgramOptions>
void TakeWriterHooks(const ProgramOptions& from, WriteOptions* to) {
  to->verify = from.verify;
  to->cancelled = from.cancelled;
  to->begin_commit = from.begin_commit;
  to->end_commit = from.end_commit;
}

struct WriteResult {
  Problem problem;
  std::uint32_t players = 0;
  std::uint64_t keys = 0;
  int levels = 0;
  std::uint32_t nodes = 0;
  int name_key_length = 0;
  SetManifest manifest;  // of the set committed
};

WriteResult WriteArchiveSet(platform::FileSystem& files, const std::string& base,
                            RecordSource& source, const WriteOptions& options);

// The new files a writer may leave at `base`, for a signal handler that
// must remove them: BASE.NEW.TXT, .KEY, .MAP, .IDX.
std::vector<std::string> NewFileNames(const std::string& base);

}  // namespace tabula::archive
