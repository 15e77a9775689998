// The checker walks the whole tree once, in key order, with an explicit
// stack no deeper than the header's height (at most seven), so a damaged
// pair gives a problem in words and never a crash or an endless walk. Every
// node is decoded through DecodeKeyNode at the level where it is met, which
// settles entry counts, node numbers, child ranges and the leaf depth; the
// walk in key order settles the order across nodes; a mark per node finds
// nodes met twice, cycles in the free node list and nodes that belong
// nowhere; a mark per key number and record number finds records carried
// twice or not at all.
//
// What the checker holds and does grows with the files, not with header
// fields alone: the node file's size is matched against nodeCount before
// anything is sized by nodeCount, the map file's against freeRecordCount
// before the free records are read, and lastRecordNumber is bounded by what
// the nodes can carry plus the free records before any mark is sized by it.
// The marks then cost at most one byte a record number and one bit a key
// number and record number: at most 8 times the map file and about one
// eighth of the node file.
#include "archive/key_checker.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/bytes.h"
#include "archive/key_format.h"
#include "archive/key_writer.h"

namespace tabula::archive {

namespace {

class Checker {
 public:
  Checker(platform::FileSystem& files, const std::string& node_path)
      : files_(files), node_path_(node_path) {}

  KeyFileCheck Run() {
    if (ReadMapFile() && CheckHeader() && OpenNodeFile() && MarkFreeRecords() && WalkTree() &&
        WalkFreeNodes() && CheckEveryNodeUsed() && CheckRecordsCarried()) {
      result_.ok = true;
    }
    return result_;
  }

 private:
  bool Fail(std::string problem) {
    result_.ok = false;
    result_.problem = std::move(problem);
    return false;
  }

  bool FailAtNode(std::uint32_t n, const std::string& problem) {
    return Fail("node " + std::to_string(n) + ": " + problem);
  }

  bool ReadMapFile() {
    std::unique_ptr<platform::RandomAccessFile> file;
    std::string map_path = MapFileName(node_path_);
    if (int e = files_.OpenForReading(map_path, &file)) {
      return Fail("the map file cannot be opened (errno " + std::to_string(e) + ")");
    }
    std::uint64_t size = 0;
    if (file->Size(&size) != 0) return Fail("the map file's size is unknown");
    std::array<std::uint8_t, kKeyHeaderSize> bytes{};
    platform::ReadResult read = file->ReadAt(0, bytes);
    if (read.error != 0 || read.bytes < kKeyHeaderSize) {
      return Fail("the map file is shorter than its 128-byte header");
    }
    header_ = DecodeKeyHeader(bytes);
    for (std::size_t i = 0; i < kKeyHeaderSize; ++i) {
      if (IsReservedHeaderByte(i) && bytes[i] != 0) {
        return Fail("reserved byte " + std::to_string(i) + " of the header is not 0");
      }
    }
    std::uint64_t expected = kKeyHeaderSize + 4ull * header_.freeRecordCount;
    if (size != expected) {
      return Fail("the map file is " + std::to_string(size) + " bytes, not " +
                  std::to_string(expected));
    }
    std::vector<std::uint8_t> stack(size - kKeyHeaderSize);
    read = file->ReadAt(kKeyHeaderSize, stack);
    if (read.error != 0 || read.bytes < stack.size()) {
      return Fail("the free record stack cannot be read");
    }
    free_records_.resize(header_.freeRecordCount);
    for (std::size_t i = 0; i < free_records_.size(); ++i) {
      ReadLe32(stack, 4 * i, &free_records_[i]);
    }
    file->Close();
    return true;
  }

  bool CheckHeader() {
    const KeyHeader& h = header_;
    if (const char* problem = NodeReadingProblem(h)) return Fail(problem);
    if (h.keyKind != 'A' && h.keyKind != 'I') return Fail("keyKind is neither 'A' nor 'I'");
    if (h.keyCount < 1 || h.keyCount > kMaxKeyCount) {
      return Fail("keyCount outside 1.." + std::to_string(kMaxKeyCount));
    }
    if (h.treeHeight > kMaxLevels) return Fail("treeHeight above 7");
    if (h.freeRecordCount > h.lastRecordNumber) {
      return Fail("more free record numbers than record numbers given out");
    }
    return true;
  }

  bool OpenNodeFile() {
    if (int e = files_.OpenForReading(node_path_, &node_file_)) {
      return Fail("the node file cannot be opened (errno " + std::to_string(e) + ")");
    }
    std::uint64_t size = 0;
    if (node_file_->Size(&size) != 0) return Fail("the node file's size is unknown");
    if (size != std::uint64_t{header_.nodeCount} * kNodeSize) {
      return Fail("the node file is " + std::to_string(size) + " bytes, not nodeCount x 1024");
    }
    node_mark_.assign(header_.nodeCount + 1u, kUnseen);
    return true;
  }

