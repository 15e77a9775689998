// The get, next and previous commands over stored trees: walks and finds
// compared with a sorted model on trees of many shapes, the cases of the get
// command, the level buffers' reads, and damaged files.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive/index_engine.h"
#include "archive/key_checker.h"
#include "archive/key_format.h"
#include "testing/key_test_support.h"
#include "archive/key_writer.h"
#include "testing/memory_file_system.h"

namespace tabula::archive {
namespace {

using testing::HeaderOf;
using testing::KeyModel;
using testing::NodeBytes;
using testing::PutHeader;
using testing::PutNodeBytes;
using testing::RandomEntries;
using testing::WritePair;

struct Answer {
  IndexStatus status;
  std::uint32_t record;
};

// The command, then "X", as the program's layer issues them.
Answer Issue(IndexEngine& engine, const std::string& command) {
  IndexAnswer answer = engine.Execute(command);
  std::uint32_t high = engine.Execute("X").result_low;
  return {answer.status, high << 16 | answer.result_low};
}

std::string Get(int k, int file, const std::string& text) {
  // An empty text is given as an empty field before a further separator.
  return "G\\" + std::to_string(k) + "\\" + std::to_string(file) + "\\" + text +
         (text.empty() ? "\\" : "");
}

KeyFileShape Shape(int key_length, int entries_per_node, int key_count) {
  KeyFileShape shape;
  shape.key_length = key_length;
  shape.entries_per_node = entries_per_node;
  shape.key_count = key_count;
  return shape;
}

// The records the engine hints at from the current entry, the one at `at`
// of a walk in `order`, must be the very next ones of the walk. Answers how
// many it gave.
std::size_t ExpectHintIsWhatFollows(const IndexEngine& engine, int file, bool forward,
                                    const std::vector<std::uint32_t>& order, std::size_t at) {
  std::array<std::uint32_t, 8> hinted;
  const std::size_t n = engine.UpcomingRecords(file, forward, hinted);
  EXPECT_LE(n, hinted.size());
  EXPECT_LE(at + 1 + n, order.size()) << "hints past the end of the walk";
  for (std::size_t i = 0; i < n && at + 1 + i < order.size(); ++i) {
    EXPECT_EQ(hinted[i], order[at + 1 + i]) << "entry " << at << ", hint " << i;
  }
  return n;
}

// Walks key number k forward from its first entry, then back, and compares
// both walks and both ends with the model; at every entry, the records the
// engine hints at are the ones the walk reaches next.
void ExpectWalks(IndexEngine& engine, int file, int k, const std::vector<std::uint32_t>& expected) {
  SCOPED_TRACE("key number " + std::to_string(k));
  ASSERT_FALSE(expected.empty());
  const std::vector<std::uint32_t> reversed(expected.rbegin(), expected.rend());
  std::size_t hinted = 0;
  Answer first = Issue(engine, Get(k, file, ""));
  ASSERT_EQ(first.status, IndexStatus::kOk);
  std::string next = "N\\" + std::to_string(file);
  std::string previous = "P\\" + std::to_string(file);
  std::vector<std::uint32_t> forward = {first.record};
  hinted += ExpectHintIsWhatFollows(engine, file, true, expected, 0);
  for (;;) {
    Answer a = Issue(engine, next);
    if (a.status != IndexStatus::kOk) {
      ASSERT_EQ(a.status, IndexStatus::kAfterLast);
      ASSERT_EQ(a.record, forward.back());
      break;
    }
    forward.push_back(a.record);
    ASSERT_LE(forward.size(), expected.size());
    hinted += ExpectHintIsWhatFollows(engine, file, true, expected, forward.size() - 1);
  }
  EXPECT_EQ(forward, expected);
  Answer again = Issue(engine, next);
  EXPECT_EQ(again.status, IndexStatus::kAfterLast);
  EXPECT_EQ(again.record, expected.back());

  std::vector<std::uint32_t> backward = {expected.back()};
  hinted += ExpectHintIsWhatFollows(engine, file, false, reversed, 0);
  for (;;) {
    Answer a = Issue(engine, previous);
    if (a.status != IndexStatus::kOk) {
      ASSERT_EQ(a.status, IndexStatus::kBeforeFirst);
      ASSERT_EQ(a.record, backward.back());
      break;
    }
    backward.push_back(a.record);
    ASSERT_LE(backward.size(), expected.size());
    hinted += ExpectHintIsWhatFollows(engine, file, false, reversed, backward.size() - 1);
  }
  EXPECT_EQ(backward, reversed);
  // A leaf of several entries of the key gives hints.
  if (expected.size() > 4) {
    EXPECT_GT(hinted, 0u);
  }
}

struct TreeCase {
  const char* what;
  int key_length;
  int entries_per_node;
  std::uint32_t records;
  int key_count;
  int height;
};

// Every shape: both walks of every key number, and finds of random texts
// and key numbers, against the sorted model.
TEST(KeyWalkTest, TreesOfEveryShapeAnswerLikeTheModel) {
  const TreeCase cases[] = {
      {"root alone", 12, 0, 10, 2, 1},
      {"root alone, one key", 12, 0, 1, 1, 1},
      {"two levels", 12, 0, 300, 2, 2},
      {"small nodes", 12, 3, 300, 2, 5},
      {"key length 120, full nodes", 120, 0, 400, 2, 4},
      {"seven levels of key length 120", 120, 2, 364, 2, 7},
      {"three key numbers", 4, 2, 60, 3, 5},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MemoryFileSystem fs;
    std::vector<KeyFileEntry> entries = RandomEntries(c.records, c.key_length, c.key_count, c.records);
    KeyModel model(c.key_length, c.key_count, entries);
    WritePair(fs, "W.KEY", Shape(c.key_length, c.entries_per_node, c.key_count), entries, c.records);
    ASSERT_EQ(HeaderOf(fs, "W.KEY").treeHeight, c.height);
    IndexEngine engine(fs);
    ASSERT_EQ(engine.Execute("O\\W.KEY\\1").status, IndexStatus::kOk);
    for (int k = 1; k <= c.key_count; ++k) {
      ExpectWalks(engine, 1, k, model.RecordsOf(static_cast<std::uint8_t>(k)));
    }

    std::mt19937 random(c.records);
    const std::string alphabet = "ABab \x8d\xff""0123~";
    for (int q = 0; q < 300; ++q) {
      int k = static_cast<int>(random() % (c.key_count + 3));  // 0 and beyond the end marker too
      std::string text;
      int length = static_cast<int>(random() % (std::min(c.key_length, 5) + 1));
      for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
      SCOPED_TRACE("G " + std::to_string(k) + " \"" + text + "\"");
      KeyModel::Answer expected = model.Get(static_cast<std::uint8_t>(k), text);
      Answer got = Issue(engine, Get(k, 1, text));
      ASSERT_EQ(static_cast<int>(got.status), expected.status);
      ASSERT_EQ(got.record, expected.record_number);
    }
  }
}

struct GetCase {
  const char* command;
  IndexStatus status;
  std::uint32_t record;
};

TEST(KeyWalkTest, CasesOfTheGetCommand) {
  testing::MemoryFileSystem fs;
  // Names and ratings; record 2 and 4 share a name, records 3 and 4 a rating.
  WritePair(fs, "TABULA.KEY", Shape(12, 2, 2),
            {{1, "Bianchi", 1}, {2, "2100", 1}, {1, "Rossi", 4}, {2, "2200", 2},
             {1, "Rossi", 2}, {2, "2200", 3}, {1, "Rossini", 3}, {2, "2200", 4},
             {1, "Verdi", 5}, {2, "2500", 5}},
            5);
  const GetCase cases[] = {
      {"G\\1\\1\\Ross", IndexStatus::kOk, 2},          // the smallest record among equal keys
      {"G\\1\\1\\Rossini", IndexStatus::kOk, 3},
      {"G\\1\\1\\Bianchi", IndexStatus::kOk, 1},
      {"G\\1\\1\\Ra", IndexStatus::kBetween, 1},       // between Bianchi and Rossi
      {"G\\1\\1\\Rossa", IndexStatus::kBetween, 1},
      {"G\\1\\1\\Rossib", IndexStatus::kBetween, 4},  // after Rossi (4), before Rossini
      {"G\\1\\1\\A", IndexStatus::kBeforeFirst, 1},
      {"G\\1\\1\\Zorzi", IndexStatus::kAfterLast, 5},
      {"G\\1\\1\\rossi", IndexStatus::kAfterLast, 5},  // letter case matters
      {"G\\1\\1\\Verdi\xff", IndexStatus::kAfterLast, 5},
      {"G\\2\\1\\3000", IndexStatus::kAfterLast, 5},
      {"G\\2\\1\\2200", IndexStatus::kOk, 2},
      {"G\\2\\1\\0", IndexStatus::kBeforeFirst, 1},
      {"G\\2\\1\\23", IndexStatus::kBetween, 4},      // the last of the equal ratings
      {"G\\3\\1\\\\", IndexStatus::kOk, 0},           // the end marker's key number
      {"G\\3\\1\\A", IndexStatus::kAfterLast, 0},
      {"G\\4\\1\\A", IndexStatus::kAfterLast, 0},     // beyond it: the end marker
      {"G\\0\\1\\A", IndexStatus::kAfterLast, 1},     // no entries, nothing below
      {"G\\1\\1\\Bianchi123456", IndexStatus::kKeyTooLong, 0},
      {"G\\1\\2\\A", IndexStatus::kNotOpen, 0},
  };
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.command);
    IndexEngine engine(fs);
    ASSERT_EQ(engine.Execute("O\\TABULA.KEY\\1").status, IndexStatus::kOk);
    Answer a = Issue(engine, c.command);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.record, c.record);
  }

  // A text of exactly the key length is accepted; one more character is
  // refused and leaves the result words.
  IndexEngine engine(fs);
  ASSERT_EQ(engine.Execute("O\\TABULA.KEY\\1").status, IndexStatus::kOk);
  EXPECT_EQ(Issue(engine, "G\\1\\1\\Rossi0000000").status, IndexStatus::kBetween);
  ASSERT_EQ(engine.Execute("G\\1\\1\\Verdi").result_low, 5);
  IndexAnswer too_long = engine.Execute("G\\1\\1\\Rossi00000000");
  EXPECT_EQ(too_long.status, IndexStatus::kKeyTooLong);
  EXPECT_EQ(too_long.result_low, 5);

  // The ranking walk: from the highest rating down, equal ratings by
  // falling record number, then 13 with the lowest again.
  std::vector<std::uint32_t> down;
  Answer a = Issue(engine, "G\\2\\1\\3000");
  while (a.status == IndexStatus::kOk || a.status == IndexStatus::kAfterLast) {
    down.push_back(a.record);
    a = Issue(engine, "P\\1");
  }
  EXPECT_EQ(a.status, IndexStatus::kBeforeFirst);
  EXPECT_EQ(a.record, 1u);
  EXPECT_EQ(down, (std::vector<std::uint32_t>{5, 4, 3, 2, 1}));
  // Stepping never crosses into another key number.
  Issue(engine, "G\\1\\1\\Verdi");
  EXPECT_EQ(Issue(engine, "N\\1").status, IndexStatus::kAfterLast);
  Issue(engine, "G\\2\\1\\0");
  EXPECT_EQ(Issue(engine, "P\\1").status, IndexStatus::kBeforeFirst);
}

