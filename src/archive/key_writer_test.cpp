// The key file writer and the checker: the bytes of a fresh pair and of an
// entry, trees of many shapes passing every invariant, refused input, and
// the checker finding each kind of damage.
#include "archive/key_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "archive/key_checker.h"
#include "archive/key_format.h"
#include "testing/key_test_support.h"
#include "testing/memory_file_system.h"

namespace tabula::archive {
namespace {

using testing::HeaderOf;
using testing::NodeBytes;
using testing::PutHeader;
using testing::PutNodeBytes;
using testing::RandomEntries;
using testing::WritePair;

// Each int becomes one char, keeping its low 8 bits, so tests can spell exact file bytes.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(KeyWriterTest, FreshPairIsAHeaderAndOneEndMarker) {
  testing::MemoryFileSystem fs;
  KeyFileShape shape;
  shape.key_length = 12;
  shape.key_count = 2;
  // No entries and last record 0: the pair holds only what an empty tree needs.
  WritePair(fs, "T.KEY", shape, {}, 0);

  std::string map = fs.Contents("T.MAP");
  // A map file of exactly 128 bytes is the header alone, with no free record stack after it.
  ASSERT_EQ(map.size(), 128u);
  std::string expected_map(128, '\0');
  expected_map.replace(0, 20, Bytes({13, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 26, 2, 1, 'A', 0, 1, 0, 0, 0}));
  EXPECT_EQ(map, expected_map);

  std::string node = fs.Contents("T.KEY");
  // Even with no entries the tree has one root leaf, which holds the end marker.
  ASSERT_EQ(node.size(), 1024u);
  std::string expected_node(1024, '\0');
  expected_node.replace(0, 6, Bytes({1, 1, 0, 0, 0, 3}));  // one entry, node 1, leaf, key number 3
  EXPECT_EQ(node, expected_node);
  EXPECT_TRUE(CheckKeyFiles(fs, "T.KEY").ok);
}

TEST(KeyWriterTest, EntryBytes) {
  testing::MemoryFileSystem fs;
  KeyFileShape shape;
  shape.key_length = 12;
  shape.key_count = 1;
  const std::uint32_t free_records[] = {7};
  // One record with one key, record 7 free and 53 the last record number.
  ASSERT_EQ(WriteKeyFiles(fs, "T.KEY", shape, {{1, "Rossi", 53}}, 53, free_records), 0);
  std::string node = fs.Contents("T.KEY");
  // Key number, "Rossi" and seven zero bytes, record 53 big-endian, no child.
  std::string entry = Bytes({1, 'R', 'o', 's', 's', 'i', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 53, 0, 0});
  // Each entry here is 19 bytes: 1 key-number byte, 12 key bytes, 4 record bytes and 2 child
  // bytes. It starts at byte 5, after the node's 5-byte prefix.
  EXPECT_EQ(node.substr(5, 19), entry);
  // The count byte is 2 because the end marker counts as an entry beside "Rossi".
  EXPECT_EQ(node.substr(0, 5), Bytes({2, 1, 0, 0, 0}));
  std::string map = fs.Contents("T.MAP");
  EXPECT_EQ(map.substr(1, 8), Bytes({53, 0, 0, 0, 1, 0, 0, 0}));
  // The free record stack starts right after the 128-byte header, one 4-byte value per free
  // record.
  EXPECT_EQ(map.substr(128), Bytes({7, 0, 0, 0}));
}

TEST(KeyWriterTest, IntegerKind) {
  testing::MemoryFileSystem fs;
  KeyFileShape shape;
  shape.key_kind = 'I';
  shape.key_count = 1;
  // Integer keys are 2 big-endian bytes, so {0,9} sorts before {1,2}.
  WritePair(fs, "I.KEY", shape, {{1, Bytes({1, 2}), 1}, {1, Bytes({0, 9}), 2}}, 2);
  KeyHeader header = HeaderOf(fs, "I.KEY");
  // Key number byte plus the 2 key bytes.
  EXPECT_EQ(header.keyPartLength, 3);
  EXPECT_EQ(header.halfCapacity, 56);
  EXPECT_EQ(header.keyKind, 'I');
  // After sorting, the first entry is key {0,9} with record 2.
  EXPECT_EQ(fs.Contents("I.KEY").substr(5, 9), Bytes({1, 0, 9, 0, 0, 0, 2, 0, 0}));
  EXPECT_TRUE(CheckKeyFiles(fs, "I.KEY").ok);
}

struct ShapeCase {
  int key_length;
  int entries_per_node;
  std::uint32_t records;
  int key_count;
  // Levels the checker must report.
  int height;  // expected levels
};

// Every shape passes the checker, and the default fills nodes: all but the
// last two nodes of each level hold 2m entries.
TEST(KeyWriterTest, ShapesHoldEveryInvariant) {
  // With key length 12, 25 records of 2 keys give 51 entries with the marker and fit one root; 26
  // records give 53 and need a second level.
  const ShapeCase cases[] = {
      {12, 0, 0, 2, 1},       {12, 0, 25, 2, 1},   // 51 entries fit the root
      {12, 0, 26, 2, 2},      {12, 0, 1000, 2, 2},  {12, 0, 1500, 2, 3},
      {120, 0, 4, 1, 1},      {120, 0, 9, 1, 2},    {120, 0, 500, 2, 4},
      {120, 2, 364, 2, 7},    {12, 3, 50, 1, 3},    {5, 1, 40, 2, 5},
      {1, 0, 300, 2, 2},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key length " << c.key_length << ", at most "
                                    << c.entries_per_node << " a node, " << c.records
                                    << " records");
    testing::MemoryFileSystem fs;
    KeyFileShape shape;
    shape.key_length = c.key_length;
    shape.key_count = c.key_count;
    shape.entries_per_node = c.entries_per_node;
    WritePair(fs, "S.KEY", shape, RandomEntries(c.records, c.key_length, c.key_count, c.records),
              c.records);
    KeyFileCheck check = CheckKeyFiles(fs, "S.KEY");
    ASSERT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(check.tree_height, c.height);
    // The checker's entry count leaves out the end marker: records times keys per record.
    EXPECT_EQ(check.entry_count, std::uint64_t{c.records} * c.key_count);

    if (c.entries_per_node == 0) {
      KeyHeader header = HeaderOf(fs, "S.KEY");
      int full = 2 * header.halfCapacity;
      int short_nodes = 0;
      // Nodes are numbered from 1 to nodeCount; byte 0 of each node is its entry count.
      for (std::uint32_t n = 1; n <= header.nodeCount; ++n) {
        if (static_cast<unsigned char>(NodeBytes(fs, "S.KEY", n)[0]) != full) ++short_nodes;
      }
      // At most two nodes per level may hold fewer than 2m entries.
      EXPECT_LE(short_nodes, 2 * header.treeHeight);
    }
  }
}

