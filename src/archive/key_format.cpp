/*
 * Turns the map file's header and the node file's nodes between their byte layouts and in-memory
 * forms, and says why a header or node cannot be used. DecodeKeyHeader and EncodeKeyHeader move
 * each field at a fixed offset. NodeReadingProblem has to pass before a header is given to
 * DecodeKeyNode, which relies on its halfCapacity and entry size. DecodeKeyNode checks one node
 * against the level where it was met and gives a KeyNode that views the caller's bytes.
 * MapFileName derives the map file's path from the node file's.
 */
#include "archive/key_format.h"

#include "archive/bytes.h"

namespace tabula::archive {

namespace {

// KeyHeader offsets.
constexpr std::size_t kKeyPartLengthAt = 0;
// Fields are packed with no alignment, so this 4-byte field starts at byte 1.
constexpr std::size_t kLastRecordNumberAt = 1;
constexpr std::size_t kFreeRecordCountAt = 5;
constexpr std::size_t kRootNodeAt = 9;
constexpr std::size_t kHalfCapacityAt = 11;
constexpr std::size_t kKeyCountAt = 12;
constexpr std::size_t kTreeHeightAt = 13;
constexpr std::size_t kKeyKindAt = 14;
constexpr std::size_t kNodeCountAt = 16;
constexpr std::size_t kFreeNodeHeadAt = 18;

// KeyNode offsets.
constexpr std::size_t kEntryCountAt = 0;
constexpr std::size_t kNodeNumberAt = 1;
constexpr std::size_t kLeftChildAt = 3;

}  // namespace

// Reserved bytes are not looked at here; the checker tests them itself.
KeyHeader DecodeKeyHeader(std::span<const std::uint8_t, kKeyHeaderSize> bytes) {
  KeyHeader h;
  ReadU8(bytes, kKeyPartLengthAt, &h.keyPartLength);
  ReadLe32(bytes, kLastRecordNumberAt, &h.lastRecordNumber);
  ReadLe32(bytes, kFreeRecordCountAt, &h.freeRecordCount);
  ReadLe16(bytes, kRootNodeAt, &h.rootNode);
  ReadU8(bytes, kHalfCapacityAt, &h.halfCapacity);
  ReadU8(bytes, kKeyCountAt, &h.keyCount);
  ReadU8(bytes, kTreeHeightAt, &h.treeHeight);
  ReadU8(bytes, kKeyKindAt, &h.keyKind);
  ReadLe16(bytes, kNodeCountAt, &h.nodeCount);
  ReadLe16(bytes, kFreeNodeHeadAt, &h.freeNodeHead);
  return h;
}

// The array starts zeroed, so every reserved byte is written as 0.
std::array<std::uint8_t, kKeyHeaderSize> EncodeKeyHeader(const KeyHeader& h) {
  std::array<std::uint8_t, kKeyHeaderSize> bytes{};
  WriteU8(bytes, kKeyPartLengthAt, h.keyPartLength);
  WriteLe32(bytes, kLastRecordNumberAt, h.lastRecordNumber);
  WriteLe32(bytes, kFreeRecordCountAt, h.freeRecordCount);
  WriteLe16(bytes, kRootNodeAt, h.rootNode);
  WriteU8(bytes, kHalfCapacityAt, h.halfCapacity);
  WriteU8(bytes, kKeyCountAt, h.keyCount);
  WriteU8(bytes, kTreeHeightAt, h.treeHeight);
  WriteU8(bytes, kKeyKindAt, h.keyKind);
  WriteLe16(bytes, kNodeCountAt, h.nodeCount);
  WriteLe16(bytes, kFreeNodeHeadAt, h.freeNodeHead);
  return bytes;
}

const char* NodeReadingProblem(const KeyHeader& h) {
  if (h.keyPartLength < 1 || h.keyPartLength > kMaxKeyPartLength) {
    return "keyPartLength outside 1..121";
  }
  if (h.keyKind == 'I' && h.keyPartLength != kIntegerKeyPartLength) {
    return "keyPartLength of an integer key file is not 3";
  }
  // For example, keyPartLength 3 gives 509 / 9 = 56, so a node holds up to 112 entries of 9 bytes.
  if (h.halfCapacity != HalfCapacityFor(h.keyPartLength)) {
    return "halfCapacity does not match keyPartLength";
  }
  if (h.treeHeight < 1) return "treeHeight is 0";
  if (h.rootNode < 1 || h.rootNode > h.nodeCount) return "rootNode outside 1..nodeCount";
  if (h.freeNodeHead > h.nodeCount) return "freeNodeHead outside 0..nodeCount";
  return nullptr;
}

const char* DecodeKeyNode(std::span<const std::uint8_t, kNodeSize> bytes, const KeyHeader& header,
                          std::uint16_t place, int level, KeyNode* out) {
  std::uint8_t count;
  std::uint16_t number;
  ReadU8(bytes, kEntryCountAt, &count);
  ReadLe16(bytes, kNodeNumberAt, &number);
  // The second test keeps the entries inside the node's 1024 bytes: with keyPartLength 121, 5 + 8
  // * 127 = 1021.
  if (count < 1 || count > 2 * header.halfCapacity ||
      kNodePrefixSize + count * header.entry_size() > kNodeSize) {
    return "entryCount outside 1..2m";
  }
  if (number != place) return "nodeNumber differs from the node's place";

  KeyNode node;
  node.bytes_ = bytes;
  node.entry_size_ = header.entry_size();
  node.key_part_length_ = header.keyPartLength;
  node.entry_count_ = count;
  node.node_number_ = number;
  ReadLe16(bytes, kLeftChildAt, &node.left_child_);

  // Children must be 0 at level treeHeight and nonzero above it, so every leaf lies at the same
  // depth.
  bool leaf_expected = level >= header.treeHeight;
  // A node with c entries has c + 1 children: leftChild, then each entry's rightChild.
  for (int j = 0; j <= count; ++j) {
    std::uint16_t child = node.Child(j);
    if (leaf_expected) {
      if (child != 0) return "a leaf names a child";
    } else if (child == 0) {
      return "an inner node lacks a child";
    } else if (child > header.nodeCount) {
      return "a child number outside 1..nodeCount";
    }
  }
  *out = node;
  return nullptr;
}

std::string MapFileName(const std::string& node_path) {
  std::size_t slash = node_path.rfind('/');
  std::size_t dot = node_path.rfind('.');
  // A dot that belongs to a directory name, as in "a.b/KEYS", is not an extension, so
  // "a.b/KEYS.MAP" is given.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return node_path + ".MAP";
  }
  // The dot is kept: "TABULA.KEY" becomes "TABULA." plus "MAP".
  return node_path.substr(0, dot + 1) + "MAP";
}

}  // namespace tabula::archive