TEST(KeyWalkTest, IntegerKindAndEmptyFile) {
  testing::MemoryFileSystem fs;
  KeyFileShape integer;
  integer.key_kind = 'I';
  integer.key_count = 1;
  WritePair(fs, "I.KEY", integer, {{1, std::string("\0\1", 2), 1}}, 1);
  WritePair(fs, "E.KEY", Shape(12, 0, 2), {}, 0);
  IndexEngine engine(fs);
  ASSERT_EQ(engine.Execute("O\\I.KEY\\1").status, IndexStatus::kOk);
  ASSERT_EQ(engine.Execute("O\\E.KEY\\2").status, IndexStatus::kOk);
  EXPECT_EQ(Issue(engine, "G\\1\\1\\A").status, IndexStatus::kIntegerKeys);
  EXPECT_EQ(Issue(engine, "G\\1\\1\\ABC").status, IndexStatus::kKeyTooLong);
  EXPECT_EQ(Issue(engine, "T\\2").record, 0u);
  for (const char* command : {"G\\1\\2\\Rossi", "N\\2", "P\\2", "G\\2\\2\\3000"}) {
    SCOPED_TRACE(command);
    Answer a = Issue(engine, command);
    EXPECT_EQ(a.status, IndexStatus::kNoRecords);
    EXPECT_EQ(a.record, 0u);
  }
}

