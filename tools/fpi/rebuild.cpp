/*
 * Rebuilds a set's key files from its player file. RebuildKeyFiles holds the folder exclusively
 * and first clears what a stopped run left. It then measures the player file and wraps it in a
 * PlayerFileSource, which hands the records to archive::WriteArchiveSet in pieces. The writer's
 * step and advance callbacks go to WorkSteps, with the reading step counted in bytes rather than
 * records. Words turns any failing Problem into a single FPI line. A cancellation gets no message.
 */
#include "fpi/rebuild.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "archive/archive_set.h"
#include "archive/archive_writer.h"
#include "archive/player_file.h"
#include "archive/player_keys.h"
#include "fpi/messages.h"

namespace tabula::fpi {
namespace {

using archive::kPlayerRecordSize;
using archive::Problem;
using archive::ProblemKind;

// Records read at a time: about 2 MB.
constexpr std::size_t kRecordsPerRead = 32768;

// The records of the player file, read a piece at a time. The file must not
// change while it is read.
class PlayerFileSource : public archive::RecordSource {
 public:
  // The buffer is sized once for the largest piece and reused by every call to Next. The stamp is
  // the one taken before the file was measured, and the end check compares against it.
  PlayerFileSource(platform::RandomAccessFile& file, std::string name, std::uint64_t records,
                   platform::FileStamp stamp)
      : file_(file), name_(std::move(name)), records_(records), stamp_(stamp),
        buffer_(kRecordsPerRead * kPlayerRecordSize) {}

  std::uint64_t records() const override { return records_; }

  // Each call fills *piece with up to kRecordsPerRead records. The piece points into buffer_, so
  // it stays valid only until the next call. An empty piece with no problem means the records are
  // done.
  Problem Next(std::span<const std::uint8_t>* piece) override {
    *piece = {};
    // Past the last record the file's stamp is read again. A change made while reading then
    // surfaces as kEdited instead of passing as a normal end.
    if (next_ >= records_) {
      platform::FileStamp now;
      if (int error = file_.Stamp(&now)) return Problem(ProblemKind::kUnreadable, name_, "", error);
      if (now != stamp_) return Problem(ProblemKind::kEdited, name_);
      return {};
    }
    // The last piece may be shorter: 70000 records come as 32768, 32768 and 4464.
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerRead, records_ - next_));
    std::span<std::uint8_t> chunk(buffer_.data(), count * kPlayerRecordSize);
    platform::ReadResult read = file_.ReadAt(next_ * kPlayerRecordSize, chunk);
    if (read.error != 0) return Problem(ProblemKind::kUnreadable, name_, "", read.error);
    // A short read means the file shrank after it was measured, so it is reported as an edit
    // rather than as a read error.
    if (read.bytes != chunk.size()) return Problem(ProblemKind::kEdited, name_);
    next_ += count;
    *piece = chunk;
    return {};
  }

 private:
  platform::RandomAccessFile& file_;
  std::string name_;
  std::uint64_t records_;
  platform::FileStamp stamp_;
  std::vector<std::uint8_t> buffer_;
  // Number of the next record to read; it equals records_ once all are handed out.
  std::uint64_t next_ = 0;
};

// "FPI: FILE: PROBLEM; chiavi invariate" when the old keys stay as they were.
std::string Unchanged(const std::string& file, const std::string& problem) {
  return "FPI: " + file + ": " + problem + "; chiavi invariate";
}

// The rebuild's failure in FPI's words: one line shorter than 80 characters.
std::string Words(const Problem& problem) {
  const std::string& file = problem.file();
  const std::string error = ErrorText(problem.system_error());
  switch (problem.kind()) {
    case ProblemKind::kMissing:
      return Unchanged(file, "non trovato");
    case ProblemKind::kUnreadable:
      return Unchanged(file, "illeggibile (" + error + ")");
    case ProblemKind::kCancelled:
      return Unchanged(file, "interrotto");
    case ProblemKind::kEdited:
      return Unchanged(file, "cambiato durante la lettura");
    case ProblemKind::kDamaged:
      // For the player file the detail is the count of leftover bytes, so the line names the short
      // last record.
      if (archive::IsSetFile(file, archive::kPlayerFileExtension)) {
        return Unchanged(file, "l'ultimo record ha " + problem.detail() + " byte invece di 66");
      }
      return Unchanged(file, "difettoso (" + problem.detail() + ")");
    case ProblemKind::kTooManyPlayers:
      return Unchanged(file, problem.detail() + " giocatori, troppi (massimo " +
                                 std::to_string(archive::MaxPlayers()) + ")");
    case ProblemKind::kNotWritten:
      // A failed create reads "non creato", except for the ID index. The ID index gets "non
      // scritto" for any write failure. Other files get "scrittura fallita".
      if (problem.detail() == "create" && !archive::IsSetFile(file, archive::kIdIndexExtension)) {
        return Unchanged(file, "non creato (" + error + ")");
      }
      if (archive::IsSetFile(file, archive::kIdIndexExtension)) return Unchanged(file, "non scritto (" + error + ")");
      return Unchanged(file, "scrittura fallita (" + error + ")");
    case ProblemKind::kNotReplaced:
      return Unchanged(file, "non sostituibile (" + error + ")");
    // In these two cases the keys may no longer be the old ones, so the line asks for FPI to be
    // run again instead of saying "chiavi invariate".
    case ProblemKind::kPartlyReplaced:
      return "FPI: " + file + " non sostituito (" + error + "): rilanciare FPI";
    case ProblemKind::kNotDurable:
      return "FPI: " + file + ": chiavi sostituite, non salvate (" + error + "): rilanciare FPI";
    case ProblemKind::kBusy:
      return Unchanged(file, "un altro programma sta scrivendo questa cartella");
    case ProblemKind::kInterruptedCommit:
      return "FPI: " + file + ": aggiornamento interrotto, non completabile (" + error + ")";
    default:
      // A kind with no wording of its own shows its number.
      return Unchanged(file, "errore " + std::to_string(static_cast<int>(problem.kind())));
  }
}

