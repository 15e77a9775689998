// The key-index engine: one operation that takes an IndexCommand and
// answers with an IndexStatus and the low result word. It keeps its state
// (twenty key slots, the two result words, the level buffers) between
// commands. The commands and their reading: archive/index_command.h.
#pragma once

#include <memory>
#include <string_view>

#include "archive/index_command.h"
#include "archive/index_status.h"
#include "platform/file.h"

namespace tabula::archive {

class IndexEngine {
 public:
  explicit IndexEngine(platform::FileSystem& files);
  ~IndexEngine();
  IndexEngine(const IndexEngine&) = delete;
  IndexEngine& operator=(const IndexEngine&) = delete;

  // Reads the command text (a text that cannot be read answers 8 and
  // leaves the result words), then runs it. Allocates nothing but on "O".
  IndexAnswer Execute(std::string_view command);
  // Runs a command already read.
  IndexAnswer Execute(const IndexCommand& command);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tabula::archive
