// The byte codecs and the decoders of the key file layouts: what they
// refuse, and that a refused header or node ends a get with status 27.
#include "archive/key_format.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "archive/bytes.h"
#include "archive/index_engine.h"
#include "testing/key_test_support.h"

namespace tabula::archive {
namespace {

TEST(BytesTest, OrderAndBounds) {
  std::array<std::uint8_t, 6> buffer{};
  EXPECT_TRUE(WriteLe32(buffer, 0, 0x01020304));
  EXPECT_TRUE(WriteBe16(buffer, 4, 0x0506));
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 6>{4, 3, 2, 1, 5, 6}));
  std::uint32_t be32;
  std::uint16_t le16;
  EXPECT_TRUE(ReadBe32(buffer, 2, &be32));
  EXPECT_EQ(be32, 0x02010506u);
  EXPECT_TRUE(ReadLe16(buffer, 4, &le16));
  EXPECT_EQ(le16, 0x0605);

  // A field that does not lie wholly inside the buffer is not touched.
  EXPECT_FALSE(ReadLe32(buffer, 3, &be32));
  EXPECT_EQ(be32, 0u);
  EXPECT_FALSE(ReadBe16(buffer, 5, &le16));
  EXPECT_FALSE(ReadLe16(buffer, SIZE_MAX, &le16));
  EXPECT_FALSE(WriteBe32(buffer, 4, 0xFFFFFFFF));
  EXPECT_FALSE(WriteU8(buffer, 6, 0xFF));
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 6>{4, 3, 2, 1, 5, 6}));

  // Eight bytes, both orders, read back as written and bounded alike.
  std::array<std::uint8_t, 10> wide{};
  EXPECT_TRUE(WriteLe64(wide, 0, 0x0102030405060708));
  EXPECT_EQ(wide, (std::array<std::uint8_t, 10>{8, 7, 6, 5, 4, 3, 2, 1, 0, 0}));
  EXPECT_TRUE(WriteBe64(wide, 2, 0x1112131415161718));
  EXPECT_EQ(wide, (std::array<std::uint8_t, 10>{8, 7, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}));
  std::uint64_t le64, be64;
  EXPECT_TRUE(ReadLe64(wide, 0, &le64));
  EXPECT_EQ(le64, 0x1615141312110708u);
  EXPECT_TRUE(ReadBe64(wide, 2, &be64));
  EXPECT_EQ(be64, 0x1112131415161718u);
  EXPECT_FALSE(ReadLe64(wide, 3, &le64));
  EXPECT_EQ(le64, 0u);
  EXPECT_FALSE(WriteLe64(wide, 3, 0));
  EXPECT_FALSE(WriteBe64(wide, SIZE_MAX, 0));
  EXPECT_EQ(wide[9], 0x18);
}

KeyHeader TextHeader() {
  KeyHeader h;
  h.keyPartLength = 13;
  h.lastRecordNumber = 3;
  h.rootNode = 3;
  h.halfCapacity = 26;
  h.keyCount = 2;
  h.treeHeight = 2;
  h.keyKind = 'A';
  h.nodeCount = 3;
  return h;
}

TEST(KeyFormatTest, HeadersThatCannotServe) {
  const std::pair<const char*, std::function<void(KeyHeader&)>> cases[] = {
      {"keyPartLength 0", [](KeyHeader& h) { h.keyPartLength = 0; }},
      {"keyPartLength 122", [](KeyHeader& h) { h.keyPartLength = 122; h.halfCapacity = 3; }},
      {"integer kind of 4", [](KeyHeader& h) { h.keyKind = 'I'; h.keyPartLength = 4; h.halfCapacity = 50; }},
      {"halfCapacity", [](KeyHeader& h) { h.halfCapacity = 27; }},
      {"treeHeight 0", [](KeyHeader& h) { h.treeHeight = 0; }},
      {"rootNode 0", [](KeyHeader& h) { h.rootNode = 0; }},
      {"rootNode beyond", [](KeyHeader& h) { h.rootNode = 4; }},
      {"freeNodeHead beyond", [](KeyHeader& h) { h.freeNodeHead = 4; }},
  };
  EXPECT_EQ(NodeReadingProblem(TextHeader()), nullptr);
  for (const auto& [what, damage] : cases) {
    KeyHeader h = TextHeader();
    damage(h);
    EXPECT_NE(NodeReadingProblem(h), nullptr) << what;
  }
}

