// The player file TABULA.TXT: fixed 66-byte records reached by record number
// (from 1), and the one 73-column line in which every screen and file shows
// a player.
//
//   offset width field
//        0     8 code
//        8    32 name        surname and given name
//       40     2 title
//       42     3 federation  "ITA" for Italy
//       45     4 rating
//       49     3 games
//       52     8 birthDate   last two (or four) characters: year of birth
//       60     2 flag        first character "w": a woman
//       62     2 spare       not read
//       64     2 tail        not read
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace tabula::archive {

constexpr std::size_t kPlayerRecordSize = 66;
constexpr std::size_t kListingLineWidth = 73;
constexpr const char* kPlayerFileName = "TABULA.TXT";

struct PlayerRecord {
  std::array<char, kPlayerRecordSize> raw{};

  std::string_view code() const { return Field(0, 8); }
  std::string_view name() const { return Field(8, 32); }
  std::string_view title() const { return Field(40, 2); }
  std::string_view federation() const { return Field(42, 3); }
  std::string_view rating() const { return Field(45, 4); }
  std::string_view games() const { return Field(49, 3); }
  std::string_view birthDate() const { return Field(52, 8); }
  std::string_view flag() const { return Field(60, 2); }

 private:
  std::string_view Field(std::size_t offset, std::size_t width) const {
    return std::string_view(raw.data() + offset, width);
  }
};

// The 73-column listing line: first-column value (8), blank, name (31),
// blank, title (2), 3 blanks, federation (3), 2 blanks, rating (4), 2 blanks,
// games (3), 2 blanks, birthDate (8), blank, flag (2). Each value is cut or
// blank-filled to its width.
std::string FormatListingLine(std::string_view first_column, const PlayerRecord& record);
// The same into a caller's buffer, for loops that format millions of lines.
void FormatListingLine(std::string_view first_column, const PlayerRecord& record,
                       std::string* line);

// The open player file. A file that does not exist opens as "missing": the
// menus work, and reading a record from it is a failure.
class PlayerFile {
 public:
  explicit PlayerFile(platform::FileSystem& files, std::string path = kPlayerFileName);

  // Closes the file if open, then opens it again. Throws platform::Failure
  // when the file exists but cannot be opened.
  void Reopen();
  void Close();
  // Reads record n afresh from the file. Throws platform::Failure for n < 1,
  // a missing file, a failed read, or a record beyond the end of the file.
  PlayerRecord Read(std::uint32_t record_number);

 private:
  platform::FileSystem& files_;
  std::string path_;
  std::unique_ptr<platform::RandomAccessFile> file_;
  int open_error_ = 0;  // why file_ is null after Reopen, 0 before the first
};

}  // namespace tabula::archive
