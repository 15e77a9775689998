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

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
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

// The field's bytes in a record given as bytes.
// REQUIRES: `record` holds kPlayerRecordSize bytes.
inline std::string_view FieldOf(std::span<const std::uint8_t> record, RecordField field) {
  return std::string_view(reinterpret_cast<const char*>(record.data()) + field.offset, field.width);
}

// The largest FIDE ID the 8-character code field holds.
constexpr std::uint64_t kLargestCode = 99999999;
inline bool CodeHolds(std::uint64_t id) { return id <= kLargestCode; }

// A field's text with the blanks and zero bytes at either end dropped.
inline std::string_view TrimmedField(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\0')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\0')) field.remove_suffix(1);
  return field;
}

// The code field read as a FIDE ID: its trimmed text, 1 to 8 digits and
// nothing else; nothing for a blank code or any other text.
inline std::optional<std::uint64_t> CodeNumber(std::string_view code_field) {
  const std::string_view digits = TrimmedField(code_field);
  if (digits.empty() || digits.size() > kCodeField.width) return std::nullopt;
  std::uint64_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return id;
}

// Writes the fields of one record in place; a field not written keeps its
// bytes. (Inline: the import builds millions of records.)
class RecordBuilder {
 public:
  // REQUIRES: `record` holds kPlayerRecordSize bytes.
  explicit RecordBuilder(char* record) : record_(record) {}

  // The text cut or blank-filled to the field's width.
  RecordBuilder& Text(RecordField field, std::string_view text) {
    const std::size_t n = std::min(field.width, text.size());
    if (n > 0) std::memcpy(record_ + field.offset, text.data(), n);
    std::memset(record_ + field.offset + n, ' ', field.width - n);
    return *this;
  }
  // The number right-aligned, its highest digits cut where it does not
  // fit; blank when it is 0 and `blank_zero`.
  RecordBuilder& Number(RecordField field, std::uint64_t value, bool blank_zero = false) {
    char* out = record_ + field.offset;
    std::memset(out, ' ', field.width);
    if (value == 0 && blank_zero) return *this;
    std::size_t i = field.width;
    do {
      out[--i] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && i > 0);
    return *this;
  }
  // The FIDE ID left-aligned, as codes are typed; blank when it has more
  // digits than the code field (CodeHolds).
  RecordBuilder& Code(std::uint64_t id) {
    char digits[20];
    std::size_t n = 0;
    if (CodeHolds(id)) {
      do {
        digits[n++] = static_cast<char>('0' + id % 10);
        id /= 10;
      } while (id != 0);
      std::reverse(digits, digits + n);
    }
    return Text(kCodeField, std::string_view(digits, n));
  }
  // The spare field blank and the tail a CR LF.
  RecordBuilder& End() {
    Text(kSpareField, "");
    record_[kTailField.offset] = '\r';
    record_[kTailField.offset + 1] = '\n';
    return *this;
  }

 private:
  char* record_;
};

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
  // The code as a FIDE ID (CodeNumber).
  std::optional<std::uint64_t> id() const { return CodeNumber(code()); }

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