  // Runs once the node file is known to hold nodeCount nodes.
  bool MarkFreeRecords() {
    const KeyHeader& h = header_;
    // The node file cannot carry more entries than its nodes hold: this
    // bounds what the record marks below may cost.
    std::uint64_t carried = std::uint64_t{h.keyCount} * (h.lastRecordNumber - h.freeRecordCount);
    if (carried > std::uint64_t{h.nodeCount} * 2 * h.halfCapacity) {
      return Fail("lastRecordNumber is more than the node file can carry");
    }
    records_ = std::uint64_t{h.lastRecordNumber} + 1;
    free_mark_.assign(records_, 0);
    for (std::uint32_t record : free_records_) {
      if (record < 1 || record > h.lastRecordNumber) {
        return Fail("free record " + std::to_string(record) + " outside 1..lastRecordNumber");
      }
      if (free_mark_[record]) {
        return Fail("free record " + std::to_string(record) + " is on the stack twice");
      }
      free_mark_[record] = 1;
    }
    carried_.assign((records_ * h.keyCount + 63) / 64, 0);
    return true;
  }

  bool ReadNode(std::uint32_t n, std::span<std::uint8_t, kNodeSize> bytes) {
    platform::ReadResult read = node_file_->ReadAt(std::uint64_t{n - 1} * kNodeSize, bytes);
    if (read.error != 0 || read.bytes < kNodeSize) return FailAtNode(n, "cannot be read");
    return true;
  }

  struct Frame {
    // The bytes are left as they are: ReadNode fills them before any use.
    // A constructor of its own, as "= default" would have emplace_back()
    // clear the kilobyte for every node.
    Frame() {}
    std::uint16_t number = 0;
    std::array<std::uint8_t, kNodeSize> bytes;
    KeyNode node;
    int step = 0;  // even 2j: child j next; odd 2i - 1: entry i next
  };

  bool Enter(std::vector<Frame>& stack, std::uint16_t number) {
    int level = static_cast<int>(stack.size()) + 1;
    if (number < 1 || number > header_.nodeCount) {
      return FailAtNode(number, "child number outside 1..nodeCount");
    }
    if (node_mark_[number] != kUnseen) return FailAtNode(number, "reached twice in the tree");
    node_mark_[number] = kInTree;
    stack.emplace_back();
    Frame& frame = stack.back();
    frame.number = number;
    if (!ReadNode(number, frame.bytes)) return false;
    if (const char* problem = DecodeKeyNode(frame.bytes, header_, number, level, &frame.node)) {
      return FailAtNode(number, problem + std::string(" (level ") + std::to_string(level) + ")");
    }
    return true;
  }

  bool WalkTree() {
    std::vector<Frame> stack;
    // No reallocation: each frame's KeyNode views the frame's own bytes.
    stack.reserve(header_.treeHeight);
    if (!Enter(stack, header_.rootNode)) return false;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      int count = frame.node.entry_count();
      if (frame.step > 2 * count) {
        KeepPreviousEntry(frame);
        stack.pop_back();
        continue;
      }
      int step = frame.step++;
      if (step % 2 == 0) {
        std::uint16_t child = frame.node.Child(step / 2);
        if (child != 0 && !Enter(stack, child)) return false;
      } else if (!CheckEntry(frame.number, frame.node, (step + 1) / 2)) {
        return false;
      }
    }
    if (!marker_seen_) return Fail("the end marker is missing");
    result_.tree_height = header_.treeHeight;
    result_.node_count = header_.nodeCount;
    result_.entry_count = entries_;
    return true;
  }

  // The entry before in key order is looked at where it lies, in its
  // node's frame; only when that frame goes is it copied aside.
  void KeepPreviousEntry(const Frame& frame) {
    if (previous_ >= frame.bytes.data() && previous_ < frame.bytes.data() + kNodeSize) {
      std::memcpy(previous_copy_.data(), previous_, header_.keyPartLength + 4u);
      previous_ = previous_copy_.data();
    }
  }

