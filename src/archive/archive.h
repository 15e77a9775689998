// The program's layer over the key-index engine and the player file: the
// program-wide values the callers set, RunIndexCommand with its wrappers,
// and the opening of the archive as a whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/index_engine.h"
#include "archive/player_file.h"
#include "platform/file.h"

namespace tabula::archive {

// How the files of the archive stand to each other.
enum class ArchiveState {
  kConsistent,  // the player file holds the records key file 1 counts
  kMismatch,    // it holds more or fewer, or key file 1 cannot be counted
  kEmpty,       // no player file and no key file at all
};

class Archive {
 public:
  explicit Archive(platform::FileSystem& files);

  // Values the callers set before calling a wrapper.
  int IndexFileNumber = 1;
  std::string KeyFileBaseName = "TABULA";
  int IndexKeyNumber = 1;
  std::array<std::string, 3> IndexKeyTexts;  // by key number; 1 and 2 are used

  // Answers of the last RunIndexCommand.
  IndexStatus status() const { return status_; }
  std::uint32_t RecordNumber() const { return record_number_; }

  // Issues the command, then "X", and builds the 32-bit record number.
  void RunIndexCommand(std::string_view command);
  void OpenKeyFile();    // "O\" + base name + ".KEY\" + file number
  void CloseKeyFile();   // "K\" + file number
  void GetIndexEntry();  // "G\" + key number + "\" + file number + "\" + key text
  void NextIndexEntry();      // "N\" + file number
  void PreviousIndexEntry();  // "P\" + file number

  // "K\1", "O\TABULA.KEY\1", then ReopenPlayerFile. Statuses not examined.
  // It first completes a commit of new files that a killed writer left half
  // done (archive/commit.h), so that the files opened belong together.
  void OpenArchive();
  void ReopenPlayerFile();
  void ClosePlayerFile();
  PlayerRecord ReadPlayerRecord(std::uint32_t record_number);
  // A hint that ReadPlayerRecord(record_number) follows soon.
  void WillReadPlayerRecord(std::uint32_t record_number);

  // Compares the player file opened by OpenArchive with the answer to the
  // count command on key file 1: the player file must be lastRecordNumber
  // records of 66 bytes (a trailing end-of-file byte 26 aside), and not be
  // another list of as many records, as far as the ID index beside it tells
  // (ChangedSinceIdIndex). A player file that cannot be measured gives
  // kConsistent: nothing is known against it.
  ArchiveState CheckAgainstCount(IndexStatus count_status, std::uint32_t count);

  IndexEngine& engine() { return engine_; }

 private:
  bool Exists(const std::string& path);

  platform::FileSystem& files_;
  IndexEngine engine_;
  PlayerFile player_file_;
  IndexStatus status_ = IndexStatus::kOk;
  std::uint32_t record_number_ = 0;
};

}  // namespace tabula::archive
