// The output file of a ranking listing (ASS.TXT, FEM.TXT, U20.TXT, U16.TXT):
// created anew, one line per Write, each ended by carriage return and line
// feed, bytes written as they are (code page 437, as the player file holds
// them).
//
// The file is held by this object for the life of a listing: whichever way
// the listing ends, normally, abandoned or by a failure on its way to the
// error trap, the destructor hands what was written to the system and closes
// the file, so that no line that reached the screen is missing from it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace tabula::rankings {

class RankingFile {
 public:
  // Creates (or empties) `name`. Throws platform::Failure (kRankingFileCreate)
  // when it cannot.
  RankingFile(platform::FileSystem& files, std::string name);
  // Flushes and closes a file still open; failures here are dropped, since
  // the listing is already ending (possibly by a failure of this very file).
  ~RankingFile();
  RankingFile(const RankingFile&) = delete;
  RankingFile& operator=(const RankingFile&) = delete;

  // Writes `line` and CR LF; hands the lines to the system whenever
  // kFlushBytes of them are waiting, so that a long listing never holds
  // more than that in memory. Throws platform::Failure (kRankingFileWrite).
  void WriteLine(std::string_view line);
  // Hands the lines written since the last flush to the system; does nothing
  // when there are none. Throws platform::Failure (kRankingFileWrite).
  void Flush();
  // Flushes and closes; nothing may be written afterwards. Throws
  // platform::Failure (kRankingFileWrite, kRankingFileClose).
  void Close();

  bool is_open() const { return file_ != nullptr; }

  static constexpr std::size_t kFlushBytes = 64 * 1024;

 private:
  std::string name_;
  std::unique_ptr<platform::WritableFile> file_;
  std::string buffer_;       // the line being written, with its CR LF
  std::size_t pending_ = 0;  // bytes written since the last flush
};

}  // namespace tabula::rankings
