#include "archive/archive_writer.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "archive/digest.h"
#include "archive/id_index.h"
#include "archive/key_checker.h"
#include "archive/key_sort.h"
#include "archive/key_stream.h"
#include "archive/key_writer.h"
#include "archive/player_file.h"
#include "archive/player_keys.h"
#include "platform/background_file.h"

namespace tabula::archive {
namespace {

// Bytes kept in memory: the map file's, until the nodes have gone.
class GatheredFile : public platform::WritableFile {
 public:
  int Append(std::string_view more) override {
    bytes.append(more);
    return 0;
  }
  int Flush() override { return 0; }
  int Sync() override { return 0; }
  int Close() override { return 0; }
  std::string bytes;
};

class Writer {
 public:
  Writer(platform::FileSystem& files, const std::string& base, RecordSource& source,
         const WriteOptions& options)
      : files_(files), base_(base), source_(source), options_(options) {}

  WriteResult Run() {
    bool written = Plan();
    if (written) ForgetReplacedFiles();
    written = written && TakeRecords();
    if (written) {
      // The companion is written on the second core while the keys are
      // built and checked.
      CompanionWrite companion_written;
      std::jthread companion;
      if (options_.write_player_file && source_.HasCompanion()) {
        companion = std::jthread([this, &companion_written, digest = manifest_.player_file().digest] {
          companion_written = WriteCompanion(digest);
        });
      }
      // The ID index is ordered on the second core while the keys are
      // written, then written there while they are checked: its file is
      // made once the key files are closed.
      IdIndexWrite id;
      std::promise<bool> keys_written;
      std::jthread indexing([this, &id, go = keys_written.get_future()]() mutable {
        id = OrderAndWriteIdIndex(std::move(go));
      });
      bool keys = false;
      try {
        keys = WriteKeys() && !Cancelled();
      } catch (...) {
        keys_written.set_value(false);
        throw;
      }
      keys_written.set_value(keys);
      written = keys && Verify();
      if (written) Step(WriteStep::kIdIndex, 0);
      indexing.join();
      written = written && TakeIdIndex(id);
      if (companion.joinable()) {
        companion.join();
        written = written && TakeCompanion(companion_written);
      }
    }
    written = written && Commit();
    if (!written && result_.problem.kind() != ProblemKind::kPartlyReplaced) RemoveNewFiles();
    return std::move(result_);
  }

 private:
  bool Fail(Problem problem) {
    result_.problem = std::move(problem);
    return false;
  }
  bool FailWriting(const std::string& name, int error) {
    return Fail(Problem(ProblemKind::kNotWritten, name, "", error));
  }
  bool FailCreating(const std::string& name, int error) {
    return Fail(Problem(ProblemKind::kNotWritten, name, "create", error));
  }
  bool Cancelled() {
    if (!options_.cancelled || !options_.cancelled()) return false;
    Fail(Problem(ProblemKind::kCancelled, ""));
    return true;
  }
  void Step(WriteStep step, std::uint64_t total) const {
    if (options_.step) options_.step(step, total);
  }
  void Advance(std::uint64_t done) const {
    if (options_.advance) options_.advance(done);
  }

  // The number of players and the name key length they allow.
  bool Plan() {
    const std::uint64_t players = source_.records();
    keys_.name_length = NameKeyLengthFor(players);
    if (keys_.name_length == 0) {
      return Fail(Problem(ProblemKind::kTooManyPlayers, FinalName(base_, kPlayerFileExtension),
                          std::to_string(players)));
    }
    if (options_.name_key_length != 0) {
      keys_.name_length =
          std::clamp(options_.name_key_length, kShortestNameKeyLength, keys_.name_length);
    }
    result_.players = static_cast<std::uint32_t>(players);
    result_.name_key_length = keys_.name_length;
    return !Cancelled();
  }

  // The files that the new set replaces are not read again: the memory
  // caching them goes to the new files, which otherwise grow the page cache
  // by a whole set (on the virtual machine this was measured on, fresh
  // pages cost ten times the ones just given up).
  void ForgetReplacedFiles() {
    for (std::string_view extension : kSetExtensions) {
      const bool kept = extension == kPlayerFileExtension || extension == kCompanionExtension;
      if (kept && !options_.write_player_file) continue;
      std::unique_ptr<platform::RandomAccessFile> file;
      if (files_.OpenForReading(FinalName(base_, extension), &file) == 0) file->WontNeed();
    }
  }

