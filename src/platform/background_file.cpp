/*
 * Wraps a writable file so that full blocks are written by a worker thread while the caller fills
 * the next one. Append fills gathering_, and HandOver waits for the previous block, swaps
 * gathering_ into writing_ and sets busy_. Run writes writing_ with the lock released, keeps the
 * first error in error_ and clears busy_. mutex_ guards busy_, stop_, error_ and writing_, and
 * changed_ wakes both sides. Flush, Sync and Close hand over any partial block and wait for it
 * before calling the underlying file.
 */
#include "platform/background_file.h"

#include <utility>

namespace tabula::platform {

BackgroundWritableFile::BackgroundWritableFile(std::unique_ptr<WritableFile> file,
                                               std::size_t block_size)
    : file_(std::move(file)), block_size_(block_size) {
  gathering_.reserve(block_size_);
  // The thread starts in the body, after every member it reads has been initialised.
  thread_ = std::thread([this] { Run(); });
}

BackgroundWritableFile::~BackgroundWritableFile() {
  {
    std::unique_lock lock(mutex_);
    // Waiting for busy_ to clear lets a block already handed over be written before the thread is
    // told to stop.
    changed_.wait(lock, [this] { return !busy_; });
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWritableFile::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    if (!busy_) return;
    // Releasing the lock during the write lets the caller keep gathering the next block meanwhile.
    lock.unlock();
    const int error = file_->Append(writing_);
    lock.lock();
    if (error_ == 0) error_ = error;
    writing_.clear();
    busy_ = false;
    changed_.notify_all();
  }
}

int BackgroundWritableFile::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return error_;
}

int BackgroundWritableFile::HandOver() {
  if (int error = Drain()) return error;
  if (gathering_.empty()) return 0;
  {
    std::lock_guard lock(mutex_);
    // The swap gives the thread the block without copying it; gathering_ receives writing_, which
    // Run left empty.
    writing_.swap(gathering_);
    busy_ = true;
  }
  changed_.notify_all();
  gathering_.reserve(block_size_);
  return 0;
}

int BackgroundWritableFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    // Each pass takes only what fits in the block, e.g. with 4096-byte blocks, 4000 gathered and
    // 200 appended, 96 bytes complete the block, it is handed over, and the other 104 start the
    // next one.
    const std::size_t n = std::min(bytes.size(), block_size_ - gathering_.size());
    gathering_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (gathering_.size() == block_size_) {
      if (int error = HandOver()) return error;
    }
  }
  std::lock_guard lock(mutex_);
  return error_;
}

int BackgroundWritableFile::Flush() {
  if (int error = HandOver()) return error;
  if (int error = Drain()) return error;
  return file_->Flush();
}

int BackgroundWritableFile::Sync() {
  if (int error = HandOver()) return error;
  if (int error = Drain()) return error;
  return file_->Sync();
}

int BackgroundWritableFile::Close() {
  int error = HandOver();
  const int drained = Drain();
  if (error == 0) error = drained;
  const int closed = file_->Close();
  return error != 0 ? error : closed;
}

}  // namespace tabula::platform
