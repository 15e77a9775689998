// The key-index engine: the twenty key slots with their current entries, the
// seven level buffers shared by all slots, and the find and step operations
// over the stored tree, run on commands the IndexCommand reader has typed.
//
// Every node is decoded through DecodeKeyNode before anything in it is used,
// and every descent is bounded by the seven levels, so a damaged node file
// ends a command with a status (27, or 9 for depth) and never with a read
// outside a buffer or an endless walk.
#include "archive/index_engine.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "archive/key_format.h"

namespace tabula::archive {

namespace {

// One step of the way from the root to an entry. At the levels above the
// entry's own, index j is the child gone down through (0 = leftChild, else
// the rightChild of entry j); at the entry's level it is the entry (from 1).
struct PathStep {
  std::uint16_t node = 0;
  int index = 0;
};

struct CurrentEntry {
  std::uint8_t key_number = 0;  // k of the last get
  int depth = 0;                // d; 0 before the first get of the run
  std::array<PathStep, kMaxLevels + 1> path{};  // path[1..depth]
};

struct KeySlot {
  bool open = false;
  std::unique_ptr<platform::RandomAccessFile> node_file;
  std::unique_ptr<platform::RandomAccessFile> map_file;
  KeyHeader header;
  bool nodes_readable = false;  // the header passed NodeReadingProblem
  CurrentEntry current;
};

struct LevelBuffer {
  int slot = 0;  // 1..20, or 0 when the buffer holds nothing
  std::uint16_t node = 0;
  std::array<std::uint8_t, kNodeSize> bytes{};
  KeyNode decoded;  // views `bytes`
};

}  // namespace

class IndexEngine::Impl {
 public:
  explicit Impl(platform::FileSystem& files) : files_(files) {}

  IndexAnswer Execute(const IndexCommand& command) {
    IndexStatus status = Run(command);
    return {status, result_low_};
  }

  IndexAnswer Malformed() const { return {IndexStatus::kMalformed, result_low_}; }

  std::size_t UpcomingRecords(int file, bool forward, std::span<std::uint32_t> out) const {
    if (file < 1 || file > kIndexSlotCount) return 0;
    const KeySlot& slot = slots_[file - 1];
    const CurrentEntry& current = slot.current;
    const int depth = current.depth;
    if (!slot.open || depth < 1 || depth > kMaxLevels) return 0;
    const LevelBuffer& buffer = buffers_[depth - 1];
    if (buffer.slot != file || buffer.node != current.path[depth].node) return 0;
    const KeyNode& node = buffer.decoded;
    if (!node.is_leaf()) return 0;
    const int step = forward ? 1 : -1;
    std::size_t n = 0;
    for (int i = current.path[depth].index + step;
         n < out.size() && i >= 1 && i <= node.entry_count() && node.KeyNumber(i) == current.key_number;
         i += step) {
      out[n++] = node.RecordNumber(i);
    }
    return n;
  }

 private:
  IndexStatus Run(const IndexCommand& command) {
    if (command.verb == IndexVerb::kHighWord) {
      result_low_ = result_high_;
      return IndexStatus::kOk;
    }
    if (command.file < 1 || command.file > kIndexSlotCount) return IndexStatus::kMalformed;
    KeySlot& slot = slots_[command.file - 1];
    switch (command.verb) {
      case IndexVerb::kOpen:
        return Open(slot, command.text);
      case IndexVerb::kClose:
        return Close(slot);
      case IndexVerb::kCount:
        return Count(slot);
      case IndexVerb::kGet:
        return Get(command.file, slot, command);
      case IndexVerb::kNext:
        return Step(command.file, slot, true);
      case IndexVerb::kPrevious:
        return Step(command.file, slot, false);
      case IndexVerb::kHighWord:
        break;
    }
    return IndexStatus::kMalformed;
  }

  // A failed open, read or close: EIO is a device error (28, high word 0);
  // anything else gives `status` with the error code in the low word.
  IndexStatus FileError(int error, IndexStatus status) {
    result_low_ = static_cast<std::uint16_t>(error);
    if (error == EIO) {
      result_high_ = 0;
      return IndexStatus::kDeviceError;
    }
    return status;
  }

  void SetResult(std::uint32_t record_number) {
    result_low_ = static_cast<std::uint16_t>(record_number & 0xFFFF);
    result_high_ = static_cast<std::uint16_t>(record_number >> 16);
  }

  void ForgetBuffers() {
    for (LevelBuffer& buffer : buffers_) buffer.slot = 0;
  }