// A root of two entries over two leaves: node 3 at level 1 of 2.
std::array<std::uint8_t, kNodeSize> Root() {
  std::array<std::uint8_t, kNodeSize> node{};
  node[0] = 2;      // entryCount
  node[1] = 3;      // nodeNumber
  node[3] = 1;      // leftChild
  node[5] = 1;      // entry 1: key number 1
  node[5 + 17] = 2; // its rightChild
  node[24] = 2;     // entry 2: key number 2
  node[24 + 17] = 2;
  return node;
}

TEST(KeyFormatTest, NodesThatCannotBeUsed) {
  const KeyHeader header = TextHeader();
  KeyNode node;
  auto root = Root();
  ASSERT_EQ(DecodeKeyNode(root, header, 3, 1, &node), nullptr);
  EXPECT_EQ(node.entry_count(), 2);
  EXPECT_EQ(node.Child(0), 1);
  EXPECT_EQ(node.Child(2), 2);
  EXPECT_EQ(node.KeyNumber(2), 2);

  const std::pair<const char*, std::function<void(std::array<std::uint8_t, kNodeSize>&)>> cases[] = {
      {"entryCount 0", [](auto& n) { n[0] = 0; }},
      {"entryCount above 2m", [](auto& n) { n[0] = 53; }},
      {"entryCount 255", [](auto& n) { n[0] = 255; }},
      {"nodeNumber", [](auto& n) { n[1] = 2; }},
      {"nodeNumber high byte", [](auto& n) { n[2] = 1; }},
      {"leftChild 0", [](auto& n) { n[3] = 0; }},
      {"rightChild 0", [](auto& n) { n[24 + 17] = 0; }},
      {"child beyond nodeCount", [](auto& n) { n[5 + 17] = 4; }},
      {"child far beyond", [](auto& n) { n[5 + 18] = 0xFF; }},
  };
  for (const auto& [what, damage] : cases) {
    auto bytes = Root();
    damage(bytes);
    EXPECT_NE(DecodeKeyNode(bytes, header, 3, 1, &node), nullptr) << what;
  }
  // Where it is met counts too: at the leaves' level it may name no child,
  // and a leaf above that level is short of children.
  EXPECT_NE(DecodeKeyNode(root, header, 3, 2, &node), nullptr);
  std::array<std::uint8_t, kNodeSize> leaf{};
  leaf[0] = 1;
  leaf[1] = 1;
  leaf[5] = 1;
  EXPECT_EQ(DecodeKeyNode(leaf, header, 1, 2, &node), nullptr);
  EXPECT_NE(DecodeKeyNode(leaf, header, 1, 1, &node), nullptr);
}

// Through the engine: the header is taken as it is by "O" and "T", and the
// first node read refuses it.
TEST(KeyFormatTest, DamagedHeadersEndTheGetWith27) {
  const std::pair<const char*, std::function<void(KeyHeader&)>> cases[] = {
      {"keyPartLength 122", [](KeyHeader& h) { h.keyPartLength = 122; }},
      {"halfCapacity", [](KeyHeader& h) { h.halfCapacity += 1; }},
      {"treeHeight 0", [](KeyHeader& h) { h.treeHeight = 0; }},
      {"treeHeight too small", [](KeyHeader& h) { h.treeHeight -= 1; }},
      {"treeHeight too large", [](KeyHeader& h) { h.treeHeight += 1; }},
      {"rootNode 0", [](KeyHeader& h) { h.rootNode = 0; }},
      {"rootNode a leaf", [](KeyHeader& h) { h.rootNode = 1; }},
      {"nodeCount short of the root", [](KeyHeader& h) { h.nodeCount = h.rootNode - 1; }},
  };
  for (const auto& [what, damage] : cases) {
    SCOPED_TRACE(what);
    testing::MemoryFileSystem fs;
    KeyFileShape shape;
    shape.key_length = 6;
    shape.entries_per_node = 3;
    testing::WritePair(fs, "H.KEY", shape, testing::RandomEntries(20, 6, 2, 1), 20);
    KeyHeader h = testing::HeaderOf(fs, "H.KEY");
    ASSERT_EQ(h.treeHeight, 3);
    damage(h);
    testing::PutHeader(fs, "H.KEY", h);
    IndexEngine engine(fs);
    EXPECT_EQ(engine.Execute("O\\H.KEY\\1").status, IndexStatus::kOk);
    EXPECT_EQ(engine.Execute("T\\1").result_low, 20);
    IndexAnswer get = engine.Execute("G\\1\\1\\A");
    EXPECT_EQ(get.status, IndexStatus::kReadFailed);
    EXPECT_EQ(get.result_low, 20);
  }
}

}  // namespace
}  // namespace tabula::archive
