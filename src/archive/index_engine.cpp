// The key-index engine: the command reader, the twenty key slots with their
// current entries, the seven level buffers shared by all slots, and the find
// and step operations over the stored tree.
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
#include "archive/key_writer.h"

namespace tabula::archive {

namespace {

constexpr int kSlotCount = 20;
constexpr std::size_t kMaxCommandLength = 255;
constexpr char kDefaultSeparator = '\\';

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

// The fields of one IndexCommand, read left to right.
class CommandReader {
 public:
  CommandReader(std::string_view rest, char separator) : rest_(rest), separator_(separator) {}

  bool Separator() {
    if (rest_.empty() || rest_.front() != separator_) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // A number field up to the next separator or the end: blanks, then one to
  // max_digits decimal digits of value lo..hi.
  bool Number(std::size_t max_digits, int lo, int hi, int* value) {
    std::size_t end = rest_.find(separator_);
    std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(field.size());
    return ParseNumber(field, max_digits, lo, hi, value);
  }

  // Every character up to the next separator or the end.
  std::string_view Text() {
    std::string_view text = rest_.substr(0, rest_.find(separator_));
    rest_.remove_prefix(text.size());
    return text;
  }

  bool AtEnd() const { return rest_.empty(); }
  std::string_view rest() const { return rest_; }

  static bool ParseNumber(std::string_view field, std::size_t max_digits, int lo, int hi,
                          int* value) {
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    if (field.empty() || field.size() > max_digits) return false;
    int n = 0;
    for (char c : field) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    if (n < lo || n > hi) return false;
    *value = n;
    return true;
  }

 private:
  std::string_view rest_;
  char separator_;
};

}  // namespace

class IndexEngine::Impl {
 public:
  explicit Impl(platform::FileSystem& files) : files_(files) {}

  IndexAnswer Execute(std::string_view command) {
    IndexStatus status = Run(command);
    return {status, result_low_};
  }