// Texts ending in a blank get a file name appended by the step callback in RebuildKeyFiles.
const char* StepText(archive::WriteStep step) {
  switch (step) {
    case archive::WriteStep::kRecords: return "lettura ";
    case archive::WriteStep::kSortingNames: return "ordinamento dei nomi";
    case archive::WriteStep::kWritingKeys: return "scrittura ";
    case archive::WriteStep::kSyncing: return "salvataggio su disco";
    case archive::WriteStep::kVerifying: return "verifica delle chiavi";
    case archive::WriteStep::kIdIndex: return "indice dei codici FIDE";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

}  // namespace

RebuildResult RebuildKeyFiles(platform::FileSystem& files, const std::string& base,
                              Progress* progress, const RebuildOptions& options) {
  RebuildResult result;
  auto fail = [&result](const Problem& problem) {
    result.outcome = problem.kind() == ProblemKind::kCancelled ? RebuildResult::Outcome::kCancelled
                                                                : RebuildResult::Outcome::kFailed;
    // A cancellation leaves message empty; only a failure carries a line.
    if (result.outcome == RebuildResult::Outcome::kFailed) result.message = Words(problem);
    return result;
  };
  // hold keeps the exclusive folder lock until the function returns, so it covers every step
  // below.
  std::unique_ptr<platform::FolderLock> hold;
  if (Problem problem = archive::HoldFolder(files, platform::FolderOf(base),
                                            platform::LockMode::kExclusive, options.keep_waiting,
                                            &hold);
      !problem.ok()) {
    return fail(problem);
  }
  // What a stopped run left is dealt with first.
  if (Problem problem = archive::PrepareToWrite(files, base); !problem.ok()) {
    return fail(problem);
  }
  const std::string text_name = archive::FinalName(base, archive::kPlayerFileExtension);
  std::unique_ptr<platform::RandomAccessFile> file;
  if (int error = files.OpenForReading(text_name, &file)) {
    // A missing player file gets its own kind, so the line says "non trovato" instead of an error
    // text.
    return fail(error == ENOENT ? Problem(ProblemKind::kMissing, text_name)
                                : Problem(ProblemKind::kUnreadable, text_name, "", error));
  }
  platform::FileStamp stamp;
  archive::PlayerFileLength length;
  int error = file->Stamp(&stamp);
  // The measure runs only if the stamp was read; the first error is the one reported.
  if (error == 0) error = archive::MeasurePlayerFile(*file, &length);
  if (error != 0) return fail(Problem(ProblemKind::kUnreadable, text_name, "", error));
  // A nonzero leftover is the byte count of a partial last record. The file is refused before
  // anything is written, e.g. "l'ultimo record ha 40 byte".
  if (length.leftover != 0) {
    return fail(Problem(ProblemKind::kDamaged, text_name, std::to_string(length.leftover)));
  }
  PlayerFileSource source(*file, text_name, length.records, stamp);

  const WorkSteps steps(progress, options.cancelled);
  // Shared by the two callbacks: each step change resets it, so advance knows whether done counts
  // records.
  bool records_step = false;  // the records' step counts bytes
  archive::WriteOptions write;
  write.kept_player_file = stamp;
  write.name_key_length = options.name_key_length;
  archive::TakeWriterHooks(options, &write);
  write.step = [&](archive::WriteStep step, std::uint64_t total) {
    std::string what = StepText(step);
    if (step == archive::WriteStep::kRecords) {
      what += text_name;
      // The reading step is reported in bytes: 1000 records become a total of 66000.
      total *= kPlayerRecordSize;
    }
    if (step == archive::WriteStep::kWritingKeys) what += archive::FinalName(base, archive::kNodeFileExtension);
    records_step = step == archive::WriteStep::kRecords;
    steps.Step(what, total);
  };
  write.advance = [&](std::uint64_t done) {
    // While reading, 500 records done become 33000 bytes; other steps pass done unchanged.
    steps.Advance(records_step ? done * kPlayerRecordSize : done);
  };
  archive::WriteResult written = archive::WriteArchiveSet(files, base, source, write);
  if (!written.problem.ok()) return fail(written.problem);
  // Counts are copied only on success; a failed or cancelled result keeps them at zero.
  result.outcome = RebuildResult::Outcome::kDone;
  result.players = written.players;
  result.keys = written.keys;
  result.levels = written.levels;
  result.nodes = written.nodes;
  result.name_key_length = written.name_key_length;
  return result;
}

std::vector<std::string> TemporaryFileNames(const std::string& base) {
  // The writer's own list of pre-commit names, so a signal handler removes exactly what the
  // rebuild creates.
  return archive::NewFileNames(base);
}

}  // namespace tabula::fpi