  // Opens the pair whose node file is `node_name` into `slot`.
  IndexStatus Open(KeySlot& slot, std::string_view node_name_text) {
    if (node_name_text.empty()) return IndexStatus::kMalformed;
    std::string node_name(node_name_text);

    // A slot left half closed by a failed "K" still holds a file: drop it too.
    if (slot.node_file) slot.node_file->Close();
    if (slot.map_file) slot.map_file->Close();
    slot.node_file.reset();
    slot.map_file.reset();
    slot.open = false;
    // Buffered nodes of the slot must not outlive the files they came from,
    // whatever becomes of this opening.
    ForgetBuffers();

    std::unique_ptr<platform::RandomAccessFile> map_file;
    if (int error = files_.OpenForReading(MapFileName(node_name), &map_file)) {
      return FileError(error, IndexStatus::kOpenFailed);
    }
    std::array<std::uint8_t, kKeyHeaderSize> header_bytes{};
    platform::ReadResult read = map_file->ReadAt(0, header_bytes);
    if (read.error != 0) {
      map_file->Close();
      return FileError(read.error, IndexStatus::kReadFailed);
    }
    if (read.bytes < kKeyHeaderSize) {
      map_file->Close();
      return IndexStatus::kReadFailed;
    }
    slot.header = DecodeKeyHeader(header_bytes);
    slot.nodes_readable = NodeReadingProblem(slot.header) == nullptr;
    slot.map_file = std::move(map_file);
    slot.open = true;

    if (int error = files_.OpenForReading(node_name, &slot.node_file)) {
      slot.node_file.reset();
      return FileError(error, IndexStatus::kOpenFailed);
    }
    return IndexStatus::kOk;
  }

  IndexStatus Close(KeySlot& slot) {
    if (!slot.open) return IndexStatus::kNotOpen;
    slot.open = false;
    if (slot.node_file) {
      int error = slot.node_file->Close();
      slot.node_file.reset();
      if (error != 0) return FileError(error, IndexStatus::kCloseFailed);
    }
    if (slot.map_file) {
      int error = slot.map_file->Close();
      slot.map_file.reset();
      if (error != 0) return FileError(error, IndexStatus::kCloseFailed);
    }
    result_high_ = 0;
    return IndexStatus::kOk;
  }

  IndexStatus Count(const KeySlot& slot) {
    if (!slot.open) return IndexStatus::kNotOpen;
    SetResult(slot.header.lastRecordNumber);
    return IndexStatus::kOk;
  }

  // Node `number` of slot `file` as found at `level`: from LevelBuffer
  // `level` when it holds that node, else read into it and decoded.
  IndexStatus Node(int file, const KeySlot& slot, int level, std::uint16_t number,
                   const KeyNode** node) {
    if (level > kMaxLevels) return IndexStatus::kTooDeep;
    LevelBuffer& buffer = buffers_[level - 1];
    if (buffer.slot == file && buffer.node == number) {
      *node = &buffer.decoded;
      return IndexStatus::kOk;
    }
    buffer.slot = 0;
    if (!slot.node_file || number < 1 || number > slot.header.nodeCount) {
      return IndexStatus::kReadFailed;
    }
    platform::ReadResult read =
        slot.node_file->ReadAt(static_cast<std::uint64_t>(number - 1) * kNodeSize, buffer.bytes);
    if (read.error != 0) return FileError(read.error, IndexStatus::kReadFailed);
    if (read.bytes < kNodeSize) return IndexStatus::kReadFailed;
    if (DecodeKeyNode(buffer.bytes, slot.header, number, level, &buffer.decoded) != nullptr) {
      return IndexStatus::kReadFailed;
    }
    buffer.slot = file;
    buffer.node = number;
    *node = &buffer.decoded;
    return IndexStatus::kOk;
  }

