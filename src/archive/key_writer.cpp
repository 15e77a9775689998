// The tree is planned from the entry count before the first entry arrives:
// how many nodes each level gets, and then, node by node from the left, how
// many entries each gets (as many as fit, keeping at least one for every
// node still to come). With the plan known, entries stream in key order:
// an entry goes into the open leaf until it has its planned count; the
// next entry then rises to the first level above whose open node still has
// room, every full node below is written out and attached to its parent,
// and new nodes are opened under the risen entry. Memory is one node per
// level, whatever the number of entries.
#include "archive/key_writer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "archive/bytes.h"
#include "archive/key_format.h"

namespace tabula::archive {

namespace {

constexpr std::uint32_t kMaxNodeCount = 0xFFFF;  // node numbers are 16-bit
constexpr int kMaxTreeHeight = 255;              // treeHeight is one byte

int KeyPartLengthOf(const KeyFileShape& shape) {
  return shape.key_kind == 'I' ? kIntegerKeyPartLength : shape.key_length + 1;
}

bool ShapeValid(const KeyFileShape& shape) {
  if (shape.key_kind != 'A' && shape.key_kind != 'I') return false;
  if (shape.key_kind == 'A' && (shape.key_length < 1 || shape.key_length > kMaxKeyPartLength - 1)) {
    return false;
  }
  if (shape.key_count < 1 || shape.key_count > kMaxKeyCount) return false;
  int most = 2 * HalfCapacityFor(KeyPartLengthOf(shape));
  return shape.entries_per_node >= 0 && shape.entries_per_node <= most;
}

}  // namespace

int KeyFilePlan::Make(const KeyFileShape& shape, std::uint64_t entry_count, KeyFilePlan* plan) {
  *plan = KeyFilePlan{};
  if (!ShapeValid(shape)) return EINVAL;
  int most = 2 * HalfCapacityFor(KeyPartLengthOf(shape));
  // One entry a node only makes trees of 2^h - 1 entries; two is the least
  // that serves every count.
  std::uint64_t capacity =
      shape.entries_per_node == 0 ? most : std::max(shape.entries_per_node, 2);
  plan->capacity = static_cast<int>(capacity);
  std::uint64_t entries = entry_count + 1;  // with the end marker
  // Every leaf but the last is followed by one entry of a level above, so
  // n leaves take their entries plus n - 1 more; likewise at every level.
  std::uint64_t nodes = (entries + 1 + capacity) / (capacity + 1);  // ceil((e + 1) / (c + 1))
  std::uint64_t total = 0;
  std::vector<std::uint64_t> per_level;  // leaves first
  per_level.push_back(nodes);
  total += nodes;
  while (nodes > 1) {
    nodes = (nodes + capacity) / (capacity + 1);
    per_level.push_back(nodes);
    total += nodes;
    if (total > kMaxNodeCount || per_level.size() > kMaxTreeHeight) return EFBIG;
  }
  if (total > kMaxNodeCount) return EFBIG;
  plan->nodes_per_level = std::move(per_level);
  plan->entries_per_level.resize(plan->nodes_per_level.size());
  plan->entries_per_level[0] = entries - (plan->nodes_per_level[0] - 1);
  for (std::size_t l = 1; l < plan->nodes_per_level.size(); ++l) {
    plan->entries_per_level[l] = plan->nodes_per_level[l - 1] - plan->nodes_per_level[l];
  }
  plan->node_count = static_cast<std::uint32_t>(total);
  plan->tree_height = static_cast<int>(plan->nodes_per_level.size());
  return 0;
}

std::uint64_t MaxEntryCount(const KeyFileShape& shape) {
  KeyFilePlan plan;
  if (KeyFilePlan::Make(shape, 0, &plan) != 0) return 0;
  // The plan's node count grows with the entry count, so the largest count
  // it accepts is found by halving; every node holding 255 entries bounds it.
  std::uint64_t accepted = 0, refused = std::uint64_t{kMaxNodeCount} * 256;
  while (refused - accepted > 1) {
    std::uint64_t middle = accepted + (refused - accepted) / 2;
    (KeyFilePlan::Make(shape, middle, &plan) == 0 ? accepted : refused) = middle;
  }
  return accepted;
}

class KeyFileBuilder::Impl {
 public:
  Impl(const KeyFileShape& shape, std::uint64_t entry_count, platform::WritableFile* node_file)
      : shape_(shape), entry_count_(entry_count), node_file_(node_file) {
    error_ = KeyFilePlan::Make(shape, entry_count, &plan_);
    if (error_ != 0) return;
    key_part_length_ = static_cast<std::size_t>(KeyPartLengthOf(shape));
    entry_size_ = key_part_length_ + kEntryTailSize;
    levels_.resize(plan_.nodes_per_level.size());
    for (std::size_t l = 0; l < levels_.size(); ++l) {
      levels_[l].entries_left = plan_.entries_per_level[l];
      levels_[l].nodes_left = plan_.nodes_per_level[l];
      StartNode(l);
    }
  }

