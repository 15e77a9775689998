#include "platform/mapped_region.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>

namespace tabula::platform {
namespace {

// The copy running on this thread: where a fault inside [begin, end) jumps.
struct CopyGuard {
  sigjmp_buf jump;
  const std::uint8_t* begin;
  const std::uint8_t* end;
};

thread_local CopyGuard* t_guard = nullptr;
struct sigaction g_previous_action;

// A fault inside the guarded copy of this thread jumps back into Copy. Any
// other SIGBUS goes where it went before this handler came: to the previous
// handler, or to the default action (the process ends with a core), as if
// this handler were not there.
void OnBusError(int sig, siginfo_t* info, void* context) {
  CopyGuard* guard = t_guard;
  if (guard != nullptr && info != nullptr && info->si_code > 0) {
    const auto* address = static_cast<const std::uint8_t*>(info->si_addr);
    if (address >= guard->begin && address < guard->end) {
      t_guard = nullptr;
      siglongjmp(guard->jump, 1);
    }
  }
  const struct sigaction& previous = g_previous_action;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  // A fault happens again on return and ends the process; a SIGBUS that
  // was sent has to be sent again.
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: leaving the handler by siglongjmp must not leave SIGBUS
    // blocked, and sigsetjmp does not save the mask (that would cost a
    // system call per copy).
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    ::sigaction(SIGBUS, &action, &g_previous_action);
  });
}

}  // namespace

bool MappedRegion::Map(int fd, std::uint64_t size) {
  Unmap();
  if (size == 0 || size > std::numeric_limits<std::size_t>::max()) return false;
  InstallHandler();
  void* base = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return false;
  base_ = static_cast<const std::uint8_t*>(base);
  size_ = size;
  return true;
}

void MappedRegion::Unmap() {
  if (base_ != nullptr) ::munmap(const_cast<std::uint8_t*>(base_), static_cast<std::size_t>(size_));
  base_ = nullptr;
  size_ = 0;
}

bool MappedRegion::Copy(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (out.empty()) return true;
  CopyGuard guard;
  guard.begin = base_ + offset;
  guard.end = guard.begin + out.size();
  if (sigsetjmp(guard.jump, 0) != 0) return false;  // a page of the range faulted
  t_guard = &guard;
  // The fences keep the compiler from moving the copy out of the guarded span.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(out.data(), guard.begin, out.size());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_guard = nullptr;
  return true;
}

void MappedRegion::Prefetch(std::uint64_t offset, std::size_t size) const {
  constexpr std::size_t kCacheLine = 64;
  for (std::size_t at = 0; at < size; at += kCacheLine) __builtin_prefetch(base_ + offset + at);
  if (size > 0) __builtin_prefetch(base_ + offset + size - 1);
}

}  // namespace tabula::platform
