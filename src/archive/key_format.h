// The on-disk layouts of a key file pair: the KeyHeader at the start of the
// map file NAME.MAP, and the 1024-byte KeyNodes of the node file NAME.KEY.
// Numbers are unsigned little-endian, except the record number inside an
// entry, which is big-endian so that entries compare byte by byte.
//
// KeyHeader (map file bytes 0..127; the free record stack follows it):
//   offset width field
//        0     1 keyPartLength     1 + key length; text 1..121, integer 3
//        1     4 lastRecordNumber  highest record number ever given out
//        5     4 freeRecordCount   record numbers waiting on the free stack
//        9     2 rootNode
//       11     1 halfCapacity      m = 509 / (keyPartLength + 6)
//       12     1 keyCount          keys per record, 1..254
//       13     1 treeHeight        levels, the root's is 1
//       14     1 keyKind           'A' text, 'I' integer
//       15     1 reserved          0
//       16     2 nodeCount         nodes in the node file, used or free
//       18     2 freeNodeHead      first free node, 0 when none
//       20   108 reserved          0
// Free record stack: freeRecordCount little-endian 4-byte record numbers at
// 128 + 4 * (i - 1), the oldest first.
//
// KeyNode n (node file bytes (n - 1) * 1024 .. n * 1024 - 1):
//   offset width field
//        0     1 entryCount   1..2m in a node in use
//        1     2 nodeNumber   n, its own place
//        3     2 leftChild    subtree below the first entry; 0 in a leaf
//        5   c*e entries      c = entryCount, e = keyPartLength + 6
//      ...       rest         no meaning
// KeyEntry (e bytes):
//        0     1 keyNumber    1..keyCount; keyCount + 1 in the end marker
//        1   l-1 keyBytes     l = keyPartLength; text zero-padded, or a
//                             big-endian 16-bit integer
//        l     4 recordNumber big-endian; 0 in the end marker
//      l+4     2 rightChild   subtree above this entry; 0 in a leaf
// A free node holds the number of the next free node in its first 2 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "archive/bytes.h"

namespace tabula::archive {

constexpr std::size_t kKeyHeaderSize = 128;
constexpr std::size_t kNodeSize = 1024;
constexpr std::size_t kNodePrefixSize = 5;
constexpr std::size_t kEntryTailSize = 6;  // record number and right child
constexpr int kMaxKeyPartLength = 121;
constexpr int kIntegerKeyPartLength = 3;
constexpr int kMaxLevels = 7;  // the deepest tree the engine serves
constexpr int kMaxKeyCount = 254;  // keyCount: the end marker's key number must fit a byte

// Whether byte `offset` of the header is reserved (15, and 20 up to its end).
constexpr bool IsReservedHeaderByte(std::size_t offset) {
  return offset == 15 || (offset >= 20 && offset < kKeyHeaderSize);
}

struct KeyHeader {
  std::uint8_t keyPartLength = 0;
  std::uint32_t lastRecordNumber = 0;
  std::uint32_t freeRecordCount = 0;
  std::uint16_t rootNode = 0;
  std::uint8_t halfCapacity = 0;
  std::uint8_t keyCount = 0;
  std::uint8_t treeHeight = 0;
  std::uint8_t keyKind = 0;
  std::uint16_t nodeCount = 0;
  std::uint16_t freeNodeHead = 0;

  int key_length() const { return keyPartLength > 0 ? keyPartLength - 1 : 0; }
  std::size_t entry_size() const { return keyPartLength + kEntryTailSize; }
  bool holds_no_records() const { return lastRecordNumber == freeRecordCount; }
};

// m for a key part length: 509 / (keyPartLength + 6), 509 being
// (1024 - 5) / 2. A node holds at most 2m entries.
constexpr int HalfCapacityFor(int key_part_length) {
  return static_cast<int>((kNodeSize - kNodePrefixSize) / 2) /
         (key_part_length + static_cast<int>(kEntryTailSize));
}

KeyHeader DecodeKeyHeader(std::span<const std::uint8_t, kKeyHeaderSize> bytes);
// Reserved bytes (IsReservedHeaderByte) are written as 0.
std::array<std::uint8_t, kKeyHeaderSize> EncodeKeyHeader(const KeyHeader& header);

// Why nodes cannot be read with this header, or nullptr when they can:
// keyPartLength 1..121 (3 for the integer kind), halfCapacity as its formula
// gives, treeHeight at least 1, rootNode in 1..nodeCount, freeNodeHead in
// 0..nodeCount. Heights above seven pass: the search answers those itself.
const char* NodeReadingProblem(const KeyHeader& header);

// A node whose bytes passed DecodeKeyNode. Entries count from 1; child j is
// leftChild for j = 0 and entry j's rightChild otherwise.
class KeyNode {
 public:
  int entry_count() const { return entry_count_; }
  std::uint16_t node_number() const { return node_number_; }
  bool is_leaf() const { return left_child_ == 0; }
  // REQUIRES: 1 <= i <= entry_count(). Outside it: nothing, and 0 below.
  // (Inline: a walk over a key asks these a few times for every entry.)
  std::span<const std::uint8_t> Entry(int i) const {
    std::size_t offset = kNodePrefixSize + static_cast<std::size_t>(i - 1) * entry_size_;
    if (i < 1 || i > entry_count_ || offset + entry_size_ > bytes_.size()) return {};
    return bytes_.subspan(offset, entry_size_);
  }
  std::uint8_t KeyNumber(int i) const {
    std::uint8_t value;
    ReadU8(Entry(i), 0, &value);
    return value;
  }
  std::uint32_t RecordNumber(int i) const {
    std::uint32_t value;
    ReadBe32(Entry(i), key_part_length_, &value);
    return value;
  }
  // REQUIRES: 0 <= j <= entry_count().
  std::uint16_t Child(int j) const {
    if (j == 0) return left_child_;
    std::uint16_t value;
    ReadLe16(Entry(j), key_part_length_ + 4, &value);
    return value;
  }

 private:
  friend const char* DecodeKeyNode(std::span<const std::uint8_t, kNodeSize>, const KeyHeader&,
                                   std::uint16_t, int, KeyNode*);
  std::span<const std::uint8_t> bytes_;
  std::size_t entry_size_ = 0;
  std::size_t key_part_length_ = 0;
  int entry_count_ = 0;
  std::uint16_t node_number_ = 0;
  std::uint16_t left_child_ = 0;
};

// Decodes node `place` as found at `level` (1 = root) of a tree described by
// `header`, which must have passed NodeReadingProblem. Gives nullptr and
// fills *node when the node can be used, or says why not: entryCount not in
// 1..2m, nodeNumber not its place, a child number outside 1..nodeCount, a
// child of 0 beside a child that is not 0, a leaf above treeHeight or an
// inner node at it. `out` views `bytes`, which must outlive it.
const char* DecodeKeyNode(std::span<const std::uint8_t, kNodeSize> bytes, const KeyHeader& header,
                          std::uint16_t place, int level, KeyNode* out);

// The map file's name: the node file's name with the extension after its
// last "." replaced by "MAP" ("TABULA.KEY" gives "TABULA.MAP").
std::string MapFileName(const std::string& node_path);

}  // namespace tabula::archive
