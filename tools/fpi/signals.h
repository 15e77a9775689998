// What FPI does when it is told to stop (SIGINT, SIGTERM, SIGHUP).
//
// The first signal is only noted: the rebuild sees it at its next look,
// removes its temporary files through the file system like any failure,
// and FPI then ends by the same signal. Should a second signal come before
// that (the rebuild stuck in a slow write), the handler itself removes the
// temporary files and ends the process at once. During the renames the
// signals are held back, so that the pair is never left half replaced by
// them.
#pragma once

#include <string>
#include <vector>

namespace tabula::fpi {

class StopSignals {
 public:
  // Installs the handlers. Only one StopSignals may exist at a time.
  StopSignals(const std::string& temporary_node_file, const std::string& temporary_map_file);
  // The same for another program: up to kMostFiles files to remove, and
  // the line (with its line end) to write on the second signal.
  static constexpr int kMostFiles = 8;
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

}  // namespace tabula::fpi