  // Every record once: its keys and code taken, its bytes digested and,
  // for an import, written.
  bool TakeRecords() {
    const std::uint64_t players = result_.players;
    SizeLargeBuffer(&keys_.names, players * static_cast<std::size_t>(keys_.name_length));
    SizeLargeBuffer(&keys_.ratings, players);
    id_index_.emplace(players);
    const std::string player_name =
        options_.write_player_file ? NewName(base_, kPlayerFileExtension) : FinalName(base_, kPlayerFileExtension);
    std::unique_ptr<platform::WritableFile> player_file;
    if (options_.write_player_file) {
      if (int error = files_.Create(player_name, &player_file)) {
        return FailCreating(player_name, error);
      }
      player_file->WillSync();
      // The records reach the file on the second core while the keys and
      // codes of the next ones are taken. Nothing else touches a file until
      // it is closed.
      player_file = std::make_unique<platform::BackgroundWritableFile>(std::move(player_file));
    }
    Digest digest;
    Step(WriteStep::kRecords, players);
    std::uint64_t taken = 0;
    while (true) {
      if (Cancelled()) return false;
      std::span<const std::uint8_t> piece;
      if (Problem problem = source_.Next(&piece); !problem.ok()) return Fail(std::move(problem));
      if (piece.empty()) break;
      const std::uint64_t count = piece.size() / kPlayerRecordSize;
      if (piece.size() % kPlayerRecordSize != 0 || count > players - taken) {
        return Fail(Problem(ProblemKind::kDamaged, player_name, "more records than announced"));
      }
      TakeKeys(piece, taken, &keys_);
      id_index_->Add(piece, taken);
      digest.Add(piece);
      if (player_file) {
        if (int error = player_file->Append(std::string_view(
                reinterpret_cast<const char*>(piece.data()), piece.size()))) {
          return FailWriting(player_name, error);
        }
      }
      taken += count;
      Advance(taken);
    }
    if (taken != players) {
      return Fail(Problem(ProblemKind::kDamaged, player_name, "fewer records than announced"));
    }
    SetFile& entry = manifest_.player_file();
    entry.records = players;
    entry.digest = digest.Value();
    if (!player_file) {
      entry.size = options_.kept_player_file.size;
      entry.modified_ns = options_.kept_player_file.modified_ns;
      return KeepCompanion();
    }
    if (!Close(player_file, player_name)) return false;
    // The time the new file was written, which its rename keeps.
    std::unique_ptr<platform::RandomAccessFile> written;
    platform::FileStamp stamp;
    int error = files_.OpenForReading(player_name, &written);
    if (error == 0) error = written->Stamp(&stamp);
    if (error != 0) return Fail(Problem(ProblemKind::kUnreadable, player_name, "", error));
    entry.size = stamp.size;
    entry.modified_ns = stamp.modified_ns;
    entry.renamed = true;
    // The companion, when the records come with one, is written beside the
    // keys (WriteCompanion).
    manifest_.Of(kCompanionExtension).present = false;
    return !Cancelled();
  }

  // What writing the companion came to: the problem, or its manifest entry.
  struct CompanionWrite {
    Problem problem;
    SetFile entry;
  };

  // The companion of the new records, on the second core while the keys
  // are built: it touches its own file and the source's rows alone, and its
  // outcome is taken once it is joined (TakeCompanion).
  CompanionWrite WriteCompanion(std::uint64_t player_digest) {
    CompanionWrite done;
    const std::string name = NewName(base_, kCompanionExtension);
    std::unique_ptr<platform::WritableFile> file;
    if (int error = CreateDigesting(name, &file, /*background=*/true)) {
      done.problem = Problem(ProblemKind::kNotWritten, name, "create", error);
      return done;
    }
    CompanionWriter writer(*file, result_.players);
    int error = 0;
    for (std::span<const CompanionRow> rows = source_.NextCompanionRows(); error == 0 && !rows.empty();
         rows = source_.NextCompanionRows()) {
      error = writer.Add(rows);
    }
    if (error == 0) error = writer.Finish(player_digest, source_.CompanionTexts());
    const auto& digesting = static_cast<const DigestingFile&>(*file);
    done.entry.size = digesting.size();
    done.entry.digest = digesting.digest();
    done.entry.renamed = true;
    if (error == 0) error = file->Sync();
    const int close_error = file->Close();
    if (error == 0) error = close_error;
    if (error != 0) done.problem = Problem(ProblemKind::kNotWritten, name, "", error);
    return done;
  }

