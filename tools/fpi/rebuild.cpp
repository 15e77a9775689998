#include "fpi/rebuild.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "archive/commit.h"
#include "archive/id_index.h"
#include "archive/key_checker.h"
#include "archive/key_writer.h"
#include "archive/player_file.h"
#include "archive/player_keys.h"
#include "fpi/key_sort.h"
#include "fpi/key_stream.h"
#include "fpi/messages.h"

namespace tabula::fpi {
namespace {

using archive::kPlayerRecordSize;

// Records read at a time: about 2 MB.
constexpr std::size_t kRecordsPerRead = 32768;

class Rebuild {
 public:
  Rebuild(platform::FileSystem& files, const std::string& base, Progress* progress,
          const RebuildOptions& options)
      : files_(files),
        base_(base),
        text_name_(base + ".TXT"),
        node_name_(base + ".KEY"),
        map_name_(base + ".MAP"),
        temp_node_name_(TemporaryNodeFileName(base)),
        temp_map_name_(TemporaryMapFileName(base)),
        id_name_(base + ".IDX"),
        temp_id_name_(TemporaryIdIndexName(base)),
        steps_(progress, options.cancelled),
        options_(options) {}

  RebuildResult Run() {
    // A commit that a killed run left half done is finished first.
    archive::CompleteInterruptedCommit(files_, base_);
    if (ReadPlayers() && !Cancelled() && WritePair() && Verify() && WriteIdIndex() && Commit()) {
      result_.outcome = RebuildResult::Outcome::kDone;
    }
    if (result_.outcome != RebuildResult::Outcome::kDone) RemoveTemporaryFiles();
    return result_;
  }

 private:
  // "FPI: FILE: PROBLEM; chiavi invariate": the old pair stays as it was.
  bool Fail(const std::string& file, const std::string& problem) {
    return FailWith("FPI: " + file + ": " + problem + "; chiavi invariate");
  }
  bool FailWith(std::string message) {
    result_.outcome = RebuildResult::Outcome::kFailed;
    result_.message = std::move(message);
    return false;
  }
  bool FailUnreadable(int error) {
    return Fail(text_name_, "illeggibile (" + ErrorText(error) + ")");
  }

  bool Cancelled() {
    if (!steps_.Cancelled()) return false;
    result_.outcome = RebuildResult::Outcome::kCancelled;
    return true;
  }
  void Step(std::string_view what, std::uint64_t total) { steps_.Step(what, total); }
  void Advance(std::uint64_t done) { steps_.Advance(done); }

  // The number of players and the name key length they allow.
  bool Measure(platform::RandomAccessFile& file) {
    archive::PlayerFileLength length;
    if (int error = archive::MeasurePlayerFile(file, &length)) return FailUnreadable(error);
    if (length.leftover != 0) {
      return Fail(text_name_, "l'ultimo record ha " + std::to_string(length.leftover) +
                                  " byte invece di 66");
    }
    keys_.name_length = archive::NameKeyLengthFor(length.records);
    if (keys_.name_length == 0) {
      return Fail(text_name_, std::to_string(length.records) + " giocatori, troppi (massimo " +
                                  std::to_string(archive::MaxPlayers()) + ")");
    }
    if (options_.name_key_length != 0) {
      keys_.name_length = std::clamp(options_.name_key_length, archive::kShortestNameKeyLength,
                                     keys_.name_length);
    }
    result_.players = static_cast<std::uint32_t>(length.records);
    result_.name_key_length = keys_.name_length;
    return true;
  }

  bool ReadPlayers() {
    std::unique_ptr<platform::RandomAccessFile> file;
    if (int error = files_.OpenForReading(text_name_, &file)) {
      if (error == ENOENT) return Fail(text_name_, "non trovato");
      return FailUnreadable(error);
    }
    if (!Measure(*file)) return false;
    const std::uint64_t players = result_.players;
    SizeLargeBuffer(&keys_.names, players * static_cast<std::size_t>(keys_.name_length));
    SizeLargeBuffer(&keys_.ratings, players);
    Step("lettura " + text_name_, players * kPlayerRecordSize);
    std::vector<std::uint8_t> buffer(kRecordsPerRead * kPlayerRecordSize);
    for (std::uint64_t first = 0; first < players; first += kRecordsPerRead) {
      if (Cancelled()) return false;
      std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerRead, players - first));
      std::span<std::uint8_t> chunk(buffer.data(), count * kPlayerRecordSize);
      platform::ReadResult read = file->ReadAt(first * kPlayerRecordSize, chunk);
      if (read.error != 0) return FailUnreadable(read.error);
      if (read.bytes != chunk.size()) {
        return Fail(text_name_, "si è accorciato durante la lettura");
      }
      TakeKeys(chunk, first, &keys_);
      Advance((first + count) * kPlayerRecordSize);
    }
    return true;
  }

