// Runs a command line through /bin/sh, its output captured through a pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/command.h"

namespace tabula::platform {
namespace {

// The folder that holds the running executable, or empty when unknown.
std::string ExecutableFolder() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string full(path, static_cast<std::size_t>(n));
  auto slash = full.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : full.substr(0, slash);
}

// The environment of the child: this process's own, with PATH led by the
// executable's folder. Built before fork, since the child may only call
// what is safe between fork and exec.
class ChildEnvironment {
 public:
  ChildEnvironment() {
    std::string folder = ExecutableFolder();
    const char* old_path = std::getenv("PATH");
    std::string path = old_path ? old_path : "/usr/bin:/bin";
    if (!folder.empty()) path = folder + ":" + path;
    entries_.push_back("PATH=" + path);
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string_view(*entry).starts_with("PATH=")) continue;
      entries_.emplace_back(*entry);
    }
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char* const* envp() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// Closes the reading end and waits for the child, on every way out of Run,
// an exception from the output callback included: no descriptor is left
// open and no child unreaped.
class ChildGuard {
 public:
  ChildGuard(pid_t pid, int read_fd) : pid_(pid), read_fd_(read_fd) {}
  ~ChildGuard() { Finish(); }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;

  // The child's wait status, or -1 when it could not be had.
  int Finish() {
    if (read_fd_ >= 0) {
      ::close(read_fd_);
      read_fd_ = -1;
    }
    if (pid_ > 0) {
      int status = 0;
      pid_t waited;
      while ((waited = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
      }
      pid_ = 0;
      status_ = waited == -1 ? -1 : status;
    }
    return status_;
  }

 private:
  pid_t pid_;
  int read_fd_;
  int status_ = -1;
};

class ShellCommandRunnerImpl : public CommandRunner {
 public:
  int Run(const std::string& command_line,
          const std::function<void(std::string_view)>& output) override {
    ChildEnvironment environment;
    const char* argv[] = {"sh", "-c", command_line.c_str(), nullptr};

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      return -1;
    }
    if (pid == 0) {
      int null_fd = ::open("/dev/null", O_RDONLY);
      if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
      ::dup2(pipe_fds[1], STDOUT_FILENO);
      ::dup2(pipe_fds[1], STDERR_FILENO);
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGQUIT, SIG_DFL);
      ::signal(SIGPIPE, SIG_DFL);
      ::execve("/bin/sh", const_cast<char* const*>(argv), environment.envp());
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    ChildGuard child(pid, pipe_fds[0]);
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    int status = child.Finish();
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }
};

}  // namespace

CommandRunner& ShellCommandRunner() {
  static ShellCommandRunnerImpl runner;
  return runner;
}

}  // namespace tabula::platform
