/*
 * Installs one handler for every stop signal and keeps what it needs in file-scope fixed buffers:
 * paths, message and flag. The handler then calls only unlink, write and _exit. The first signal
 * only sets received_signal, which the work reads through Received. A second signal removes the
 * files, writes the message and exits with 128 plus its number. HoldBack and Release block and
 * unblock the set around critical steps. EndBySignal re-raises with the default action.
 */
#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace tabula::platform {
namespace {

constexpr auto& kSignals = kStopSignalNumbers;
constexpr int kSignalCount = static_cast<int>(std::size(kStopSignalNumbers));

// Written by the handler and read by Received, hence volatile sig_atomic_t.
volatile sig_atomic_t received_signal = 0;
// The handler may only touch what is ready before it runs: fixed buffers.
char paths[StopSignals::kMostFiles][StopSignals::kLongestName + 1];
int path_count = 0;
// Holds 255 characters and a terminator; CopyText cuts a longer message to fit.
char message[256];
// Saved actions, in the order of kSignals, for the destructor to put back.
struct sigaction previous[std::size(kStopSignalNumbers)];

void OnSignal(int signal_number) {
  // Any of the three signals counts as the second, so SIGINT followed by SIGTERM exits with 128
  // plus SIGTERM.
  if (received_signal == 0) {
    received_signal = signal_number;
    return;
  }
  // Failures of unlink are ignored; there is no one left to report them to.
  for (int i = 0; i < path_count; ++i) ::unlink(paths[i]);
  ssize_t ignored = ::write(STDERR_FILENO, message, std::strlen(message));
  (void)ignored;
  ::_exit(128 + signal_number);
}

template <std::size_t N>
void CopyText(char (&to)[N], const std::string& from) {
  // Cuts to N - 1 bytes and always terminates. The constructor checks names against kLongestName,
  // so paths are never cut; only the message can be.
  std::size_t n = std::min(from.size(), N - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

StopSignals::StopSignals(const std::vector<std::string>& temporary_files,
                         const std::string& text) {
  // Both checks run before any global is touched, so a throw leaves the buffers and the installed
  // handlers as they were.
  if (temporary_files.size() > static_cast<std::size_t>(kMostFiles)) {
    throw std::length_error("more temporary files than a stop signal can remove");
  }
  for (const std::string& name : temporary_files) {
    if (name.size() > kLongestName) throw std::length_error("a temporary file name too long: " + name);
  }
  path_count = static_cast<int>(temporary_files.size());
  for (int i = 0; i < path_count; ++i) CopyText(paths[i], temporary_files[i]);
  CopyText(message, text);
  // Cleared so that a signal noted under an earlier instance does not count as this one's first.
  received_signal = 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes go on after the first signal; the rebuild stops at its
  // next look instead of meeting EINTR somewhere inside a write.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &previous[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &previous[i], nullptr);
}

int StopSignals::Received() const { return received_signal; }

// A blocked signal stays pending and runs the handler as soon as Release unblocks it; two of the
// same signal held back count as one.
void StopSignals::HoldBack() {
  sigset_t set = StopSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void StopSignals::Release() {
  sigset_t set = StopSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void StopSignals::EndBySignal() const {
  // The default action makes raise end the process instead of re-entering OnSignal, which would
  // unlink the files. The signal is unblocked in case HoldBack is in force, and _exit covers a
  // raise that returns.
  int signal_number = received_signal;
  ::signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace tabula::platform