  bool TakeCompanion(CompanionWrite& done) {
    if (!done.problem.ok()) return Fail(std::move(done.problem));
    manifest_.Of(kCompanionExtension) = done.entry;
    return !Cancelled();
  }

  // A key rebuild keeps the companion in place when it belongs to these very
  // records, whatever their file's stamp; otherwise the set has none.
  bool KeepCompanion() {
    SetFile& entry = manifest_.Of("REC");
    entry.present = false;
    const std::string name = FinalName(base_, "REC");
    std::unique_ptr<platform::RandomAccessFile> file;
    if (files_.OpenForReading(name, &file) != 0) return true;
    std::uint64_t size = 0, digest = 0;
    std::uint64_t records = 0, player_digest = 0;
    if (file->Size(&size) != 0 || !ReadCompanionIdentity(*file, size, &records, &player_digest) ||
        records != result_.players || player_digest != manifest_.player_file().digest ||
        DigestOfFile(*file, size, &digest) != 0) {
      return true;
    }
    entry = SetFile{size, 0, 0, digest, false, true};
    return true;
  }

  bool WriteKeys() {
    // Records in name order (as an import writes them) need no sort.
    std::vector<NameItem> names;
    if (!NamesInRecordOrder(keys_)) {
      Step(WriteStep::kSortingNames, 0);
      names = SortNames(keys_);
    }
    if (Cancelled()) return false;

    const std::string node_name = NewName(base_, kNodeFileExtension), map_name = NewName(base_, kMapFileExtension);
    // The nodes reach their file on the second core while the next ones are
    // built; the map file's few bytes wait in memory until they have all
    // gone, so that the two files are never written at once.
    std::unique_ptr<platform::WritableFile> node_file, map_file;
    if (int error = CreateDigesting(node_name, &node_file, /*background=*/true)) {
      return FailCreating(node_name, error);
    }
    GatheredFile map_bytes;
    const std::uint64_t entries = 2 * static_cast<std::uint64_t>(result_.players);
    KeyFileBuilder builder(PlayerKeyShape(keys_.name_length), entries, node_file.get());
    Step(WriteStep::kWritingKeys, entries);
    int error = AddSortedKeys(std::move(names), keys_, builder, [this](std::uint64_t added) {
      Advance(added);
      return !(options_.cancelled && options_.cancelled());
    });
    if (error == ECANCELED) return Fail(Problem(ProblemKind::kCancelled, ""));
    if (error != 0) return FailWriting(node_name, error);
    Advance(entries);
    // The map file is in memory: a failure here is the node file's.
    if (int error = builder.Finish(&map_bytes, result_.players)) {
      return FailWriting(node_name, error);
    }
    result_.keys = entries;
    result_.levels = builder.tree_height();
    result_.nodes = builder.node_count();
    // Durable before anything is renamed: a crash after the renames must not
    // find the new names holding data that never reached the disk.
    Step(WriteStep::kSyncing, 0);
    if (!CloseDigesting(node_file, node_name, kNodeFileExtension)) return false;
    if (int error = CreateDigesting(map_name, &map_file)) return FailCreating(map_name, error);
    if (int error = map_file->Append(map_bytes.bytes)) return FailWriting(map_name, error);
    return CloseDigesting(map_file, map_name, kMapFileExtension);
  }

  bool Verify() {
    if (!options_.verify) return true;
    if (Cancelled()) return false;
    Step(WriteStep::kVerifying, 0);
    const std::string node_name = NewName(base_, kNodeFileExtension);
    KeyFileCheck check = CheckKeyFiles(files_, node_name);
    if (!check.ok) return Fail(Problem(ProblemKind::kDamaged, node_name, check.problem));
    if (check.entry_count != result_.keys) {
      return Fail(Problem(ProblemKind::kDamaged, node_name,
                          std::to_string(check.entry_count) + " keys instead of " +
                              std::to_string(result_.keys)));
    }
    return true;
  }

