/*
 * Writes a ranking file one line at a time, ending each with CR LF and appending it at once.
 * pending_ counts the bytes since the last flush and forces a flush at kFlushBytes. Close flushes,
 * then closes, and throws a system failure naming the file on any error. The destructor flushes
 * and closes an open file and discards their error codes.
 */
#include "rankings/ranking_file.h"

#include <cassert>

#include "platform/failure.h"

namespace tabula::rankings {

using platform::Location;

RankingFile::RankingFile(platform::FileSystem& files, std::string name) : name_(std::move(name)) {
  if (int error = files.Create(name_, &file_)) {
    // Reset so that the destructor never touches a file that was not created.
    file_.reset();
    platform::ThrowSystemFailure(Location::kRankingFileCreate, error, name_);
  }
}

RankingFile::~RankingFile() {
  if (file_) {
    file_->Flush();
    file_->Close();
  }
}

void RankingFile::WriteLine(std::string_view line) {
  assert(file_ && "REQUIRES: the file is open");
  buffer_.assign(line);
  buffer_ += "\r\n";
  // Counted before Append, so a failed append is still counted toward the next flush.
  pending_ += buffer_.size();
  if (int error = file_->Append(buffer_)) {
    platform::ThrowSystemFailure(Location::kRankingFileWrite, error, name_);
  }
  if (pending_ >= kFlushBytes) Flush();
}

void RankingFile::Flush() {
  if (!file_ || pending_ == 0) return;
  // Zeroed before the call, so bytes whose flush failed are not counted again.
  pending_ = 0;
  if (int error = file_->Flush()) {
    platform::ThrowSystemFailure(Location::kRankingFileWrite, error, name_);
  }
}

void RankingFile::Close() {
  if (!file_) return;
  Flush();
  // Moved out first, so file_ is null even if Close throws; a later Close and the destructor then
  // do nothing.
  std::unique_ptr<platform::WritableFile> file = std::move(file_);
  if (int error = file->Close()) {
    platform::ThrowSystemFailure(Location::kRankingFileClose, error, name_);
  }
}

}  // namespace tabula::rankings