  IndexStatus Get(int file, KeySlot& slot, const IndexCommand& command) {
    if (!slot.open) return IndexStatus::kNotOpen;
    if (command.text.empty() && command.text_ends_command) return IndexStatus::kMalformed;
    std::string_view text = command.text;
    std::uint8_t key_number = command.key_number;
    if (text.size() > static_cast<std::size_t>(slot.header.key_length())) {
      return IndexStatus::kKeyTooLong;
    }
    if (slot.header.keyKind == 'I') return IndexStatus::kIntegerKeys;
    if (!slot.nodes_readable) return IndexStatus::kReadFailed;

    // The search bytes: k, then the text; an entry compares by as many of
    // its first bytes.
    std::array<std::uint8_t, kMaxKeyPartLength> search{};
    search[0] = key_number;
    std::memcpy(search.data() + 1, text.data(), text.size());
    std::size_t length = 1 + text.size();
    auto compare = [&](std::span<const std::uint8_t> entry) {
      return std::memcmp(entry.data(), search.data(), length);
    };

    CurrentEntry found;
    found.key_number = key_number;
    std::array<const KeyNode*, kMaxLevels + 1> nodes{};
    int match_level = 0;
    int match_index = 0;
    int level = 1;
    int stop = 0;  // j of "stop at j" in the leaf at `level`
    std::uint16_t number = slot.header.rootNode;
    for (;;) {
      if (level > kMaxLevels) return IndexStatus::kTooDeep;
      if (IndexStatus status = Node(file, slot, level, number, &nodes[level]);
          status != IndexStatus::kOk) {
        return status;
      }
      const KeyNode& node = *nodes[level];
      int i = 1;
      int order = -1;
      for (; i <= node.entry_count(); ++i) {
        order = compare(node.Entry(i));
        if (order >= 0) break;
      }
      found.path[level].node = number;
      if (i <= node.entry_count() && order == 0) {
        // A match; an earlier one can only lie in the subtree left of it.
        match_level = level;
        match_index = i;
      }
      int j = i - 1;
      std::uint16_t child = node.Child(j);
      if (child == 0) {
        stop = j;
        break;
      }
      found.path[level].index = j;
      number = child;
      ++level;
    }

    IndexStatus status;
    if (match_level > 0) {
      found.depth = match_level;
      found.path[match_level].index = match_index;
      status = IndexStatus::kOk;
    } else {
      status = Land(nodes, level, stop, key_number, &found);
    }
    slot.current = found;
    SetResult(nodes[found.depth]->RecordNumber(found.path[found.depth].index));
    return slot.header.holds_no_records() ? IndexStatus::kNoRecords : status;
  }

  // No entry matched and the search stopped at j in the leaf at `leaf`:
  // picks B (the entry just below the text) or A (just above) by the cases
  // of the get command and puts it into *found.
  static IndexStatus Land(const std::array<const KeyNode*, kMaxLevels + 1>& nodes, int leaf,
                          int stop, std::uint8_t key_number, CurrentEntry* found) {
    struct Place {
      int level = 0;  // 0: none
      int index = 0;
    };
    Place below;
    Place above;
    if (stop >= 1) {
      below = {leaf, stop};
    } else {
      for (int v = leaf - 1; v >= 1; --v) {
        if (found->path[v].index != 0) {
          below = {v, found->path[v].index};
          break;
        }
      }
    }
    if (stop < nodes[leaf]->entry_count()) {
      above = {leaf, stop + 1};
    } else {
      for (int v = leaf - 1; v >= 1; --v) {
        if (found->path[v].index < nodes[v]->entry_count()) {
          above = {v, found->path[v].index + 1};
          break;
        }
      }
    }
    auto key_of = [&](Place p) { return nodes[p.level]->KeyNumber(p.index); };
    Place answer;
    IndexStatus status;
    if (above.level != 0 && key_of(above) == key_number) {
      if (below.level != 0 && key_of(below) == key_number) {
        answer = below;
        status = IndexStatus::kBetween;
      } else {
        answer = above;
        status = IndexStatus::kBeforeFirst;
      }
    } else {
      // A key number without entries and nothing below it: the entry above,
      // which in a tree holding only the end marker is the end marker.
      answer = below.level != 0 ? below : above;
      status = IndexStatus::kAfterLast;
    }
    found->depth = answer.level;
    found->path[answer.level].index = answer.index;
    return status;
  }

  using PathNodes = std::array<const KeyNode*, kMaxLevels + 1>;

  // "N" (forward) and "P": moves the slot's current entry to its neighbour
  // of the same key number, or leaves it.
  IndexStatus Step(int file, KeySlot& slot, bool forward) {
    if (!slot.open) return IndexStatus::kNotOpen;
    PathNodes nodes{};
    if (IndexStatus status = LoadPath(file, slot, &nodes); status != IndexStatus::kOk) {
      return status;
    }
    CurrentEntry next = slot.current;
    bool found = false;
    if (IndexStatus status = FindNeighbour(file, slot, forward, &nodes, &next, &found);
        status != IndexStatus::kOk) {
      return status;
    }
    const CurrentEntry* answer = &slot.current;
    IndexStatus status = forward ? IndexStatus::kAfterLast : IndexStatus::kBeforeFirst;
    if (found && EntryAt(nodes, next).key == slot.current.key_number) {
      answer = &next;
      status = IndexStatus::kOk;
    }
    SetResult(EntryAt(nodes, *answer).record);
    if (answer == &next) slot.current = next;
    return slot.header.holds_no_records() ? IndexStatus::kNoRecords : status;
  }

