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
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace tabula::archive {

constexpr std::size_t kPlayerRecordSize = 66;
constexpr std::size_t kListingLineWidth = 73;
constexpr const char* kPlayerFileName = "TABULA.TXT";
// The DOS end-of-file byte that copies and editors may leave after the last
// record; the file's one byte that is not part of a record.
constexpr char kEndOfFileByte = 26;

// Where a field lies in the record.
struct RecordField {
  std::size_t offset;
  std::size_t width;
};
constexpr RecordField kCodeField{0, 8};
constexpr RecordField kNameField{8, 32};
constexpr RecordField kTitleField{40, 2};
constexpr RecordField kFederationField{42, 3};
constexpr RecordField kRatingField{45, 4};
constexpr RecordField kGamesField{49, 3};
constexpr RecordField kBirthDateField{52, 8};
constexpr RecordField kFlagField{60, 2};
constexpr RecordField kSpareField{62, 2};
constexpr RecordField kTailField{64, 2};

struct PlayerRecord {
  std::array<char, kPlayerRecordSize> raw{};

  std::string_view code() const { return Field(kCodeField); }
  std::string_view name() const { return Field(kNameField); }
  std::string_view title() const { return Field(kTitleField); }
  std::string_view federation() const { return Field(kFederationField); }
  std::string_view rating() const { return Field(kRatingField); }
  std::string_view games() const { return Field(kGamesField); }
  std::string_view birthDate() const { return Field(kBirthDateField); }
  std::string_view flag() const { return Field(kFlagField); }

 private:
  std::string_view Field(RecordField field) const {
    return std::string_view(raw.data() + field.offset, field.width);
  }
};

// How a player file of `size` bytes divides into records: whole records,
// and the bytes left over after them. A single end-of-file byte after the
// last record is not left over; `last_byte` is the file's last byte
// (anything when the file is empty).
struct PlayerFileLength {
  std::uint64_t records = 0;
  std::uint64_t leftover = 0;
};
PlayerFileLength MeasurePlayerFile(std::uint64_t size, char last_byte);
// The same for an open file, reading its last byte when it matters. Gives 0
// or the errno of the failed size or read.
int MeasurePlayerFile(platform::RandomAccessFile& file, PlayerFileLength* length);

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
  // Whether the last Reopen found no file at all.
  bool missing() const { return !file_ && open_error_ == ENOENT; }
  // MeasurePlayerFile on the open file. Gives 0 or an errno: ENOENT when
  // the file is missing.
  int Measure(PlayerFileLength* length);
  // Reads record n afresh from the file. Throws platform::Failure for n < 1,
  // a missing file, a failed read, or a record beyond the end of the file.
  PlayerRecord Read(std::uint32_t record_number);
  // Tells the file that record n is read soon (see RandomAccessFile::WillRead).
  void WillRead(std::uint32_t record_number);

 private:
  platform::FileSystem& files_;
  std::string path_;
  std::unique_ptr<platform::RandomAccessFile> file_;
  int open_error_ = 0;  // why file_ is null after Reopen, 0 before the first
};

}  // namespace tabula::archive
