// The program's layer over the key-index engine and the player file: the
// program-wide values the callers set, RunIndexCommand with its wrappers,
// and the opening of the archive as a whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_set.h"
#include "archive/folder_hold.h"
#include "archive/index_engine.h"
#include "archive/player_file.h"
#include "platform/file.h"

namespace tabula::archive {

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

  // "K\1", "O\TABULA.KEY\1", then ReopenPlayerFile, as one step under a
  // shared hold of the folder (archive/folder_hold.h): the files opened are
  // one set, a commit that a stopped writer left completed first. Then the
  // one check of that set, which CheckArchive() gives. Statuses not
  // examined.
  void OpenArchive();
  // How OpenArchive waits while a writer holds the folder; by default it
  // waits as long as the writer runs.
  void SetKeepWaiting(KeepWaiting keep_waiting) { keep_waiting_ = std::move(keep_waiting); }
  void ReopenPlayerFile();
  void ClosePlayerFile();
  PlayerRecord ReadPlayerRecord(std::uint32_t record_number);
  // A hint that ReadPlayerRecord(record_number) follows soon.
  void WillReadPlayerRecord(std::uint32_t record_number);
  // The same hint for the records of up to `most` entries that follow the
  // current entry of key file IndexFileNumber in its leaf (precede it, when
  // not `forward`), with its key number (IndexEngine::UpcomingRecords);
  // answers how many were hinted, 0 when none is known without a read.
  int WillReadUpcomingRecords(bool forward, int most);

  // The one check of the set that OpenArchive opened (archive/archive_set.h):
  // whether it can be trusted, and why not.
  const ReadSetResult& CheckArchive() const { return opened_; }

  IndexEngine& engine() { return engine_; }

 private:
  platform::FileSystem& files_;
  IndexEngine engine_;
  PlayerFile player_file_;
  IndexStatus status_ = IndexStatus::kOk;
  std::uint32_t record_number_ = 0;
  KeepWaiting keep_waiting_ = [](int) { return true; };
  ReadSetResult opened_;
};

}  // namespace tabula::archive