// Every entry count up to a few levels' worth, for small node capacities:
// the planned right edge never leaves a node empty or a level unfinished.
TEST(KeyWriterTest, EveryEntryCountMakesAValidTree) {
  for (int capacity : {2, 3, 5}) {
    for (std::uint32_t records = 0; records <= 150; ++records) {
      SCOPED_TRACE(::testing::Message() << capacity << " a node, " << records << " records");
      testing::MemoryFileSystem fs;
      KeyFileShape shape;
      shape.key_length = 4;
      shape.key_count = 1;
      shape.entries_per_node = capacity;
      WritePair(fs, "E.KEY", shape, RandomEntries(records, 4, 1, records), records);
      KeyFileCheck check = CheckKeyFiles(fs, "E.KEY");
      ASSERT_TRUE(check.ok) << check.problem;
      KeyFilePlan plan;
      // The plan made in advance must predict the node count and height the builder actually
      // wrote.
      ASSERT_EQ(KeyFilePlan::Make(shape, records, &plan), 0);
      EXPECT_EQ(check.node_count, plan.node_count);
      EXPECT_EQ(check.tree_height, plan.tree_height);
    }
  }
}

// Finished nodes leave the builder as they fill: before Finish, all but one
// node per level have been handed to the node file.
TEST(KeyWriterTest, StreamsFinishedNodes) {
  // Counts the bytes handed to it and keeps none, so the test measures streaming without storing
  // the output.
  struct CountingFile : platform::WritableFile {
    std::uint64_t bytes = 0;
    int Append(std::string_view b) override {
      bytes += b.size();
      return 0;
    }
    int Flush() override { return 0; }
    int Sync() override { return 0; }
    int Close() override { return 0; }
  } node_file, map_file;
  KeyFileShape shape;
  shape.key_length = 8;
  shape.key_count = 1;
  const std::uint32_t records = 20000;
  KeyFileBuilder builder(shape, records, &node_file);
  char key[16];
  for (std::uint32_t r = 1; r <= records; ++r) {
    // Eight zero-padded digits make string order match numeric order, so keys arrive strictly
    // ascending.
    std::snprintf(key, sizeof key, "%08u", r);
    ASSERT_EQ(builder.Add(1, key, r), 0);
  }
  // At most one node per level may still be held in memory, so at least node_count minus
  // tree_height nodes are already written.
  EXPECT_GE(node_file.bytes, (builder.node_count() - builder.tree_height()) * kNodeSize);
  ASSERT_EQ(builder.Finish(&map_file, records), 0);
  // After Finish every node has been written exactly once.
  EXPECT_EQ(node_file.bytes, builder.node_count() * kNodeSize);
  // With no free records, the map file is the header alone.
  EXPECT_EQ(map_file.bytes, kKeyHeaderSize);
}

