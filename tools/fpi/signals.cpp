/*
 * Lets a rebuild stop in order on SIGINT, SIGTERM or SIGHUP. The handler stores the first signal
 * in received_signal, which the caller reads through Received and later ends on with EndBySignal.
 * A second signal makes the handler itself unlink both temporary paths and _exit. The constructor
 * fills the path buffers before installing the handler, and HoldBack and Release block and unblock
 * the three signals around work that must not be cut.
 */
#include "fpi/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tabula::fpi {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Zero means no signal yet; this test alone tells a first signal from a second.
volatile sig_atomic_t received_signal = 0;
// The handler may only touch what is ready before it runs: fixed buffers.
char node_path[4096];
char map_path[4096];
struct sigaction previous[3];

void OnSignal(int signal_number) {
  if (received_signal == 0) {
    received_signal = signal_number;
    return;
  }
  ::unlink(node_path);
  ::unlink(map_path);
  static const char kMessage[] = "FPI: interrotto, chiavi non ricostruite\n";
  ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  ::_exit(128 + signal_number);
}

// Copies at most 4095 bytes, so the terminating NUL always fits in the 4096-byte buffer.
void CopyPath(char* to, const std::string& from) {
  std::size_t n = std::min(from.size(), sizeof node_path - 1);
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

StopSignals::StopSignals(const std::string& temporary_node_file,
                         const std::string& temporary_map_file) {
  CopyPath(node_path, temporary_node_file);
  CopyPath(map_path, temporary_map_file);
  received_signal = 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes go on after the first signal; the rebuild stops at its
  // next look instead of meeting EINTR somewhere inside a write.
  action.sa_flags = SA_RESTART;
  // previous[i] keeps the handler replaced for kSignals[i], which the destructor puts back in the
  // same order.
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
}

int StopSignals::Received() const { return received_signal; }

void StopSignals::HoldBack() {
  sigset_t set = StopSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void StopSignals::Release() {
  sigset_t set = StopSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void StopSignals::EndBySignal() const {
  int signal_number = received_signal;
  ::signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  // HoldBack may have blocked the signal; unblocking lets raise deliver it with its default
  // action, and the _exit with 128 + n is reached only if raise returns.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace tabula::fpi