// Entries of one key with many equal names: the root holds one of them, and
// the find must still answer the first, in a leaf far to its left.
TEST(KeyWalkTest, MatchInAnInnerNodeWithEarlierMatchesToItsLeft) {
  testing::MemoryFileSystem fs;
  std::vector<KeyFileEntry> entries;
  for (std::uint32_t r = 1; r <= 5; ++r) entries.push_back({1, "Abate", r});
  for (std::uint32_t r = 6; r <= 60; ++r) entries.push_back({1, "Rossi", r});
  for (std::uint32_t r = 61; r <= 65; ++r) entries.push_back({1, "Zanon", r});
  WritePair(fs, "M.KEY", Shape(8, 2, 1), entries, 65);
  KeyHeader header = HeaderOf(fs, "M.KEY");
  ASSERT_GE(header.treeHeight, 3);
  std::string root_bytes = NodeBytes(fs, "M.KEY", header.rootNode);
  std::array<std::uint8_t, kNodeSize> bytes{};
  std::copy(root_bytes.begin(), root_bytes.end(), bytes.begin());
  KeyNode root;
  ASSERT_EQ(DecodeKeyNode(bytes, header, header.rootNode, 1, &root), nullptr);
  bool root_holds_rossi = false;
  for (int i = 1; i <= root.entry_count(); ++i) {
    root_holds_rossi |= std::string(reinterpret_cast<const char*>(root.Entry(i).data()) + 1, 5) == "Rossi";
  }
  ASSERT_TRUE(root_holds_rossi);

  IndexEngine engine(fs);
  ASSERT_EQ(engine.Execute("O\\M.KEY\\1").status, IndexStatus::kOk);
  for (const char* text : {"Rossi", "Ross", "R"}) {
    SCOPED_TRACE(text);
    Answer a = Issue(engine, Get(1, 1, text));
    EXPECT_EQ(a.status, IndexStatus::kOk);
    EXPECT_EQ(a.record, 6u);
    Answer back = Issue(engine, "P\\1");
    EXPECT_EQ(back.record, 5u) << "the entry before the first match";
  }
}