TEST(KeyWriterTest, PlanRefusesTreesBeyond16BitNodeNumbers) {
  KeyFileShape shape;
  shape.key_length = 32;
  KeyFilePlan plan;
  // A million entries of 32-byte keys still fit in 16-bit node numbers.
  ASSERT_EQ(KeyFilePlan::Make(shape, 1'000'000, &plan), 0);
  EXPECT_LE(plan.tree_height, 7);
  EXPECT_LE(plan.node_count, 65535u);
  // Four million entries need more than 65535 nodes.
  EXPECT_EQ(KeyFilePlan::Make(shape, 4'000'000, &plan), EFBIG);

  testing::MemoryFileSystem fs;
  std::unique_ptr<platform::WritableFile> node_file;
  ASSERT_EQ(fs.Create("B.KEY", &node_file), 0);
  // The constructor does not fail; it keeps the plan's error, and Add returns it.
  KeyFileBuilder builder(shape, 4'000'000, node_file.get());
  EXPECT_EQ(builder.error(), EFBIG);
  EXPECT_EQ(builder.Add(1, "A", 1), EFBIG);
}

struct RefusedAdd {
  const char* what;
  std::uint8_t key_number;
  std::string key;
  std::uint32_t record_number;
};

TEST(KeyWriterTest, RefusesEntriesOutOfOrderOrRange) {
  KeyFileShape shape;
  shape.key_length = 4;
  shape.key_count = 2;
  // Each case is tried right after the entry (1, "Mm", 5), so "lower" means lower than that entry.
  const RefusedAdd cases[] = {
      {"same entry again", 1, "Mm", 5},
      {"lower key", 1, "Ma", 9},
      {"same key, lower record", 1, "Mm", 4},
      {"lower key number", 0, "Zz", 9},
      {"key number above keyCount", 3, "A", 9},
      {"key longer than the key length", 2, "AAAAA", 9},
      {"record number 0", 2, "A", 0},
  };
  for (const RefusedAdd& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MemoryFileSystem fs;
    std::unique_ptr<platform::WritableFile> node_file;
    ASSERT_EQ(fs.Create("R.KEY", &node_file), 0);
    // Three entries are announced, so no case is refused only because too many entries came.
    KeyFileBuilder builder(shape, 3, node_file.get());
    ASSERT_EQ(builder.Add(1, "Mm", 5), 0);
    EXPECT_EQ(builder.Add(c.key_number, c.key, c.record_number), EINVAL);
  }
}

TEST(KeyWriterTest, RefusesAWrongEntryCountAndBadShapes) {
  testing::MemoryFileSystem fs;
  std::unique_ptr<platform::WritableFile> node_file;
  std::unique_ptr<platform::WritableFile> map_file;
  ASSERT_EQ(fs.Create("R.KEY", &node_file), 0);
  ASSERT_EQ(fs.Create("R.MAP", &map_file), 0);
  KeyFileShape shape;
  {
    KeyFileBuilder builder(shape, 1, node_file.get());
    ASSERT_EQ(builder.Add(1, "A", 1), 0);
    // Only one entry was announced, so the second is one too many.
    EXPECT_EQ(builder.Add(1, "B", 2), EINVAL) << "more entries than announced";
  }
  {
    KeyFileBuilder builder(shape, 2, node_file.get());
    ASSERT_EQ(builder.Add(1, "A", 1), 0);
    // Two entries were announced but only one came.
    EXPECT_EQ(builder.Finish(map_file.get(), 1), EINVAL) << "fewer entries than announced";
  }
  KeyFileShape bad[4] = {shape, shape, shape, shape};
  bad[0].key_length = 121;
  bad[1].key_count = 255;
  bad[2].key_kind = 'X';
  // 33 is the key part length of the default 32-byte key, so this asks for one more entry than a
  // full node holds.
  bad[3].entries_per_node = 2 * HalfCapacityFor(33) + 1;
  for (const KeyFileShape& s : bad) {
    KeyFileBuilder builder(s, 0, node_file.get());
    EXPECT_EQ(builder.error(), EINVAL);
  }
}

