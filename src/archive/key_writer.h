// Writing a key file pair (node file NAME.KEY, map file NAME.MAP) that holds
// every invariant the engine relies on. Serves the rebuild utility and the
// tests, which can also ask for trees of chosen shapes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/key_format.h"
#include "platform/file.h"

namespace tabula::archive {

struct KeyFileShape {
  int key_length = 32;  // text kind: 1 to 120; the integer kind always uses 2
  int key_count = 2;    // keys per record, 1 to kMaxKeyCount
  char key_kind = 'A';  // 'A' text, 'I' integer
  // Most entries a node gets: 0 fills every node to 2m; smaller values make
  // deeper trees for tests (at most 2m; 1 counts as 2, the least with which
  // every entry count makes a tree).
  int entries_per_node = 0;
};

// The shape of the tree a KeyFileBuilder makes, known before the first
// entry: node counts and entry counts per level, leaves first.
struct KeyFilePlan {
  int capacity = 0;  // most entries a node gets
  int tree_height = 0;
  std::uint32_t node_count = 0;
  std::vector<std::uint64_t> nodes_per_level;
  std::vector<std::uint64_t> entries_per_level;  // end marker included

  // Gives 0, EINVAL for a shape out of range, or EFBIG when the tree needs
  // more than 65535 nodes (node numbers are 16-bit).
  static int Make(const KeyFileShape& shape, std::uint64_t entry_count, KeyFilePlan* plan);
};

// The most entries a tree of `shape` holds within the 65535 node numbers:
// the largest entry count that KeyFilePlan::Make accepts. 0 for a shape out
// of range.
std::uint64_t MaxEntryCount(const KeyFileShape& shape);

// Builds the tree bottom-up from entries that arrive in strictly ascending
// key order (key number, key bytes zero-padded to the key length, record
// number), streaming finished nodes to the node file.
class KeyFileBuilder {
 public:
  // entry_count: exactly how many entries Add will receive; the end marker
  // is added by Finish and not counted.
  KeyFileBuilder(const KeyFileShape& shape, std::uint64_t entry_count,
                 platform::WritableFile* node_file);
  ~KeyFileBuilder();
  KeyFileBuilder(const KeyFileBuilder&) = delete;
  KeyFileBuilder& operator=(const KeyFileBuilder&) = delete;

  // key: at most key_length bytes (no trailing zero bytes; for the integer
  // kind, the 2 big-endian bytes); key_number 1..key_count; record_number
  // from 1. Gives 0, EINVAL for an entry out of order or out of range or one
  // more than entry_count, error() when the builder cannot work, or the
  // errno of a failed write. Memory stays at one node per level.
  int Add(std::uint8_t key_number, std::string_view key, std::uint32_t record_number);
  // Adds the end marker, writes the remaining nodes (the root last) and the
  // map file, and flushes both; closing them is the caller's. Gives 0,
  // EINVAL when fewer entries came than announced or a free record lies
  // outside 1..last_record_number, or an errno.
  int Finish(platform::WritableFile* map_file, std::uint32_t last_record_number,
             std::span<const std::uint32_t> free_records = {});

  // 0, or why the builder cannot work (see KeyFilePlan::Make) or the error
  // that stopped it; Add and Finish give it again.
  int error() const;
  // Known from construction on: the plan fixes them.
  int tree_height() const;
  std::uint32_t node_count() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

struct KeyFileEntry {
  std::uint8_t key_number;
  std::string key;
  std::uint32_t record_number;
};

// Sorts the entries and writes the pair node_path / its .MAP sibling.
// Convenience for tests and small files. Gives 0 or an errno.
int WriteKeyFiles(platform::FileSystem& files, const std::string& node_path,
                  const KeyFileShape& shape, std::vector<KeyFileEntry> entries,
                  std::uint32_t last_record_number,
                  std::span<const std::uint32_t> free_records = {});

}  // namespace tabula::archive