  bool WritePair() {
    Step("ordinamento dei nomi", 0);
    std::vector<NameItem> names = SortNames(keys_);
    if (Cancelled()) return false;

    std::unique_ptr<platform::WritableFile> node_file, map_file;
    if (int error = files_.Create(temp_node_name_, &node_file)) {
      return Fail(temp_node_name_, "non creato (" + ErrorText(error) + ")");
    }
    if (int error = files_.Create(temp_map_name_, &map_file)) {
      return Fail(temp_map_name_, "non creato (" + ErrorText(error) + ")");
    }
    const std::uint64_t entries = 2 * static_cast<std::uint64_t>(result_.players);
    archive::KeyFileBuilder builder(archive::PlayerKeyShape(keys_.name_length), entries,
                                    node_file.get());
    Step("scrittura " + node_name_, entries);
    int error = AddSortedKeys(std::move(names), keys_, builder, [this](std::uint64_t added) {
      Advance(added);
      return !Cancelled();
    });
    if (error == ECANCELED) return false;
    if (error != 0) return Fail(temp_node_name_, "scrittura fallita (" + ErrorText(error) + ")");
    Advance(entries);
    if (int error = builder.Finish(map_file.get(), result_.players)) {
      return Fail(base_ + ".NEW.KEY/MAP", "scrittura fallita (" + ErrorText(error) + ")");
    }
    result_.keys = entries;
    result_.levels = builder.tree_height();
    result_.nodes = builder.node_count();
    // Durable before anything is renamed: a crash after the renames must not
    // find the new names holding data that never reached the disk.
    Step("salvataggio su disco", 0);
    return Close(node_file, temp_node_name_) && Close(map_file, temp_map_name_);
  }

  bool Close(std::unique_ptr<platform::WritableFile>& file, const std::string& name) {
    int error = file->Sync();
    int close_error = file->Close();
    file.reset();
    if (error == 0) error = close_error;
    if (error != 0) return Fail(name, "scrittura fallita (" + ErrorText(error) + ")");
    return true;
  }

  bool Verify() {
    if (!options_.verify) return true;
    if (Cancelled()) return false;
    Step("verifica delle chiavi", 0);
    archive::KeyFileCheck check = archive::CheckKeyFiles(files_, temp_node_name_);
    if (!check.ok) return Fail(temp_node_name_, "difettoso (" + check.problem + ")");
    if (check.entry_count != result_.keys) {
      return Fail(temp_node_name_, std::to_string(check.entry_count) + " chiavi invece di " +
                                       std::to_string(result_.keys));
    }
    return true;
  }

  // The node file first, the map file last. A reader opens the map file and
  // takes the tree's shape from its header, so the header that describes the
  // new nodes goes in place only once they are there; the ID index follows.
  // The renames are one commit (archive/commit.h): a writer killed among
  // them leaves a marker, and the next opening of the folder completes them.
  bool Commit() {
    if (Cancelled()) return false;
    if (options_.begin_commit) options_.begin_commit();
    static constexpr std::string_view kExtensions[] = {"KEY", "MAP", "IDX"};
    int failed = 0;
    int error = archive::CommitNewFiles(files_, base_, kExtensions, &failed);
    bool ok = error == 0;
    if (!ok && failed <= 0) {
      Fail(node_name_, "non sostituibile (" + ErrorText(error) + ")");
    } else if (!ok && failed == 1) {
      FailWith("FPI: " + node_name_ + " sostituito, " + map_name_ + " no (" + ErrorText(error) +
               "): rilanciare FPI");
    } else if (!ok && failed == 2) {
      // The old index no longer matches the list and is not used; the
      // lookup by FIDE ID says so until FPI runs again.
      FailWith("FPI: chiavi sostituite, " + id_name_ + " no (" + ErrorText(error) +
               "): rilanciare FPI");
    } else if (!ok) {
      FailWith("FPI: " + platform::FolderOf(node_name_) + ": chiavi sostituite, non salvate (" +
               ErrorText(error) + "): rilanciare FPI");
    }
    if (options_.end_commit) options_.end_commit();
    return ok;
  }

  // The index of the players' codes, rebuilt with the pair and renamed into
  // place with it.
  bool WriteIdIndex() {
    if (Cancelled()) return false;
    Step("indice dei codici FIDE", 0);
    std::string file;
    if (int error = archive::WriteIdIndex(files_, text_name_, temp_id_name_, &file)) {
      return Fail(file, "non scritto (" + ErrorText(error) + ")");
    }
    return true;
  }

  void RemoveTemporaryFiles() {
    // A file that was never made, or was renamed already, answers ENOENT.
    files_.Remove(temp_node_name_);
    files_.Remove(temp_map_name_);
    files_.Remove(temp_id_name_);
  }

  platform::FileSystem& files_;
  const std::string base_;
  const std::string text_name_, node_name_, map_name_, temp_node_name_, temp_map_name_;
  const std::string id_name_, temp_id_name_;
  const WorkSteps steps_;
  const RebuildOptions& options_;
  PlayerKeys keys_;
  RebuildResult result_;
};

}  // namespace

RebuildResult RebuildKeyFiles(platform::FileSystem& files, const std::string& base,
                              Progress* progress, const RebuildOptions& options) {
  return Rebuild(files, base, progress, options).Run();
}

std::string TemporaryNodeFileName(const std::string& base) { return base + ".NEW.KEY"; }
std::string TemporaryMapFileName(const std::string& base) { return base + ".NEW.MAP"; }
std::string TemporaryIdIndexName(const std::string& base) { return base + ".NEW.IDX"; }

}  // namespace tabula::fpi
