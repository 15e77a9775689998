/*
 * Formats fixed-column listing lines from player records, sizes a player file as whole records
 * plus leftover bytes, and reads records by number. PlayerFile keeps the path and at most one open
 * file; Reopen opens it and stores the open error. Measure and Read only see data after a
 * successful Reopen. After a failed open, Measure returns the stored error and Read throws it. A
 * missing file is only recorded at open time so the caller can go on, while any other open error
 * throws at once.
 */
#include "archive/player_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace tabula::archive {

using platform::Failure;
using platform::Location;

namespace {

// The value cut to `width` over the blanks at `column` (from 1) of `line`.
void PutField(char* line, std::size_t column, std::size_t width, std::string_view value) {
  // Copies at most `width` bytes, so longer values are cut and shorter ones leave the rest of the
  // field blank; nothing is terminated or padded here.
  std::memcpy(line + column - 1, value.data(), std::min(width, value.size()));
}

}  // namespace

void FormatListingLine(std::string_view first_column, const PlayerRecord& record,
                       std::string* line) {
  // The whole line is blanked to its full width first, so the gap columns between fields and the
  // unused tail of short fields stay blank.
  line->assign(kListingLineWidth, ' ');
  char* out = line->data();
  PutField(out, 1, 8, first_column);
  PutField(out, 10, 31, record.name());
  PutField(out, 42, 2, record.title());
  PutField(out, 47, 3, record.federation());
  PutField(out, 52, 4, record.rating());
  PutField(out, 58, 3, record.games());
  PutField(out, 63, 8, record.birthDate());
  PutField(out, 72, 2, record.flag());
}

// Returns a new string built by the overload above.
std::string FormatListingLine(std::string_view first_column, const PlayerRecord& record) {
  std::string line;
  FormatListingLine(first_column, record, &line);
  return line;
}

// Example: a size of three records plus one byte, where that byte is kEndOfFileByte, gives 3
// records and leftover 0; any other leftover counts as is.
PlayerFileLength MeasurePlayerFile(std::uint64_t size, char last_byte) {
  PlayerFileLength length{size / kPlayerRecordSize, size % kPlayerRecordSize};
  if (length.leftover == 1 && last_byte == kEndOfFileByte) length.leftover = 0;
  return length;
}

int MeasurePlayerFile(platform::RandomAccessFile& file, PlayerFileLength* length) {
  *length = {};
  std::uint64_t size = 0;
  if (int error = file.Size(&size)) return error;
  std::uint8_t last = 0;
  // The last byte is read only when exactly one byte is left over, the only case the size overload
  // looks at it.
  if (size % kPlayerRecordSize == 1) {
    platform::ReadResult read = file.ReadAt(size - 1, std::span<std::uint8_t>(&last, 1));
    if (read.error != 0) return read.error;
  }
  *length = MeasurePlayerFile(size, static_cast<char>(last));
  return 0;
}

PlayerFile::PlayerFile(platform::FileSystem& files, std::string path)
    : files_(files), path_(std::move(path)) {}

void PlayerFile::Close() {
  if (file_) {
    file_->Close();
    // Resetting the pointer makes Measure, Read and WillRead treat the file as not open.
    file_.reset();
  }
}

void PlayerFile::Reopen() {
  Close();
  open_error_ = files_.OpenForReading(path_, &file_);
  // ENOENT stays in open_error_ without throwing, so later reads report it instead.
  if (open_error_ == ENOENT) return;  // a folder without a list still shows its menus
  if (open_error_ != 0) platform::ThrowSystemFailure(Location::kPlayerFileOpen, open_error_, path_);
}

int PlayerFile::Measure(PlayerFileLength* length) {
  // With no open file, gives the stored open error, or EBADF when none was recorded.
  if (!file_) return open_error_ != 0 ? open_error_ : EBADF;
  return MeasurePlayerFile(*file_, length);
}

void PlayerFile::WillRead(std::uint32_t record_number) {
  // Only a hint for the record's byte range; record 0 or a missing file is ignored.
  if (file_ && record_number >= 1) {
    file_->WillRead(static_cast<std::uint64_t>(record_number - 1) * kPlayerRecordSize,
                    kPlayerRecordSize);
  }
}

PlayerRecord PlayerFile::Read(std::uint32_t record_number) {
  if (record_number < 1) {
    throw Failure::AtRecord(Location::kPlayerFileRead, platform::code::kBadRecordNumber, path_,
                            record_number);
  }
  if (!file_) {
    int error = open_error_ != 0 ? open_error_ : EBADF;
    platform::ThrowSystemFailure(Location::kPlayerFileRead, error, path_);
  }
  PlayerRecord record;
  // Widened to 64 bits before multiplying, so large record numbers do not wrap in 32-bit
  // arithmetic.
  std::uint64_t offset = static_cast<std::uint64_t>(record_number - 1) * kPlayerRecordSize;
  auto bytes = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(record.raw.data()),
                                       record.raw.size());
  platform::ReadResult result = file_->ReadAt(offset, bytes);
  if (result.error != 0) platform::ThrowSystemFailure(Location::kPlayerFileRead, result.error, path_);
  // A short read means the record lies wholly or partly past the end of the file.
  if (result.bytes != kPlayerRecordSize) {
    throw Failure::AtRecord(Location::kPlayerFileRead, platform::code::kPastEndOfFile, path_,
                            record_number);
  }
  return record;
}

}  // namespace tabula::archive
