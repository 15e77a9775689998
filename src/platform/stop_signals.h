// What a writer of the archive (FPI, tabula-import) does when it is told to
// stop (SIGINT, SIGTERM, SIGHUP).
//
// The first signal is only noted: the work sees it at its next look,
// removes its temporary files through the file system like any failure,
// and the program then ends by the same signal. Should a second signal come before
// that (the rebuild stuck in a slow write), the handler itself removes the
// temporary files and ends the process at once. During the renames the
// signals are held back, so that the pair is never left half replaced by
// them.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tabula::platform {

// The signals that ask a program to stop: SIGINT, SIGTERM, SIGHUP. The
// writers' StopSignals and the terminal program's handlers both take these.
inline constexpr int kStopSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP};

class StopSignals {
 public:
  // Installs the handlers, with up to kMostFiles files to remove and the
  // line (with its line end) to write on the second signal. Only one
  // StopSignals may exist at a time. More files, or a name longer than the
  // handler's buffer, throw std::length_error: none may be left behind.
  static constexpr int kMostFiles = 8;
  static constexpr std::size_t kLongestName = 4095;
  StopSignals(const std::vector<std::string>& temporary_files, const std::string& message);
  ~StopSignals();  // puts the previous handlers back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first signal received, 0 when none.
  int Received() const;
  void HoldBack();
  void Release();
  // Ends the process by the received signal, with its default action.
  [[noreturn]] void EndBySignal() const;
};

}  // namespace tabula::platform
