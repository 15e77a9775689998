#include "archive/archive.h"

namespace tabula::archive {

Archive::Archive(platform::FileSystem& files) : engine_(files), player_file_(files) {}

void Archive::RunIndexCommand(std::string_view command) {
  IndexAnswer answer = engine_.Execute(command);
  std::uint32_t low = answer.result_low;
  std::uint32_t high = engine_.Execute("X").result_low;
  status_ = answer.status;
  record_number_ = high * 65536u + low;
}

void Archive::OpenKeyFile() {
  RunIndexCommand("O\\" + KeyFileBaseName + ".KEY\\" + std::to_string(IndexFileNumber));
}

void Archive::CloseKeyFile() { RunIndexCommand("K\\" + std::to_string(IndexFileNumber)); }

void Archive::GetIndexEntry() {
  const std::string& text =
      IndexKeyNumber >= 0 && IndexKeyNumber < static_cast<int>(IndexKeyTexts.size())
          ? IndexKeyTexts[IndexKeyNumber]
          : std::string();
  RunIndexCommand("G\\" + std::to_string(IndexKeyNumber) + "\\" + std::to_string(IndexFileNumber) +
                  "\\" + text);
}

void Archive::NextIndexEntry() { RunIndexCommand("N\\" + std::to_string(IndexFileNumber)); }

void Archive::PreviousIndexEntry() { RunIndexCommand("P\\" + std::to_string(IndexFileNumber)); }

void Archive::OpenArchive() {
  IndexFileNumber = 1;
  KeyFileBaseName = "TABULA";
  CloseKeyFile();
  OpenKeyFile();
  ReopenPlayerFile();
}

void Archive::ReopenPlayerFile() { player_file_.Reopen(); }

void Archive::ClosePlayerFile() { player_file_.Close(); }

PlayerRecord Archive::ReadPlayerRecord(std::uint32_t record_number) {
  return player_file_.Read(record_number);
}

}  // namespace tabula::archive
