// A writable file whose bytes reach the file on another thread: Append
// gathers them into blocks of a few megabytes and hands each full block to
// a thread that writes it, so that the copying into the operating system's
// cache goes on beside the work that makes the next block. Flush, Sync and
// Close first wait for every block handed over. The first error of a write
// is answered by the next call.
//
// REQUIRES: while blocks are being written, nothing else writes to the
// underlying file, and the caller makes no other file operation on a file
// system that is not safe across threads (the in-memory one of the tests):
// the writing thread uses the underlying file alone.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file.h"

namespace tabula::platform {

class BackgroundWritableFile : public WritableFile {
 public:
  explicit BackgroundWritableFile(std::unique_ptr<WritableFile> file,
                                  std::size_t block_size = 4 << 20);
  ~BackgroundWritableFile() override;

  int Append(std::string_view bytes) override;
  int Flush() override;
  int Sync() override;
  int Close() override;

 private:
  // Hands the gathered block over, once the one before is written.
  int HandOver();
  // Waits until the block handed over is written; its error.
  int Drain();
  void Run();

  std::unique_ptr<WritableFile> file_;
  const std::size_t block_size_;
  std::string gathering_;
  std::string writing_;  // the block the thread writes, empty when none

  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;  // writing_ holds a block not yet written
  bool stop_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace tabula::platform
