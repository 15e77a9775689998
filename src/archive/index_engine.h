// The key-index engine: one operation that takes an IndexCommand text and
// answers with an IndexStatus and the low result word. It keeps its state
// (twenty key slots, the two result words, the level buffers) between
// commands. Commands: O open, K close, T count, X high word, G get, N next,
// P previous; any other letter answers 8.
#pragma once

#include <memory>
#include <string_view>

#include "archive/index_status.h"
#include "platform/file.h"

namespace tabula::archive {

class IndexEngine {
 public:
  explicit IndexEngine(platform::FileSystem& files);
  ~IndexEngine();
  IndexEngine(const IndexEngine&) = delete;
  IndexEngine& operator=(const IndexEngine&) = delete;

  IndexAnswer Execute(std::string_view command);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tabula::archive