TEST(KeyWalkTest, TwoSlotsOnTwoFilesWalkedInTurns) {
  testing::MemoryFileSystem fs;
  // Trees of the same shape, so that both walks pass nodes of the same
  // numbers at the same levels: the buffers must tell the slots apart.
  std::vector<KeyFileEntry> a_entries = RandomEntries(80, 6, 2, 11);
  std::vector<KeyFileEntry> b_entries = RandomEntries(80, 6, 2, 12);
  WritePair(fs, "A.KEY", Shape(6, 3, 2), a_entries, 80);
  WritePair(fs, "B.KEY", Shape(6, 3, 2), b_entries, 80);
  std::vector<std::uint32_t> a_expected = KeyModel(6, 2, a_entries).RecordsOf(1);
  std::vector<std::uint32_t> b_expected = KeyModel(6, 2, b_entries).RecordsOf(1);

  IndexEngine engine(fs);
  ASSERT_EQ(engine.Execute("O\\A.KEY\\3").status, IndexStatus::kOk);
  ASSERT_EQ(engine.Execute("O\\B.KEY\\17").status, IndexStatus::kOk);
  std::vector<std::uint32_t> a_walk = {Issue(engine, Get(1, 3, "")).record};
  std::vector<std::uint32_t> b_walk = {Issue(engine, Get(1, 17, "")).record};
  bool a_done = false;
  bool b_done = false;
  while (!a_done || !b_done) {
    if (!a_done) {
      Answer a = Issue(engine, "N\\3");
      a_done = a.status != IndexStatus::kOk;
      if (!a_done) a_walk.push_back(a.record);
    }
    if (!b_done) {
      Answer b = Issue(engine, "N\\17");
      b_done = b.status != IndexStatus::kOk;
      if (!b_done) b_walk.push_back(b.record);
    }
    ASSERT_LE(a_walk.size() + b_walk.size(), a_expected.size() + b_expected.size());
  }
  EXPECT_EQ(a_walk, a_expected);
  EXPECT_EQ(b_walk, b_expected);
}