TEST(KeyWriterTest, WriteFailuresComeBack) {
  testing::MemoryFileSystem fs;
  // Writes to the node file fail with ENOSPC.
  fs.FailWrites("F.KEY", ENOSPC, 2);
  KeyFileShape shape;
  shape.key_length = 12;
  shape.entries_per_node = 2;
  EXPECT_EQ(WriteKeyFiles(fs, "F.KEY", shape, RandomEntries(50, 12, 2, 1), 50), ENOSPC);
  fs.ClearFaults();
  // Now only map file writes fail, and that error must come back too.
  fs.FailWrites("F.MAP", EIO);
  EXPECT_EQ(WriteKeyFiles(fs, "F.KEY", shape, RandomEntries(50, 12, 2, 1), 50), EIO);
}

TEST(KeyWriterTest, MapFileName) {
  // A .KEY suffix is replaced, any other name gets .MAP appended, and a dot in a directory name is
  // not taken as an extension.
  EXPECT_EQ(MapFileName("TABULA.KEY"), "TABULA.MAP");
  EXPECT_EQ(MapFileName("dir/A.B.KEY"), "dir/A.B.MAP");
  EXPECT_EQ(MapFileName("dir.x/TABULA"), "dir.x/TABULA.MAP");
  EXPECT_EQ(MapFileName("TABULA."), "TABULA.MAP");
}

// A valid three-level pair, damaged one way at a time.
class KeyCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // At most 3 entries a node forces a three-level tree from 20 records with 2 keys each.
    shape_.key_length = 6;
    shape_.key_count = 2;
    shape_.entries_per_node = 3;
    // Last record 22 with 21 and 22 free, so all 22 record numbers are either carried or free.
    WritePair(fs_, "C.KEY", shape_, RandomEntries(20, 6, 2, 5), 22, {21, 22});
    KeyFileCheck check = CheckKeyFiles(fs_, "C.KEY");
    ASSERT_TRUE(check.ok) << check.problem;
    ASSERT_EQ(check.tree_height, 3);
    // Kept so each damage can be placed relative to the valid header.
    header_ = HeaderOf(fs_, "C.KEY");
  }

  void ExpectProblem(const std::string& words) {
    KeyFileCheck check = CheckKeyFiles(fs_, "C.KEY");
    EXPECT_FALSE(check.ok);
    // Matches by substring, so the expected words need only be part of the checker's sentence.
    EXPECT_NE(check.problem.find(words), std::string::npos) << check.problem;
  }

  // Node n with byte `at` set to `value`.
  void Poke(std::uint32_t n, std::size_t at, int value) {
    std::string node = NodeBytes(fs_, "C.KEY", n);
    node[at] = static_cast<char>(value);
    PutNodeBytes(fs_, "C.KEY", n, node);
  }

  // Entry i counts from 1 and follows the 5-byte node prefix.
  std::size_t EntryAt(int i) const { return 5 + (i - 1) * header_.entry_size(); }

  KeyFileShape shape_;
  testing::MemoryFileSystem fs_;
  KeyHeader header_;
};

TEST_F(KeyCheckerTest, EntriesOutOfOrderInALeaf) {
  std::string node = NodeBytes(fs_, "C.KEY", 1);
  std::size_t size = header_.entry_size();
  std::string first = node.substr(EntryAt(1), size);
  // Swapping the first two entries of node 1 breaks ascending order inside the leaf.
  node.replace(EntryAt(1), size, node.substr(EntryAt(2), size));
  node.replace(EntryAt(2), size, first);
  PutNodeBytes(fs_, "C.KEY", 1, node);
  ExpectProblem("not above the entry before it");
}

TEST_F(KeyCheckerTest, SubtreeOutOfItsRange) {
  // The root's first two children swapped: each subtree leaves its range.
  std::string root = NodeBytes(fs_, "C.KEY", header_.rootNode);
  // Bytes 3 and 4 of a node hold its first child.
  std::string left = root.substr(3, 2);
  // The child field of entry 1 comes after its key part and its 4 record bytes.
  std::size_t right_at = EntryAt(1) + header_.keyPartLength + 4;
  root.replace(3, 2, root.substr(right_at, 2));
  root.replace(right_at, 2, left);
  PutNodeBytes(fs_, "C.KEY", header_.rootNode, root);
  ExpectProblem("not above the entry before it");
}