  int Add(std::uint8_t key_number, std::string_view key, std::uint32_t record_number) {
    if (error_ != 0) return error_;
    if (finished_ || added_ >= entry_count_ || key_number < 1 || key_number > shape_.key_count ||
        record_number == 0 || key.size() > static_cast<std::size_t>(key_part_length_ - 1) ||
        (shape_.key_kind == 'I' && key.size() != 2)) {
      return EINVAL;
    }
    // Room for the longest entry; only this file's entry size is cleared
    // (clearing the whole array for every entry was most of this function's time).
    std::array<std::uint8_t, kMaxKeyPartLength + kEntryTailSize> entry;
    std::memset(entry.data(), 0, entry_size_);
    entry[0] = key_number;
    std::memcpy(entry.data() + 1, key.data(), key.size());
    WriteBe32(entry, key_part_length_, record_number);
    // Strictly ascending: the first keyPartLength + 4 bytes decide.
    std::size_t compared = key_part_length_ + 4;
    if (added_ > 0 && std::memcmp(previous_.data(), entry.data(), compared) >= 0) return EINVAL;
    std::memcpy(previous_.data(), entry.data(), compared);
    ++added_;
    return Place(std::span<const std::uint8_t>(entry.data(), entry_size_));
  }

  int Finish(platform::WritableFile* map_file, std::uint32_t last_record_number,
             std::span<const std::uint32_t> free_records) {
    if (error_ != 0) return error_;
    if (finished_ || added_ != entry_count_ || free_records.size() > last_record_number) {
      return EINVAL;
    }
    for (std::uint32_t record : free_records) {
      if (record < 1 || record > last_record_number) return EINVAL;
    }
    finished_ = true;
    std::array<std::uint8_t, kMaxKeyPartLength + kEntryTailSize> marker{};
    marker[0] = static_cast<std::uint8_t>(shape_.key_count + 1);
    if (int e = Place(std::span<const std::uint8_t>(marker.data(), entry_size_))) return e;
    std::uint16_t root = 0;
    for (std::size_t l = 0; l < levels_.size(); ++l) {
      Level& level = levels_[l];
      if (level.count != level.planned || level.nodes_left != 0 || level.entries_left != 0) {
        assert(false && "the plan and the entries disagree");
        return error_ = EINVAL;
      }
      if (int e = WriteNode(l, &root)) return e;
      if (l + 1 < levels_.size()) Attach(l + 1, root);
    }
    if (int e = node_file_->Flush()) return error_ = e;

    KeyHeader header;
    header.keyPartLength = static_cast<std::uint8_t>(key_part_length_);
    header.lastRecordNumber = last_record_number;
    header.freeRecordCount = static_cast<std::uint32_t>(free_records.size());
    header.rootNode = root;
    header.halfCapacity = static_cast<std::uint8_t>(HalfCapacityFor(header.keyPartLength));
    header.keyCount = static_cast<std::uint8_t>(shape_.key_count);
    header.treeHeight = static_cast<std::uint8_t>(plan_.tree_height);
    header.keyKind = static_cast<std::uint8_t>(shape_.key_kind);
    header.nodeCount = static_cast<std::uint16_t>(plan_.node_count);
    header.freeNodeHead = 0;
    std::array<std::uint8_t, kKeyHeaderSize> header_bytes = EncodeKeyHeader(header);
    std::string map(reinterpret_cast<const char*>(header_bytes.data()), header_bytes.size());
    for (std::uint32_t record : free_records) AppendLe32(&map, record);
    if (int e = map_file->Append(map)) return error_ = e;
    if (int e = map_file->Flush()) return error_ = e;
    return 0;
  }

  int error() const { return error_; }
  const KeyFilePlan& plan() const { return plan_; }

 private:
  struct Level {
    std::array<std::uint8_t, kNodeSize> node{};
    int count = 0;
    int planned = 0;
    std::uint64_t entries_left = 0;  // of this level, not yet given to a node
    std::uint64_t nodes_left = 0;    // of this level, not yet opened
  };

  // Opens the next node of level l: as many entries as fit, leaving one for
  // each node still to come.
  void StartNode(std::size_t l) {
    Level& level = levels_[l];
    assert(level.nodes_left > 0);
    level.node.fill(0);
    level.count = 0;
    std::uint64_t spare = level.entries_left - (level.nodes_left - 1);
    level.planned = static_cast<int>(std::min<std::uint64_t>(plan_.capacity, spare));
    level.entries_left -= level.planned;
    --level.nodes_left;
  }