TEST(KeyWalkTest, CurrentEntryBeforeTheFirstGetAndAcrossReopening) {
  testing::MemoryFileSystem fs;
  std::vector<KeyFileEntry> entries = RandomEntries(40, 6, 2, 3);
  WritePair(fs, "C.KEY", Shape(6, 2, 2), entries, 40);
  std::vector<std::uint32_t> expected = KeyModel(6, 2, entries).RecordsOf(2);
  IndexEngine engine(fs);
  ASSERT_EQ(engine.Execute("O\\C.KEY\\1").status, IndexStatus::kOk);
  ASSERT_EQ(engine.Execute("T\\1").result_low, 40);
  std::array<std::uint32_t, 4> hint;
  EXPECT_EQ(engine.UpcomingRecords(1, true, hint), 0u) << "no current entry yet";
  EXPECT_EQ(engine.UpcomingRecords(0, true, hint), 0u) << "no such slot";
  EXPECT_EQ(engine.UpcomingRecords(21, true, hint), 0u) << "no such slot";
  for (const char* step : {"N\\1", "P\\1"}) {
    IndexAnswer a = engine.Execute(step);
    EXPECT_EQ(a.status, IndexStatus::kReadFailed) << step;
    EXPECT_EQ(a.result_low, 40) << step;
  }
  ASSERT_EQ(Issue(engine, Get(2, 1, "")).record, expected[0]);
  ASSERT_EQ(Issue(engine, "N\\1").record, expected[1]);
  ASSERT_EQ(engine.Execute("K\\1").status, IndexStatus::kOk);
  EXPECT_EQ(engine.UpcomingRecords(1, true, hint), 0u) << "closed";
  EXPECT_EQ(Issue(engine, "N\\1").status, IndexStatus::kNotOpen);
  ASSERT_EQ(engine.Execute("O\\C.KEY\\1").status, IndexStatus::kOk);
  EXPECT_EQ(engine.UpcomingRecords(1, true, hint), 0u) << "reopened: nothing read yet";
  Answer a = Issue(engine, "N\\1");
  EXPECT_EQ(a.status, IndexStatus::kOk);
  EXPECT_EQ(a.record, expected[2]) << "the walk goes on from where it was";
}

// A find reads one node per level; a step in a leaf reads nothing; a whole
// walk reads every node once.
TEST(KeyWalkTest, LevelBuffersSpareReads) {
  testing::MemoryFileSystem fs;
  std::vector<KeyFileEntry> entries;
  for (std::uint32_t r = 1; r <= 300; ++r) {
    char key[8];
    std::snprintf(key, sizeof key, "K%04u", r);
    entries.push_back({1, key, r});
  }
  WritePair(fs, "R.KEY", Shape(6, 4, 1), entries, 300);
  KeyHeader header = HeaderOf(fs, "R.KEY");
  ASSERT_EQ(header.treeHeight, 4);
  IndexEngine engine(fs);
  ASSERT_EQ(engine.Execute("O\\R.KEY\\1").status, IndexStatus::kOk);

  fs.ResetReadCounts();
  ASSERT_EQ(Issue(engine, "G\\1\\1\\K0001").record, 1u);  // the first entry: in a leaf
  EXPECT_EQ(fs.ReadCount("R.KEY"), 4);
  fs.ResetReadCounts();
  ASSERT_EQ(Issue(engine, "N\\1").record, 2u);
  ASSERT_EQ(Issue(engine, "P\\1").record, 1u);
  ASSERT_EQ(Issue(engine, "G\\1\\1\\K0002").record, 2u);
  EXPECT_EQ(fs.ReadCount("R.KEY"), 0) << "the neighbours lie in the buffered leaf";

  fs.ResetReadCounts();
  int steps = 0;
  while (Issue(engine, "N\\1").status == IndexStatus::kOk) ++steps;
  EXPECT_EQ(steps, 298);
  EXPECT_LE(fs.ReadCount("R.KEY"), header.nodeCount);
  fs.ResetReadCounts();
  while (Issue(engine, "P\\1").status == IndexStatus::kOk) ++steps;
  EXPECT_LE(fs.ReadCount("R.KEY"), header.nodeCount);

  // Opening forgets the buffers: the same find reads its path again.
  ASSERT_EQ(engine.Execute("O\\R.KEY\\1").status, IndexStatus::kOk);
  fs.ResetReadCounts();
  Issue(engine, "G\\1\\1\\K0001");
  EXPECT_EQ(fs.ReadCount("R.KEY"), 4);
}

