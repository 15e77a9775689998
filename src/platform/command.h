// Running a command line through /bin/sh and waiting for it to end.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tabula::platform {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the command line, hands what it writes on standard output and
  // standard error to `output` as it arrives, and waits for it to end.
  // Gives the exit status, or -1 when the command could not be started.
  virtual int Run(const std::string& command_line,
                  const std::function<void(std::string_view)>& output) = 0;
};

// Runs commands through /bin/sh with its standard input on /dev/null and the
// folder of the running executable first on PATH, so that the tools installed
// beside the program are found.
CommandRunner& ShellCommandRunner();

}  // namespace tabula::platform