 private:
  IndexStatus Run(std::string_view command) {
    char separator = kDefaultSeparator;
    if (!command.empty() && static_cast<unsigned char>(command.front()) < '0') {
      separator = command.front();
      command.remove_prefix(1);
    }
    if (command.empty()) return IndexStatus::kMalformed;
    char letter = command.front();
    if (letter == 'X') {
      result_low_ = result_high_;
      return IndexStatus::kOk;
    }
    if (command.size() > kMaxCommandLength) return IndexStatus::kMalformed;
    CommandReader reader(command.substr(1), separator);
    switch (letter) {
      case 'O':
        return Open(reader.rest(), separator);
      case 'K':
      case 'T':
      case 'N':
      case 'P': {
        int file;
        if (!reader.Separator() || !reader.Number(3, 1, kSlotCount, &file) || !reader.AtEnd()) {
          return IndexStatus::kMalformed;
        }
        KeySlot& slot = slots_[file - 1];
        if (letter == 'K') return Close(slot);
        if (letter == 'T') return Count(slot);
        return Step(file, slot, letter == 'N');
      }
      case 'G': {
        int key_number;
        int file;
        if (!reader.Separator() || !reader.Number(4, 0, 255, &key_number) || !reader.Separator() ||
            !reader.Number(3, 1, kSlotCount, &file) || !reader.Separator()) {
          return IndexStatus::kMalformed;
        }
        std::string_view text = reader.Text();
        if (text.empty() && reader.AtEnd()) return IndexStatus::kMalformed;
        return Get(file, slots_[file - 1], static_cast<std::uint8_t>(key_number), text);
      }
      default:
        return IndexStatus::kMalformed;
    }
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

  // "O\" + node file name + "\" + file number. The number is read from the
  // end: the one or two characters after the last separator.
  IndexStatus Open(std::string_view rest, char separator) {
    if (rest.empty() || rest.front() != separator) return IndexStatus::kMalformed;
    rest.remove_prefix(1);
    std::size_t last = rest.rfind(separator);
    if (last == std::string_view::npos) return IndexStatus::kMalformed;
    int file;
    if (!CommandReader::ParseNumber(rest.substr(last + 1), 2, 1, kSlotCount, &file)) {
      return IndexStatus::kMalformed;
    }
    std::string node_name(rest.substr(0, rest.find(separator)));
    if (node_name.empty()) return IndexStatus::kMalformed;

    KeySlot& slot = slots_[file - 1];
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

  IndexStatus Get(int file, KeySlot& slot, std::uint8_t key_number, std::string_view text) {
    if (!slot.open) return IndexStatus::kNotOpen;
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

  // "N" (forward) and "P": moves the slot's current entry to its neighbour
  // of the same key number, or leaves it.
  IndexStatus Step(int file, KeySlot& slot, bool forward) {
    if (!slot.open) return IndexStatus::kNotOpen;
    const CurrentEntry& current = slot.current;
    int depth = current.depth;
    // Before the first get the path is empty and names node 0.
    if (depth < 1 || depth > kMaxLevels || !slot.nodes_readable) return IndexStatus::kReadFailed;

    // Take the path's nodes into the buffers and make sure it still leads
    // where it says.
    std::array<const KeyNode*, kMaxLevels + 1> nodes{};
    if (current.path[1].node != slot.header.rootNode) return IndexStatus::kReadFailed;
    for (int v = 1; v <= depth; ++v) {
      const PathStep& step = current.path[v];
      if (IndexStatus status = Node(file, slot, v, step.node, &nodes[v]);
          status != IndexStatus::kOk) {
        return status;
      }
      int count = nodes[v]->entry_count();
      if (v < depth) {
        if (step.index < 0 || step.index > count ||
            nodes[v]->Child(step.index) != current.path[v + 1].node) {
          return IndexStatus::kReadFailed;
        }
      } else if (step.index < 1 || step.index > count) {
        return IndexStatus::kReadFailed;
      }
    }

    CurrentEntry next = current;
    int index = current.path[depth].index;
    const KeyNode& here = *nodes[depth];
    // The subtree between the current entry and its neighbour.
    std::uint16_t child = here.Child(forward ? index : index - 1);
    bool found = false;
    if (child != 0) {
      if (!forward) next.path[depth].index = index - 1;
      int level = depth;
      std::uint16_t number = child;
      for (;;) {
        if (++level > kMaxLevels) return IndexStatus::kTooDeep;
        if (IndexStatus status = Node(file, slot, level, number, &nodes[level]);
            status != IndexStatus::kOk) {
          return status;
        }
        const KeyNode& node = *nodes[level];
        int edge = forward ? 0 : node.entry_count();
        next.path[level] = {number, edge};
        if (node.is_leaf()) break;
        number = node.Child(edge);
      }
      next.depth = level;
      if (forward) next.path[level].index = 1;
      found = true;
    } else if (forward ? index < here.entry_count() : index > 1) {
      next.path[depth].index = forward ? index + 1 : index - 1;
      found = true;
    } else {
      for (int v = depth - 1; v >= 1; --v) {
        int j = next.path[v].index;
        if (forward ? j < nodes[v]->entry_count() : j != 0) {
          next.depth = v;
          if (forward) next.path[v].index = j + 1;
          found = true;
          break;
        }
      }
    }

    const CurrentEntry* answer = &current;
    IndexStatus status = forward ? IndexStatus::kAfterLast : IndexStatus::kBeforeFirst;
    if (found &&
        nodes[next.depth]->KeyNumber(next.path[next.depth].index) == current.key_number) {
      answer = &next;
      status = IndexStatus::kOk;
    }
    SetResult(nodes[answer->depth]->RecordNumber(answer->path[answer->depth].index));
    if (answer == &next) slot.current = next;
    return slot.header.holds_no_records() ? IndexStatus::kNoRecords : status;
  }

  platform::FileSystem& files_;
  std::uint16_t result_low_ = 0;
  std::uint16_t result_high_ = 0;
  std::array<KeySlot, kSlotCount> slots_;
  std::array<LevelBuffer, kMaxLevels> buffers_;
};

IndexEngine::IndexEngine(platform::FileSystem& files) : impl_(std::make_unique<Impl>(files)) {}
IndexEngine::~IndexEngine() = default;

IndexAnswer IndexEngine::Execute(std::string_view command) { return impl_->Execute(command); }

}  // namespace tabula::archive