TEST_F(KeyCheckerTest, ANodeReachedTwice) {
  std::string root = NodeBytes(fs_, "C.KEY", header_.rootNode);
  std::size_t right_at = EntryAt(1) + header_.keyPartLength + 4;
  // Both child fields then name the same node.
  root.replace(right_at, 2, root.substr(3, 2));
  PutNodeBytes(fs_, "C.KEY", header_.rootNode, root);
  ExpectProblem("reached twice in the tree");
}

TEST_F(KeyCheckerTest, ARecordCarriedTwice) {
  // Writes a small pair over the fixture, with two records and two keys each.
  WritePair(fs_, "C.KEY", shape_, {{1, "Aa", 1}, {1, "Bb", 2}, {2, "1", 1}, {2, "2", 2}}, 2);
  ASSERT_TRUE(CheckKeyFiles(fs_, "C.KEY").ok);
  // "Aa" takes the record number of "Bb".
  Poke(1, EntryAt(1) + header_.keyPartLength + 3, 2);
  ExpectProblem("record 2 carried twice for key number 1");
}

TEST_F(KeyCheckerTest, EndMarker) {
  // The marker's key bytes changed: it is no longer a clean end marker.
  std::uint32_t last_leaf = 0;
  for (std::uint32_t n = 1; n <= header_.nodeCount; ++n) {
    std::string node = NodeBytes(fs_, "C.KEY", n);
    int count = static_cast<unsigned char>(node[0]);
    // A leaf has no first child; its last entry with key number 3, one above key_count, is taken
    // as the end marker.
    if (node[3] == 0 && node[4] == 0 && node[EntryAt(count)] == 3) last_leaf = n;
  }
  ASSERT_NE(last_leaf, 0u);
  std::string node = NodeBytes(fs_, "C.KEY", last_leaf);
  int count = static_cast<unsigned char>(node[0]);
  // Changes the marker's first key byte.
  node[EntryAt(count) + 1] = 'x';
  PutNodeBytes(fs_, "C.KEY", last_leaf, node);
  ExpectProblem("end marker has key or record bytes");
  // Rebuilds the pair before the second damage.
  SetUp();
  node = NodeBytes(fs_, "C.KEY", last_leaf);
  node[0] = static_cast<char>(count - 1);  // the marker dropped
  PutNodeBytes(fs_, "C.KEY", last_leaf, node);
  // When the marker was the leaf's only entry, the count drops to 0 and the checker names
  // entryCount instead.
  ExpectProblem(count > 1 ? "end marker is missing" : "entryCount");
}

