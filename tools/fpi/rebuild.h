// The key rebuild behind FPI: reads the player file BASE.TXT and writes the
// key file pair BASE.KEY / BASE.MAP anew, with the two keys of every record
// that archive/player_keys.h describes. Record n of the file gets record
// number n; the free record stack is empty. A single end-of-file byte after
// the last record is ignored; any other partial record is refused.
//
// The pair is written under temporary names beside the old one
// (BASE.NEW.KEY, BASE.NEW.MAP), made durable, checked, and only then renamed
// into place: first the node file, last the map file, whose header is what
// describes the tree, as one commit (archive/commit.h) that the next opening
// of the folder completes should FPI be killed between the renames. Until
// the first rename the old pair is untouched; any failure or cancellation
// before it removes both temporary files.
//
// The index of the players' codes BASE.IDX (archive/id_index.h) is written
// with the pair, as BASE.NEW.IDX, and renamed after the map file, in the
// same commit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file.h"

namespace tabula::fpi {

// Told what the rebuild is doing; lines it is handed are Italian and shorter
// than 80 characters.
class Progress {
 public:
  virtual ~Progress() = default;
  // A new step begins. `total` is its amount of work, 0 when it has no
  // measure.
  virtual void Step(std::string_view what, std::uint64_t total) = 0;
  // `done` of the current step's total is done.
  virtual void Advance(std::uint64_t done) = 0;
};

// What a long piece of work does between its pieces: tells the progress
// (which may be null) and looks whether it is to stop.
class WorkSteps {
 public:
  WorkSteps(Progress* progress, std::function<bool()> cancelled)
      : progress_(progress), cancelled_(std::move(cancelled)) {}
  void Step(std::string_view what, std::uint64_t total) const {
    if (progress_) progress_->Step(what, total);
  }
  void Advance(std::uint64_t done) const {
    if (progress_) progress_->Advance(done);
  }
  bool Cancelled() const { return cancelled_ && cancelled_(); }

 private:
  Progress* progress_;
  std::function<bool()> cancelled_;
};

struct RebuildOptions {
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

// The temporary names the rebuild writes before renaming.
std::string TemporaryNodeFileName(const std::string& base);
std::string TemporaryMapFileName(const std::string& base);
std::string TemporaryIdIndexName(const std::string& base);

}  // namespace tabula::fpi