  // What the ID index's thread did: the first error and where it came, and
  // the written file's size and digest.
  struct IdIndexWrite {
    int error = 0;
    bool creating = false;  // the error came from creating the file
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
  };

  // On the second core: orders the index, then, when `go` says that the key
  // files were written, writes it to its new name, synced and closed. Calls
  // nothing that reports or cancels: its caller takes the outcome.
  IdIndexWrite OrderAndWriteIdIndex(std::future<bool> go) {
    IdIndexWrite done;
    done.error = id_index_->Prepare();
    if (!go.get() || done.error != 0) return done;
    std::unique_ptr<platform::WritableFile> file;
    if ((done.error = CreateDigesting(NewName(base_, kIdIndexExtension), &file)) != 0) {
      done.creating = true;
      return done;
    }
    done.error = id_index_->Write(*file);
    const auto& digesting = static_cast<const DigestingFile&>(*file);
    done.size = digesting.size();
    done.digest = digesting.digest();
    if (done.error == 0) done.error = file->Sync();
    const int close_error = file->Close();
    if (done.error == 0) done.error = close_error;
    return done;
  }

  bool TakeIdIndex(const IdIndexWrite& id) {
    id_index_.reset();
    const std::string name = NewName(base_, kIdIndexExtension);
    if (id.error != 0) return id.creating ? FailCreating(name, id.error) : FailWriting(name, id.error);
    SetFile& entry = manifest_.Of(kIdIndexExtension);
    entry.size = id.size;
    entry.digest = id.digest;
    entry.renamed = true;
    return !Cancelled();
  }

  bool Commit() {
    if (Cancelled()) return false;
    if (options_.begin_commit) options_.begin_commit();
    result_.problem = CommitSet(files_, base_, manifest_);
    if (options_.end_commit) options_.end_commit();
    result_.manifest = manifest_;
    return result_.problem.ok();
  }

  // With `background`, the bytes reach the file on another thread
  // (platform::BackgroundWritableFile): nothing else may touch a file until
  // this one is closed.
  int CreateDigesting(const std::string& name, std::unique_ptr<platform::WritableFile>* out,
                      bool background = false) {
    std::unique_ptr<platform::WritableFile> file;
    if (int error = files_.Create(name, &file)) return error;
    file->WillSync();
    if (background) file = std::make_unique<platform::BackgroundWritableFile>(std::move(file));
    *out = std::make_unique<DigestingFile>(std::move(file));
    return 0;
  }

  bool Close(std::unique_ptr<platform::WritableFile>& file, const std::string& name) {
    int error = file->Sync();
    const int close_error = file->Close();
    file.reset();
    if (error == 0) error = close_error;
    if (error != 0) return FailWriting(name, error);
    return true;
  }

  bool CloseDigesting(std::unique_ptr<platform::WritableFile>& file, const std::string& name,
                      std::string_view extension) {
    const auto& digesting = static_cast<const DigestingFile&>(*file);
    SetFile& entry = manifest_.Of(extension);
    entry.size = digesting.size();
    entry.digest = digesting.digest();
    entry.renamed = true;
    return Close(file, name);
  }

  void RemoveNewFiles() {
    // A file that was never made answers ENOENT.
    for (const std::string& name : NewFileNames(base_)) files_.Remove(name);
  }

  platform::FileSystem& files_;
  const std::string base_;
  RecordSource& source_;
  const WriteOptions& options_;
  PlayerKeys keys_;
  std::optional<IdIndexBuilder> id_index_;
  SetManifest manifest_;
  WriteResult result_;
};

}  // namespace

WriteResult WriteArchiveSet(platform::FileSystem& files, const std::string& base,
                            RecordSource& source, const WriteOptions& options) {
  return Writer(files, base, source, options).Run();
}

std::vector<std::string> NewFileNames(const std::string& base) {
  std::vector<std::string> names;
  for (std::string_view extension : kSetExtensions) names.push_back(NewName(base, extension));
  return names;
}

}  // namespace tabula::archive