// One damage at a time, each on a fresh pair; "" when the damage leaves a
// valid pair.
TEST_F(KeyCheckerTest, EachDamageIsNamed) {
  // The header of the valid pair, used for node numbers past its end.
  const KeyHeader good = header_;
  // Returns a spoil step that rewrites the current header with one field changed.
  auto with_header = [this](std::function<void(KeyHeader&)> change) {
    return [this, change] {
      KeyHeader h = header_;
      change(h);
      PutHeader(fs_, "C.KEY", h);
    };
  };
  // The node number is taken when the step runs, after SetUp has reloaded header_, so the root is
  // found in the fresh pair.
  auto poke = [this](std::function<std::uint32_t()> node, std::size_t at, int value) {
    return [this, node, at, value] { Poke(node(), at, value); };
  };
  auto root = [this] { return std::uint32_t{header_.rootNode}; };
  auto node_2 = [] { return std::uint32_t{2}; };
  auto set_map_byte = [this](std::size_t at, char value) {
    return [this, at, value] {
      std::string map = fs_.Contents("C.MAP");
      map[at] = value;
      fs_.SetFile("C.MAP", map);
    };
  };
  // A node more at the end of the node file, counted by the header.
  auto extra_node = [this](std::function<void(KeyHeader&)> also) {
    return [this, also] {
      fs_.SetFile("C.KEY", fs_.Contents("C.KEY") + std::string(kNodeSize, '\0'));
      KeyHeader h = header_;
      h.nodeCount += 1;
      also(h);
      PutHeader(fs_, "C.KEY", h);
    };
  };
  const struct {
    const char* damage;
    std::function<void()> spoil;
    std::string words;
  } cases[] = {
      {"entryCount 0", poke(node_2, 0, 0), "entryCount"},
      {"another nodeNumber", poke(node_2, 1, 9), "nodeNumber"},
      {"a leaf that names a child", poke(node_2, 3, 1), "a leaf names a child"},
      {"an inner node without its first child", poke(root, 3, 0), "lacks a child"},
      {"a child beyond the nodes", poke(root, 3, good.nodeCount + 1), "outside 1..nodeCount"},
      {"a record no entry carries", with_header([](KeyHeader& h) { h.lastRecordNumber = 23; }),
       "record 23 has no entry of key number 1"},
      {"free records beyond the last", with_header([](KeyHeader& h) { h.lastRecordNumber = 19; }),
       "free record 21 outside 1..lastRecordNumber"},
      {"more free records than given out",
       with_header([](KeyHeader& h) { h.lastRecordNumber = 1; }),
       "more free record numbers than record numbers"},
      {"a carried record on the free stack", set_map_byte(128, 3), "is on the free record stack"},
      {"a record twice on the free stack", set_map_byte(128, 22), "on the stack twice"},
      {"a node file longer than its nodes",
       [this] { fs_.SetFile("C.KEY", fs_.Contents("C.KEY") + std::string(kNodeSize, '\0')); },
       "not nodeCount x 1024"},
      {"a node that belongs nowhere", extra_node([](KeyHeader&) {}), "neither in the tree nor free"},
      {"the extra node free", extra_node([](KeyHeader& h) { h.freeNodeHead = h.nodeCount; }), ""},
      {"a free node linked to itself",
       [&, this] {
         extra_node([](KeyHeader& h) { h.freeNodeHead = h.nodeCount; })();
         Poke(good.nodeCount + 1u, 0, good.nodeCount + 1);
         Poke(good.nodeCount + 1u, 1, 0);
       },
       "twice in the free node list"},
      {"the root on the free list",
       with_header([](KeyHeader& h) { h.freeNodeHead = h.rootNode; }), "both in the tree and free"},
      {"a map file longer than its stack",
       [this] { fs_.SetFile("C.MAP", fs_.Contents("C.MAP") + "x"); }, "the map file is"},
      {"a map file shorter than its header", [this] { fs_.SetFile("C.MAP", "short"); },
       "shorter than its 128-byte header"},
      {"halfCapacity", with_header([](KeyHeader& h) { h.halfCapacity += 1; }), "halfCapacity"},
  };
  // Each case starts from a fresh valid pair; empty words mean the damage must leave the pair
  // valid.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    SetUp();
    c.spoil();
    if (c.words.empty()) {
      KeyFileCheck check = CheckKeyFiles(fs_, "C.KEY");
      EXPECT_TRUE(check.ok) << check.problem;
    } else {
      ExpectProblem(c.words);
    }
  }
}

// A valid pair whose header asks for much: 254 keys a record and a million
// free records beside one record carried. What the checker holds must follow
// the files (4 MB), not keyCount x lastRecordNumber bytes (254 MB); the unit
// tests run with single allocations above 128 MB refused.
TEST(KeyCheckerBoundsTest, MemoryFollowsTheFilesNotTheHeader) {
  testing::MemoryFileSystem fs;
  KeyFileShape shape;
  shape.key_length = 1;
  shape.key_count = 254;
  std::vector<KeyFileEntry> entries;
  // One entry per key number, all for record 1.
  for (int k = 1; k <= 254; ++k) entries.push_back({static_cast<std::uint8_t>(k), "a", 1});
  std::vector<std::uint32_t> free_records;
  // Records 2 through 1'000'001 are free, so every record number is either carried or free.
  for (std::uint32_t r = 2; r <= 1'000'001; ++r) free_records.push_back(r);
  WritePair(fs, "B.KEY", shape, entries, 1'000'001, free_records);
  KeyFileCheck check = CheckKeyFiles(fs, "B.KEY");
  ASSERT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.entry_count, 254u);
  // The same header over a node file that cannot carry it: a sentence.
  KeyHeader h = HeaderOf(fs, "B.KEY");
  // The largest record number the field holds, far more than one carried record and the free stack
  // account for.
  h.lastRecordNumber = 0xFFFFFFFF;
  PutHeader(fs, "B.KEY", h);
  check = CheckKeyFiles(fs, "B.KEY");
  EXPECT_FALSE(check.ok);
  EXPECT_NE(check.problem.find("more than the node file can carry"), std::string::npos)
      << check.problem;
}

}  // namespace
}  // namespace tabula::archive