TEST(KeyWalkTest, NodeNumbersBeyondTheFile) {
  testing::MemoryFileSystem fs;
  WritePair(fs, "B.KEY", Shape(6, 2, 2), RandomEntries(30, 6, 2, 4), 30);
  KeyHeader header = HeaderOf(fs, "B.KEY");
  KeyHeader longer = header;
  longer.nodeCount += 5;

  IndexEngine engine(fs);
  ASSERT_EQ(engine.Execute("O\\B.KEY\\1").status, IndexStatus::kOk);
  longer.rootNode = longer.nodeCount;  // the root past the end of the file
  PutHeader(fs, "B.KEY", longer);
  ASSERT_EQ(engine.Execute("O\\B.KEY\\1").status, IndexStatus::kOk);
  ASSERT_EQ(engine.Execute("T\\1").result_low, 30);
  IndexAnswer a = engine.Execute(Get(1, 1, "A"));
  EXPECT_EQ(a.status, IndexStatus::kReadFailed);
  EXPECT_EQ(a.result_low, 30) << "a short read leaves the result words";

  // A child past the end: the root's leftChild names node nodeCount + 3.
  longer.rootNode = header.rootNode;
  PutHeader(fs, "B.KEY", longer);
  std::string root = NodeBytes(fs, "B.KEY", header.rootNode);
  root[3] = static_cast<char>(header.nodeCount + 3);
  root[4] = 0;
  PutNodeBytes(fs, "B.KEY", header.rootNode, root);
  ASSERT_EQ(engine.Execute("O\\B.KEY\\1").status, IndexStatus::kOk);
  EXPECT_EQ(Issue(engine, Get(1, 1, "")).status, IndexStatus::kReadFailed);
  // And one within nodeCount but outside it: the header's own count.
  PutHeader(fs, "B.KEY", header);
  ASSERT_EQ(engine.Execute("O\\B.KEY\\1").status, IndexStatus::kOk);
  EXPECT_EQ(Issue(engine, Get(1, 1, "")).status, IndexStatus::kReadFailed);
}

TEST(KeyWalkTest, TreeDeeperThanSevenLevels) {
  testing::MemoryFileSystem fs;
  WritePair(fs, "D.KEY", Shape(12, 2, 2), RandomEntries(1093, 12, 2, 8), 1093);
  ASSERT_EQ(HeaderOf(fs, "D.KEY").treeHeight, 8);
  IndexEngine engine(fs);
  ASSERT_EQ(engine.Execute("O\\D.KEY\\1").status, IndexStatus::kOk);
  ASSERT_EQ(engine.Execute("T\\1").result_low, 1093);
  for (const char* text : {"A", "b", "\xff", "1020"}) {
    IndexAnswer a = engine.Execute(Get(1, 1, text));
    EXPECT_EQ(a.status, IndexStatus::kTooDeep) << text;
    EXPECT_EQ(a.result_low, 1093) << text;
  }
  EXPECT_EQ(Issue(engine, "N\\1").status, IndexStatus::kReadFailed);
}

