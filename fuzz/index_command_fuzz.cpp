// The IndexCommand reader alone: any text is read or refused, and what is
// read views the text and keeps to the bounds the reader promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "archive/index_command.h"

using tabula::archive::IndexCommand;
using tabula::archive::IndexStatus;
using tabula::archive::IndexVerb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  IndexCommand command;
  IndexStatus status = tabula::archive::ReadIndexCommand(text, &command);
  if (status == IndexStatus::kMalformed) return 0;
  if (status != IndexStatus::kOk) std::abort();
  if (command.verb == IndexVerb::kHighWord) return 0;
  if (command.file < 1 || command.file > tabula::archive::kIndexSlotCount) std::abort();
  if (!command.text.empty() && (command.text.data() < text.data() ||
                                command.text.data() + command.text.size() > text.data() + size)) {
    std::abort();
  }
  if (command.verb == IndexVerb::kOpen && command.text.empty()) std::abort();
  return 0;
}