  bool CheckEntry(std::uint16_t n, const KeyNode& node, int i) {
    std::span<const std::uint8_t> entry = node.Entry(i);
    std::size_t compared = header_.keyPartLength + 4u;
    if (marker_seen_) return FailAtNode(n, "an entry follows the end marker in key order");
    if (previous_ != nullptr && std::memcmp(previous_, entry.data(), compared) >= 0) {
      return FailAtNode(n, "entry " + std::to_string(i) + " is not above the entry before it");
    }
    previous_ = entry.data();

    unsigned key_number = node.KeyNumber(i);
    std::uint32_t record = node.RecordNumber(i);
    if (key_number == header_.keyCount + 1u) {
      for (std::size_t b = 1; b < compared; ++b) {
        if (entry[b] != 0) return FailAtNode(n, "the end marker has key or record bytes");
      }
      marker_seen_ = true;
      return true;
    }
    if (key_number < 1 || key_number > header_.keyCount) {
      return FailAtNode(n, "key number " + std::to_string(key_number) + " outside 1..keyCount");
    }
    auto where = [&] { return "entry " + std::to_string(i) + ", record " + std::to_string(record); };
    if (record < 1 || record > header_.lastRecordNumber) {
      return FailAtNode(n, where() + " outside 1..lastRecordNumber");
    }
    // The marks are looked up at random places, once per entry: no look
    // when nothing is free, and one bit a mark, keep them in the caches.
    if (!free_records_.empty() && free_mark_[record]) {
      return FailAtNode(n, where() + " is on the free record stack");
    }
    if (!MarkCarried(key_number, record)) {
      return FailAtNode(n, where() + " carried twice for key number " + std::to_string(key_number));
    }
    ++entries_;
    ++entries_of_key_[key_number];
    return true;
  }

  bool WalkFreeNodes() {
    std::uint32_t n = header_.freeNodeHead;
    while (n != 0) {
      if (n > header_.nodeCount) return Fail("free node link outside 1..nodeCount");
      if (node_mark_[n] == kInTree) return FailAtNode(n, "is both in the tree and free");
      if (node_mark_[n] == kFree) return FailAtNode(n, "reached twice in the free node list");
      node_mark_[n] = kFree;
      std::array<std::uint8_t, kNodeSize> bytes{};
      if (!ReadNode(n, bytes)) return false;
      std::uint16_t next;
      ReadLe16(bytes, 0, &next);
      n = next;
    }
    return true;
  }

  bool CheckEveryNodeUsed() {
    for (std::uint32_t n = 1; n <= header_.nodeCount; ++n) {
      if (node_mark_[n] == kUnseen) return FailAtNode(n, "is neither in the tree nor free");
    }
    return true;
  }

  bool CheckRecordsCarried() {
    std::uint64_t expected =
        std::uint64_t{header_.keyCount} * (header_.lastRecordNumber - header_.freeRecordCount);
    if (entries_ == expected) return true;
    // Nothing was carried twice, so some key number misses a record: name
    // the first, looking through the marks of that key number alone.
    std::uint64_t per_key = header_.lastRecordNumber - header_.freeRecordCount;
    for (unsigned k = 1; k <= header_.keyCount; ++k) {
      if (entries_of_key_[k] == per_key) continue;
      for (std::uint32_t r = 1; r <= header_.lastRecordNumber; ++r) {
        if (!free_mark_[r] && !IsCarried(k, r)) {
          return Fail("record " + std::to_string(r) + " has no entry of key number " +
                      std::to_string(k));
        }
      }
    }
    return Fail("the entry count does not match the records");
  }

  // The bit of record number `record` of key number `key` in carried_.
  std::uint64_t CarriedBit(unsigned key, std::uint32_t record) const {
    return (key - 1) * records_ + record;
  }
  bool IsCarried(unsigned key, std::uint32_t record) const {
    std::uint64_t bit = CarriedBit(key, record);
    return (carried_[bit / 64] >> (bit % 64)) & 1;
  }
  // Sets the mark; false when it was set already.
  bool MarkCarried(unsigned key, std::uint32_t record) {
    std::uint64_t bit = CarriedBit(key, record);
    std::uint64_t& word = carried_[bit / 64];
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    if (word & mask) return false;
    word |= mask;
    return true;
  }

  enum : std::uint8_t { kUnseen = 0, kInTree = 1, kFree = 2 };

  platform::FileSystem& files_;
  std::string node_path_;
  KeyFileCheck result_;
  KeyHeader header_;
  std::vector<std::uint32_t> free_records_;
  std::unique_ptr<platform::RandomAccessFile> node_file_;
  std::uint64_t records_ = 0;             // lastRecordNumber + 1
  std::vector<std::uint8_t> free_mark_;   // by record number
  std::vector<std::uint64_t> carried_;    // bits by key number and record number
  std::vector<std::uint8_t> node_mark_;   // by node number
  const std::uint8_t* previous_ = nullptr;  // key and record bytes of the last entry
  std::array<std::uint8_t, kMaxKeyPartLength + 4> previous_copy_{};
  bool marker_seen_ = false;
  std::uint64_t entries_ = 0;
  std::array<std::uint64_t, 256> entries_of_key_{};
};

}  // namespace

KeyFileCheck CheckKeyFiles(platform::FileSystem& files, const std::string& node_path) {
  return Checker(files, node_path).Run();
}

}  // namespace tabula::archive