// Damage a valid pair one byte at a time and run every walking command on
// it: each must end with a status, never a crash, a read outside a buffer
// or an endless walk; and the damage is seen: the checker reports it, or
// else both walks of both key numbers answer as on the undamaged pair.
TEST(KeyWalkTest, DamagedFilesAreReportedOrChangeNothing) {
  testing::MemoryFileSystem fs;
  KeyFileShape shape = Shape(6, 3, 2);
  std::vector<KeyFileEntry> entries = RandomEntries(30, 6, 2, 21);
  WritePair(fs, "F.KEY", shape, entries, 30);
  const std::string nodes = fs.Contents("F.KEY");
  const std::string map = fs.Contents("F.MAP");
  KeyHeader header = HeaderOf(fs, "F.KEY");
  ASSERT_GE(header.treeHeight, 3);
  const std::set<IndexStatus> allowed = {
      IndexStatus::kOk,         IndexStatus::kIntegerKeys, IndexStatus::kTooDeep,
      IndexStatus::kKeyTooLong, IndexStatus::kBetween,     IndexStatus::kBeforeFirst,
      IndexStatus::kAfterLast,  IndexStatus::kNoRecords,   IndexStatus::kReadFailed};

  IndexEngine engine(fs);
  // Every answer of a fresh engine to: open, count, and for each key number
  // its walk forward from the first entry and back, each step bounded.
  auto walks = [&]() {
    std::vector<std::pair<IndexStatus, std::uint32_t>> answers;
    IndexEngine walker(fs);
    auto issue = [&](const std::string& command) {
      Answer a = Issue(walker, command);
      EXPECT_TRUE(allowed.count(a.status)) << command << " answered " << int(a.status);
      answers.emplace_back(a.status, a.record);
      return a.status;
    };
    issue("O\\F.KEY\\1");
    issue("T\\1");
    for (int k : {1, 2}) {
      issue(Get(k, 1, ""));
      for (const char* step : {"N\\1", "P\\1"}) {
        for (int i = 0; i < 40 && issue(step) == IndexStatus::kOk; ++i) {
        }
      }
    }
    return answers;
  };
  const auto undamaged = walks();
  ASSERT_TRUE(CheckKeyFiles(fs, "F.KEY").ok);
  int reported = 0, unchanged = 0;
  auto exercise = [&](const std::string& what) {
    SCOPED_TRACE(what);
    IndexStatus open = engine.Execute("O\\F.KEY\\1").status;
    ASSERT_TRUE(open == IndexStatus::kOk || open == IndexStatus::kReadFailed);
    for (const char* get : {"G\\1\\1\\B", "G\\2\\1\\3000", "G\\2\\1\\1010"}) {
      EXPECT_TRUE(allowed.count(engine.Execute(get).status)) << get;
    }
    KeyFileCheck check = CheckKeyFiles(fs, "F.KEY");
    bool same = walks() == undamaged;
    EXPECT_TRUE(!check.ok || same) << "the checker passed a damage that changes the walks";
    EXPECT_EQ(check.ok, check.problem.empty());
    (check.ok ? unchanged : reported)++;
  };

  std::mt19937 random(77);
  for (std::size_t at = 0; at < 20; ++at) {
    for (int value : {0, 1, 2, 3, 8, 0x7f, 0xff}) {
      std::string damaged = map;
      damaged[at] = static_cast<char>(value);
      fs.SetFile("F.MAP", damaged);
      exercise("map byte " + std::to_string(at) + " = " + std::to_string(value));
    }
  }
  fs.SetFile("F.MAP", map);
  for (std::uint32_t n = 1; n <= header.nodeCount; ++n) {
    int count = static_cast<unsigned char>(nodes[(n - 1) * kNodeSize]);
    std::size_t used = kNodePrefixSize + count * header.entry_size();
    for (std::size_t at = 0; at < used; ++at) {
      std::size_t offset = (n - 1) * kNodeSize + at;
      for (int flip : {0xff, 1 << (random() % 8)}) {
        std::string damaged = nodes;
        damaged[offset] = static_cast<char>(damaged[offset] ^ flip);
        fs.SetFile("F.KEY", damaged);
        exercise("node " + std::to_string(n) + " byte " + std::to_string(at));
      }
    }
  }
  // Links turned into cycles: every child of the root names the root.
  std::string cyclic = nodes;
  std::size_t root_at = (header.rootNode - 1) * kNodeSize;
  int count = static_cast<unsigned char>(cyclic[root_at]);
  for (int j = 0; j <= count; ++j) {
    std::size_t at = root_at + (j == 0 ? 3 : kNodePrefixSize + j * header.entry_size() - 2);
    cyclic[at] = static_cast<char>(header.rootNode);
    cyclic[at + 1] = 0;
  }
  fs.SetFile("F.KEY", cyclic);
  exercise("cycle");
  fs.SetFile("F.KEY", nodes.substr(0, nodes.size() - 700));
  exercise("cut short");
  EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace tabula::archive