  int Place(std::span<const std::uint8_t> entry) {
    std::size_t l = 0;
    while (levels_[l].count == levels_[l].planned) {
      if (l + 1 >= levels_.size()) {
        assert(false && "more entries than planned");
        return error_ = EINVAL;
      }
      std::uint16_t number;
      if (int e = WriteNode(l, &number)) return e;
      Attach(l + 1, number);
      ++l;
    }
    Level& level = levels_[l];
    std::memcpy(level.node.data() + kNodePrefixSize + level.count * entry_size_, entry.data(),
                entry_size_);
    ++level.count;
    while (l > 0) StartNode(--l);
    return 0;
  }

  // The child goes after the last entry of level l's open node.
  void Attach(std::size_t l, std::uint16_t child) {
    Level& level = levels_[l];
    std::size_t at = level.count == 0
                         ? 3
                         : kNodePrefixSize + level.count * entry_size_ - 2;  // rightChild
    WriteLe16(level.node, at, child);
  }

  int WriteNode(std::size_t l, std::uint16_t* number) {
    Level& level = levels_[l];
    *number = static_cast<std::uint16_t>(++written_);
    WriteU8(level.node, 0, static_cast<std::uint8_t>(level.count));
    WriteLe16(level.node, 1, *number);
    if (int e = node_file_->Append(std::string_view(
            reinterpret_cast<const char*>(level.node.data()), level.node.size()))) {
      return error_ = e;
    }
    return 0;
  }

  KeyFileShape shape_;
  std::uint64_t entry_count_;
  platform::WritableFile* node_file_;
  KeyFilePlan plan_;
  int error_ = 0;
  std::size_t key_part_length_ = 0;
  std::size_t entry_size_ = 0;
  std::vector<Level> levels_;  // leaves first
  std::array<std::uint8_t, kMaxKeyPartLength + 4> previous_{};
  std::uint64_t added_ = 0;
  std::uint32_t written_ = 0;
  bool finished_ = false;
};

KeyFileBuilder::KeyFileBuilder(const KeyFileShape& shape, std::uint64_t entry_count,
                               platform::WritableFile* node_file)
    : impl_(std::make_unique<Impl>(shape, entry_count, node_file)) {}

KeyFileBuilder::~KeyFileBuilder() = default;

int KeyFileBuilder::Add(std::uint8_t key_number, std::string_view key,
                        std::uint32_t record_number) {
  return impl_->Add(key_number, key, record_number);
}

int KeyFileBuilder::Finish(platform::WritableFile* map_file, std::uint32_t last_record_number,
                           std::span<const std::uint32_t> free_records) {
  return impl_->Finish(map_file, last_record_number, free_records);
}

int KeyFileBuilder::error() const { return impl_->error(); }
int KeyFileBuilder::tree_height() const { return impl_->plan().tree_height; }
std::uint32_t KeyFileBuilder::node_count() const { return impl_->plan().node_count; }

namespace {

// Key order of entries given as texts: key number, key bytes as if padded
// with zero bytes, record number.
bool EntryBefore(const KeyFileEntry& a, const KeyFileEntry& b) {
  if (a.key_number != b.key_number) return a.key_number < b.key_number;
  std::size_t n = std::max(a.key.size(), b.key.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.key.size() ? static_cast<unsigned char>(a.key[i]) : 0;
    unsigned char y = i < b.key.size() ? static_cast<unsigned char>(b.key[i]) : 0;
    if (x != y) return x < y;
  }
  return a.record_number < b.record_number;
}

}  // namespace

int WriteKeyFiles(platform::FileSystem& files, const std::string& node_path,
                  const KeyFileShape& shape, std::vector<KeyFileEntry> entries,
                  std::uint32_t last_record_number, std::span<const std::uint32_t> free_records) {
  std::sort(entries.begin(), entries.end(), EntryBefore);
  std::unique_ptr<platform::WritableFile> node_file;
  std::unique_ptr<platform::WritableFile> map_file;
  if (int e = files.Create(node_path, &node_file)) return e;
  if (int e = files.Create(MapFileName(node_path), &map_file)) return e;
  KeyFileBuilder builder(shape, entries.size(), node_file.get());
  int error = builder.error();
  for (const KeyFileEntry& entry : entries) {
    if (error != 0) break;
    error = builder.Add(entry.key_number, entry.key, entry.record_number);
  }
  if (error == 0) error = builder.Finish(map_file.get(), last_record_number, free_records);
  int node_close = node_file->Close();
  int map_close = map_file->Close();
  if (error == 0) error = node_close != 0 ? node_close : map_close;
  return error;
}

}  // namespace tabula::archive
