// Runs a command line through /bin/sh, its output captured through a pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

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

class ShellCommandRunnerImpl : public CommandRunner {
 public:
  int Run(const std::string& command_line,
          const std::function<void(std::string_view)>& output) override {
    // Everything the child needs is prepared before fork.
    std::string folder = ExecutableFolder();
    const char* old_path = std::getenv("PATH");
    std::string path = folder.empty() ? std::string(old_path ? old_path : "/usr/bin:/bin")
                                      : folder + ":" + (old_path ? old_path : "/usr/bin:/bin");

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
      ::setenv("PATH", path.c_str(), 1);
      ::execl("/bin/sh", "sh", "-c", command_line.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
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
