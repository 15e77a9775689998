/*
 * Archive drives the key-index engine through short text commands and reads player records through
 * player_file_. Each index method builds its command on the stack from the public fields
 * IndexFileNumber, IndexKeyNumber, IndexKeyTexts and KeyFileBaseName. RunIndexCommand then runs
 * the command, asks "X" for the high word and keeps the status and record number of that command.
 * OpenArchive sets slot 1 and the base name "TABULA" before ReadSet, whose callback closes and
 * reopens the key file and then the player file.
 */
#include "archive/archive.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "archive/id_index.h"
#include "archive/key_writer.h"

namespace tabula::archive {

namespace {

// An IndexCommand built on the stack. What does not fit is cut off: the
// text kept is then longer than any command the engine reads, so it still
// answers 8, as the whole text would.
class CommandText {
 public:
  // Copies only what still fits in the 300 bytes and returns *this, so that calls can be chained.
  CommandText& Add(std::string_view part) {
    std::size_t n = std::min(part.size(), bytes_.size() - size_);
    std::copy_n(part.data(), n, bytes_.data() + size_);
    size_ += n;
    return *this;
  }
  // Twelve characters hold any 32-bit int, the longest being "-2147483648" at 11, so to_chars
  // always finds room here.
  CommandText& Add(int number) {
    std::array<char, 12> digits;
    auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    return Add(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
  }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, 300> bytes_;
  std::size_t size_ = 0;
};

}  // namespace

Archive::Archive(platform::FileSystem& files)
    : files_(files), engine_(files), player_file_(files) {}

// The status comes from the command itself, never from the "X" that follows it. The record number
// is rebuilt from two 16-bit halves: a high word of 3 and a low word of 5 give 3 * 65536 + 5 =
// 196613.
void Archive::RunIndexCommand(std::string_view command) {
  IndexAnswer answer = engine_.Execute(command);
  std::uint32_t low = answer.result_low;
  std::uint32_t high = engine_.Execute("X").result_low;
  status_ = answer.status;
  record_number_ = high * 65536u + low;
}

void Archive::OpenKeyFile() {
  CommandText command;
  command.Add("O\\").Add(KeyFileBaseName).Add(".KEY\\").Add(IndexFileNumber);
  RunIndexCommand(command.view());
}

void Archive::CloseKeyFile() {
  CommandText command;
  RunIndexCommand(command.Add("K\\").Add(IndexFileNumber).view());
}

// A key number outside IndexKeyTexts gives an empty search text, and the "G" command is still
// sent.
void Archive::GetIndexEntry() {
  std::string_view text =
      IndexKeyNumber >= 0 && IndexKeyNumber < static_cast<int>(IndexKeyTexts.size())
          ? std::string_view(IndexKeyTexts[IndexKeyNumber])
          : std::string_view();
  CommandText command;
  command.Add("G\\").Add(IndexKeyNumber).Add("\\").Add(IndexFileNumber).Add("\\").Add(text);
  RunIndexCommand(command.view());
}

void Archive::NextIndexEntry() {
  CommandText command;
  RunIndexCommand(command.Add("N\\").Add(IndexFileNumber).view());
}

void Archive::PreviousIndexEntry() {
  CommandText command;
  RunIndexCommand(command.Add("P\\").Add(IndexFileNumber).view());
}

void Archive::OpenArchive() {
  IndexFileNumber = 1;
  KeyFileBaseName = "TABULA";
  opened_ = ReadSet(files_, KeyFileBaseName, keep_waiting_, [this] {
    CloseKeyFile();
    OpenKeyFile();
    ReopenPlayerFile();
  });
}

void Archive::ReopenPlayerFile() { player_file_.Reopen(); }

void Archive::ClosePlayerFile() { player_file_.Close(); }

void Archive::WillReadPlayerRecord(std::uint32_t record_number) {
  player_file_.WillRead(record_number);
}

// `most` is clamped to the range 0 to 32. The engine fills that many record numbers at most, in
// the chosen direction, and each one is announced to the player file before it is read. The count
// returned is the number the engine filled.
int Archive::WillReadUpcomingRecords(bool forward, int most) {
  std::array<std::uint32_t, 32> records;
  const std::size_t n = engine_.UpcomingRecords(
      IndexFileNumber, forward,
      std::span(records.data(), std::min<std::size_t>(records.size(), static_cast<std::size_t>(std::max(most, 0)))));
  for (std::size_t i = 0; i < n; ++i) player_file_.WillRead(records[i]);
  return static_cast<int>(n);
}

PlayerRecord Archive::ReadPlayerRecord(std::uint32_t record_number) {
  return player_file_.Read(record_number);
}

}  // namespace tabula::archive
