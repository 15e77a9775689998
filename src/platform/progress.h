// How a long piece of work reports itself: steps with an amount of work and
// how much of it is done, and whether the caller wants it to stop.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

namespace tabula::platform {

// Told what a long piece of work is doing; the lines it is handed are
// shorter than 80 characters.
class Progress {
 public:
  virtual ~Progress() = default;
  // A new step begins. `total` is its amount of work, 0 when it has no
  // measure.
  virtual void Step(std::string_view what, std::uint64_t total) = 0;
  // `done` of the current step's total is done.
  virtual void Advance(std::uint64_t done) = 0;
};

// What a long piece of work does between its pieces: tells the progress
// (which may be null) and looks whether it is to stop.
class WorkSteps {
 public:
  WorkSteps(Progress* progress, std::function<bool()> cancelled)
      : progress_(progress), cancelled_(std::move(cancelled)) {}
  void Step(std::string_view what, std::uint64_t total) const {
    if (progress_) progress_->Step(what, total);
  }
  void Advance(std::uint64_t done) const {
    if (progress_) progress_->Advance(done);
  }
  bool Cancelled() const { return cancelled_ && cancelled_(); }

 private:
  Progress* progress_;
  std::function<bool()> cancelled_;
};

}  // namespace tabula::platform