  // Takes the nodes of the slot's current path into the level buffers and
  // makes sure the path still leads where it says: from the root, each step
  // down through a child that exists to the next step's node, ending at an
  // entry. Before the first get the path is empty and fails here.
  IndexStatus LoadPath(int file, const KeySlot& slot, PathNodes* nodes) {
    const CurrentEntry& current = slot.current;
    int depth = current.depth;
    if (depth < 1 || depth > kMaxLevels || !slot.nodes_readable) return IndexStatus::kReadFailed;
    if (current.path[1].node != slot.header.rootNode) return IndexStatus::kReadFailed;
    for (int v = 1; v <= depth; ++v) {
      const PathStep& step = current.path[v];
      if (IndexStatus status = Node(file, slot, v, step.node, &(*nodes)[v]);
          status != IndexStatus::kOk) {
        return status;
      }
      int count = (*nodes)[v]->entry_count();
      if (v < depth) {
        if (step.index < 0 || step.index > count ||
            (*nodes)[v]->Child(step.index) != current.path[v + 1].node) {
          return IndexStatus::kReadFailed;
        }
      } else if (step.index < 1 || step.index > count) {
        return IndexStatus::kReadFailed;
      }
    }
    return IndexStatus::kOk;
  }

  // The entry next to *next (the current entry, its path loaded into
  // *nodes) in the direction of the step, whatever its key number: the edge
  // entry of the subtree between them, else the neighbour in the same node,
  // else the nearest ancestor entry on that side. *found is false at either
  // end of the tree.
  IndexStatus FindNeighbour(int file, const KeySlot& slot, bool forward, PathNodes* nodes,
                            CurrentEntry* next, bool* found) {
    int depth = next->depth;
    int index = next->path[depth].index;
    const KeyNode& here = *(*nodes)[depth];
    std::uint16_t child = here.Child(forward ? index : index - 1);
    if (child != 0) {
      if (!forward) next->path[depth].index = index - 1;
      *found = true;
      return DescendToEdge(file, slot, forward, depth, child, nodes, next);
    }
    if (forward ? index < here.entry_count() : index > 1) {
      next->path[depth].index = forward ? index + 1 : index - 1;
      *found = true;
      return IndexStatus::kOk;
    }
    *found = ClimbToAncestor(*nodes, forward, next);
    return IndexStatus::kOk;
  }

  // From `child` of the node at `depth` down to a leaf along its first
  // (forward) or last children, ending at its first or last entry.
  IndexStatus DescendToEdge(int file, const KeySlot& slot, bool forward, int depth,
                            std::uint16_t child, PathNodes* nodes, CurrentEntry* next) {
    int level = depth;
    std::uint16_t number = child;
    for (;;) {
      if (++level > kMaxLevels) return IndexStatus::kTooDeep;
      if (IndexStatus status = Node(file, slot, level, number, &(*nodes)[level]);
          status != IndexStatus::kOk) {
        return status;
      }
      const KeyNode& node = *(*nodes)[level];
      int edge = forward ? 0 : node.entry_count();
      next->path[level] = {number, edge};
      if (node.is_leaf()) break;
      number = node.Child(edge);
    }
    next->depth = level;
    if (forward) next->path[level].index = 1;
    return IndexStatus::kOk;
  }

  // From the last entry of a leaf (forward) or its first, up to the nearest
  // level whose path step has an entry on that side; false when none has.
  static bool ClimbToAncestor(const PathNodes& nodes, bool forward, CurrentEntry* next) {
    for (int v = next->depth - 1; v >= 1; --v) {
      int j = next->path[v].index;
      if (forward ? j < nodes[v]->entry_count() : j != 0) {
        next->depth = v;
        if (forward) next->path[v].index = j + 1;
        return true;
      }
    }
    return false;
  }

  struct EntryFacts {
    std::uint8_t key = 0;
    std::uint32_t record = 0;
  };
  static EntryFacts EntryAt(const PathNodes& nodes, const CurrentEntry& entry) {
    const KeyNode& node = *nodes[entry.depth];
    int index = entry.path[entry.depth].index;
    return {node.KeyNumber(index), node.RecordNumber(index)};
  }

  platform::FileSystem& files_;
  std::uint16_t result_low_ = 0;
  std::uint16_t result_high_ = 0;
  std::array<KeySlot, kIndexSlotCount> slots_;
  std::array<LevelBuffer, kMaxLevels> buffers_;
};

IndexEngine::IndexEngine(platform::FileSystem& files) : impl_(std::make_unique<Impl>(files)) {}
IndexEngine::~IndexEngine() = default;

IndexAnswer IndexEngine::Execute(std::string_view text) {
  IndexCommand command;
  if (ReadIndexCommand(text, &command) != IndexStatus::kOk) return impl_->Malformed();
  return impl_->Execute(command);
}

IndexAnswer IndexEngine::Execute(const IndexCommand& command) { return impl_->Execute(command); }

std::size_t IndexEngine::UpcomingRecords(int file, bool forward,
                                         std::span<std::uint32_t> out) const {
  return impl_->UpcomingRecords(file, forward, out);
}

}  // namespace tabula::archive
