// The key-index engine: one operation that takes an IndexCommand and
// answers with an IndexStatus and the low result word. It keeps its state
// (twenty key slots, the two result words, the level buffers) between
// commands. The commands and their reading: archive/index_command.h.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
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

  // The record numbers of the entries after the current entry of key slot
  // `file` (before it when not `forward`) in the same leaf, while they have
  // its key number: at most out.size() of them, put in `out`, their count
  // answered. A hint for reading their records ahead of the steps that
  // reach them: it reads no file and moves nothing, and answers 0 when the
  // current entry is not in a leaf the level buffers hold.
  std::size_t UpcomingRecords(int file, bool forward, std::span<std::uint32_t> out) const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tabula::archive
