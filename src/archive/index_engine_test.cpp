// The command reader and the commands that open, close and count: "O",
// "K", "T" and "X".
#include "archive/index_engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "testing/key_test_support.h"
#include "archive/key_writer.h"
#include "testing/memory_file_system.h"

namespace tabula::archive {
namespace {

using testing::HeaderOf;
using testing::PutHeader;
using testing::WritePair;

// T splits this through SetResult into the low word 5 and the high word 3, which the tests read
// back through "T" and "X".
constexpr std::uint32_t kLastRecord = 0x00030005;  // low word 5, high word 3

// Each test starts from one pair, TABULA.KEY with its map TABULA.MAP, holding two entries of key
// number 1 with 4-byte keys. The header is then rewritten so that "T" has a record number with a
// nonzero high word to report.
class IndexEngineTest : public ::testing::Test {
 protected:
  IndexEngineTest() {
    KeyFileShape shape;
    shape.key_length = 4;
    shape.key_count = 1;
    WritePair(fs_, "TABULA.KEY", shape, {{1, "Abc", 1}, {1, "Bcd", 2}}, 2);
    KeyHeader header = HeaderOf(fs_, "TABULA.KEY");
    header.lastRecordNumber = kLastRecord;
    PutHeader(fs_, "TABULA.KEY", header);
  }

  IndexStatus Status(std::string_view command) { return engine_.Execute(command).status; }
  // "X" copies the high word into the low one, so this overwrites the low word. Read the low word
  // first.
  std::uint16_t High() { return engine_.Execute("X").result_low; }

  testing::MemoryFileSystem fs_;
  // Members are built in declaration order, so fs_ exists before the engine that keeps a reference
  // to it.
  IndexEngine engine_{fs_};
};

struct CommandCase {
  const char* command;
  IndexStatus status;
};

// Run with key file 1 open and the result words at 5 (low) and 3 (high).
TEST_F(IndexEngineTest, ReadsCommands) {
  const std::string long_text(300, 'A');
  // A first character below '0' becomes the separator, so " T 1" reads with blanks as separators,
  // while "/T\1" fails because '\' no longer separates. Slot 20 is in range but closed. "N" before
  // any get has an empty path, which LoadPath refuses.
  const CommandCase cases[] = {
      {"", IndexStatus::kMalformed},
      {"Z\\1", IndexStatus::kMalformed},
      {"t\\1", IndexStatus::kMalformed},
      {"T", IndexStatus::kMalformed},
      {"T1", IndexStatus::kMalformed},
      {"T\\", IndexStatus::kMalformed},
      {"T\\1 ", IndexStatus::kMalformed},  // a blank after the file number
      {"T\\1\\", IndexStatus::kMalformed},
      {"T\\1x", IndexStatus::kMalformed},
      {"T\\-1", IndexStatus::kMalformed},
      {"T\\0", IndexStatus::kMalformed},
      {"T\\21", IndexStatus::kMalformed},
      {"T\\0001", IndexStatus::kMalformed},  // four characters
      {"T\\1", IndexStatus::kOk},
      {"T\\01", IndexStatus::kOk},
      {"T\\001", IndexStatus::kOk},
      {"T\\  1", IndexStatus::kOk},  // blanks before the number
      {"T\\20", IndexStatus::kNotOpen},
      {"/T/1", IndexStatus::kOk},  // a separator of its own, below '0'
      {"/T\\1", IndexStatus::kMalformed},
      {" T 1", IndexStatus::kOk},
      {"K\\1 ", IndexStatus::kMalformed},
      {"K\\2", IndexStatus::kNotOpen},
      {"N\\1\\", IndexStatus::kMalformed},
      {"P\\1 ", IndexStatus::kMalformed},
      {"N\\1", IndexStatus::kReadFailed},  // no get yet
      {"G\\1\\1\\", IndexStatus::kMalformed},  // empty key text at the end
      {"G\\1\\1", IndexStatus::kMalformed},
      {"G\\1\\1\\\\", IndexStatus::kOk},  // empty text before a separator: length 0
      {"G\\1\\1\\Bc\\rest", IndexStatus::kOk},
      {"G\\1\\1\\Abcd", IndexStatus::kBetween},  // exactly the key length
      {"G\\1\\1\\Abcde", IndexStatus::kKeyTooLong},
      {"G\\256\\1\\A", IndexStatus::kMalformed},
      {"G\\0001\\1\\A", IndexStatus::kOk},
      {"G\\00001\\1\\A", IndexStatus::kMalformed},
      {"G\\ 1\\ 1\\A", IndexStatus::kOk},
      {"G\\x\\1\\A", IndexStatus::kMalformed},
      {"G\\1\\21\\A", IndexStatus::kMalformed},
      {"G\\1\\2\\A", IndexStatus::kNotOpen},
      {"G\\1\\2\\", IndexStatus::kNotOpen},  // a closed slot comes before the empty text
      {"G\\1\\1\\~", IndexStatus::kAfterLast},
      {"O\\TABULA.KEY", IndexStatus::kMalformed},
      {"OTABULA.KEY\\1", IndexStatus::kMalformed},
      {"O\\\\1", IndexStatus::kMalformed},  // no node file name
      {"O\\TABULA.KEY\\001", IndexStatus::kMalformed},  // more than two characters
      {"O\\TABULA.KEY\\21", IndexStatus::kMalformed},
      {"O\\TABULA.KEY\\01", IndexStatus::kOk},
      {"O\\TABULA.KEY\\other\\1", IndexStatus::kOk},  // name up to the next separator
      {"O\\MISSING.KEY\\2", IndexStatus::kOpenFailed},
      {"X", IndexStatus::kOk},
      {"Xanything\\at all", IndexStatus::kOk},
  };
  // Each case gets a fresh engine on the shared files and is opened and counted first, so the
  // words start at 5 (low) and 3 (high).
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.command);
    IndexEngine engine(fs_);
    ASSERT_EQ(engine.Execute("O\\TABULA.KEY\\1").status, IndexStatus::kOk);
    ASSERT_EQ(engine.Execute("T\\1").result_low, 5);
    EXPECT_EQ(engine.Execute(c.command).status, c.status);
    // These three statuses return before SetResult or FileError runs, so neither word may move.
    if (c.status == IndexStatus::kMalformed || c.status == IndexStatus::kNotOpen ||
        c.status == IndexStatus::kKeyTooLong) {
      EXPECT_EQ(engine.Execute("X").result_low, 3) << "high word changed";
      // A second "X" shows that "X" copies the high word without changing it.
      EXPECT_EQ(engine.Execute("X").result_low, 3);
    }
  }
  // The get is 6 + 300 = 306 characters, over the 255 the reader allows, so the engine never sees
  // it.
  EXPECT_EQ(Status("G\\1\\1\\" + long_text), IndexStatus::kMalformed);  // over 255 characters
}

TEST_F(IndexEngineTest, MalformedCommandsLeaveTheResultWords) {
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  ASSERT_EQ(Status("T\\1"), IndexStatus::kOk);
  // The blank after the number makes the reader refuse the text. Malformed() then answers with the
  // low word that "T" left.
  IndexAnswer answer = engine_.Execute("T\\1 ");
  EXPECT_EQ(answer.status, IndexStatus::kMalformed);
  EXPECT_EQ(answer.result_low, 5);
  EXPECT_EQ(High(), 3);
}

TEST_F(IndexEngineTest, FirstOpenOfTheRun) {
  // On a fresh engine both words start at 0, and a close of a slot that is not open writes
  // neither.
  IndexAnswer close = engine_.Execute("K\\1");
  EXPECT_EQ(close.status, IndexStatus::kNotOpen);
  EXPECT_EQ(close.result_low, 0);
  EXPECT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  IndexAnswer count = engine_.Execute("T\\1");
  EXPECT_EQ(count.status, IndexStatus::kOk);
  EXPECT_EQ(count.result_low, 5);
  EXPECT_EQ(High(), 3);
}

TEST_F(IndexEngineTest, MapFileMissing) {
  fs_.Remove("TABULA.MAP");
  IndexAnswer open = engine_.Execute("O\\TABULA.KEY\\1");
  EXPECT_EQ(open.status, IndexStatus::kOpenFailed);
  EXPECT_EQ(open.result_low, ENOENT);
  // ENOENT is not EIO, so FileError leaves the high word alone. It reads 0 only because nothing
  // has set it yet.
  EXPECT_EQ(High(), 0);  // "X" makes the low word equal the high word
  IndexAnswer count = engine_.Execute("T\\1");
  // The slot is marked open only after the map header has been read, so a failed map open leaves
  // it closed.
  EXPECT_EQ(count.status, IndexStatus::kNotOpen);
  EXPECT_EQ(count.result_low, 0);
}

TEST_F(IndexEngineTest, NodeFileMissing) {
  fs_.Remove("TABULA.KEY");
  IndexAnswer open = engine_.Execute("O\\TABULA.KEY\\1");
  EXPECT_EQ(open.status, IndexStatus::kOpenFailed);
  EXPECT_EQ(open.result_low, ENOENT);
  // The map header was read before the node file failed to open, so the slot counts as open and
  // "T" answers from that header.
  IndexAnswer count = engine_.Execute("T\\1");
  EXPECT_EQ(count.status, IndexStatus::kOk);
  EXPECT_EQ(count.result_low, 5);
  IndexAnswer get = engine_.Execute("G\\1\\1\\A");
  // Node() finds no node file and fails without touching the result words, so the low word keeps
  // 5.
  EXPECT_EQ(get.status, IndexStatus::kReadFailed);
  EXPECT_EQ(get.result_low, 5);
  EXPECT_EQ(Status("N\\1"), IndexStatus::kReadFailed);
}

TEST_F(IndexEngineTest, NodeFileMissingAfterAWalkIsNotServedFromBuffers) {
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  ASSERT_EQ(Status("G\\1\\1\\A"), IndexStatus::kOk);
  fs_.Remove("TABULA.KEY");
  // Open forgets every level buffer before opening anything. The nodes the earlier get buffered
  // therefore cannot answer the next get.
  EXPECT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOpenFailed);
  EXPECT_EQ(Status("G\\1\\1\\A"), IndexStatus::kReadFailed);
}

TEST_F(IndexEngineTest, MapFileShorterThanItsHeader) {
  fs_.SetFile("TABULA.MAP", fs_.Contents("TABULA.MAP").substr(0, 127));
  // A map shorter than the header gives a short read with no error code, so the open fails and the
  // slot stays closed.
  EXPECT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kReadFailed);
  EXPECT_EQ(Status("T\\1"), IndexStatus::kNotOpen);
}

struct FaultCase {
  const char* what;
  int error;
  IndexStatus status;
};

TEST_F(IndexEngineTest, FailedOpensAndReadsGiveTheErrorCode) {
  const FaultCase cases[] = {
      {"open map", EACCES, IndexStatus::kOpenFailed},
      {"open map", EIO, IndexStatus::kDeviceError},
      {"open node", EACCES, IndexStatus::kOpenFailed},
      {"open node", EIO, IndexStatus::kDeviceError},
      {"read map", EINVAL, IndexStatus::kReadFailed},
      {"read map", EIO, IndexStatus::kDeviceError},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.error));
    std::string what = c.what;
    std::string path = what.ends_with("map") ? "TABULA.MAP" : "TABULA.KEY";
    if (what.starts_with("open")) {
      fs_.FailOpen(path, c.error);
    } else {
      fs_.FailReads(path, c.error);
    }
    IndexEngine engine(fs_);
    // On a fresh engine this count finds the slot closed and changes nothing.
    engine.Execute("T\\1");
    IndexAnswer open = engine.Execute("O\\TABULA.KEY\\1");
    EXPECT_EQ(open.status, c.status);
    EXPECT_EQ(open.result_low, c.error);
    // Only EIO clears the high word. Other errors keep it, and every error puts its code in the
    // low word.
    if (c.status == IndexStatus::kDeviceError) {
      EXPECT_EQ(engine.Execute("X").result_low, 0);
    }
    // The file system is shared by every case, so its faults must be cleared before the next one.
    fs_.ClearFaults();
  }
}

TEST_F(IndexEngineTest, FailedNodeReadGivesTheErrorCode) {
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  ASSERT_EQ(Status("T\\1"), IndexStatus::kOk);
  fs_.FailReads("TABULA.KEY", EINVAL);
  // The open forgot every level buffer, so this get must read the root node and meets the injected
  // error.
  IndexAnswer get = engine_.Execute("G\\1\\1\\A");
  EXPECT_EQ(get.status, IndexStatus::kReadFailed);
  EXPECT_EQ(get.result_low, EINVAL);
  // EINVAL is not EIO, so the high word keeps the 3 that "T" set.
  EXPECT_EQ(High(), 3);
  fs_.FailReads("TABULA.KEY", EIO);
  get = engine_.Execute("G\\1\\1\\A");
  EXPECT_EQ(get.status, IndexStatus::kDeviceError);
  EXPECT_EQ(get.result_low, EIO);
  // A failed read clears its level buffer, so this get reads the file again rather than using a
  // buffered node.
  EXPECT_EQ(High(), 0);
  fs_.ClearFaults();
  fs_.ShortReads("TABULA.KEY");
  // The EIO above cleared the high word, so "T" sets both words again before the short-read check.
  ASSERT_EQ(Status("T\\1"), IndexStatus::kOk);
  get = engine_.Execute("G\\1\\1\\A");
  EXPECT_EQ(get.status, IndexStatus::kReadFailed);
  EXPECT_EQ(get.result_low, 5) << "a short read leaves the result words";
}

TEST_F(IndexEngineTest, CloseFailures) {
  // The node file fails to close: the map file stays open, the slot is closed.
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  fs_.FailClose("TABULA.KEY", EBADF);
  // Close marks the slot closed before closing its files. When the node file fails, the map file
  // is still held.
  IndexAnswer close = engine_.Execute("K\\1");
  EXPECT_EQ(close.status, IndexStatus::kCloseFailed);
  EXPECT_EQ(close.result_low, EBADF);
  EXPECT_EQ(Status("T\\1"), IndexStatus::kNotOpen);
  fs_.ClearFaults();
  // Opening again drops what the failed close left behind.
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  fs_.FailClose("TABULA.MAP", EIO);
  close = engine_.Execute("K\\1");
  EXPECT_EQ(close.status, IndexStatus::kDeviceError);
  EXPECT_EQ(close.result_low, EIO);
  EXPECT_EQ(High(), 0);
  fs_.ClearFaults();
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  EXPECT_EQ(Status("K\\1"), IndexStatus::kOk);
  EXPECT_EQ(Status("K\\1"), IndexStatus::kNotOpen);
}

TEST_F(IndexEngineTest, CloseThenOpenAgain) {
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  ASSERT_EQ(Status("K\\1"), IndexStatus::kOk);
  // A successful close sets the high word to 0.
  EXPECT_EQ(High(), 0);
  EXPECT_EQ(Status("T\\1"), IndexStatus::kNotOpen);
  EXPECT_EQ(Status("G\\1\\1\\A"), IndexStatus::kNotOpen);
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  // A get compares only 1 + text-length bytes of each entry: here the key number and 'B'. Entry
  // "Bcd" matches exactly, which gives kOk and its record number 2.
  IndexAnswer get = engine_.Execute("G\\1\\1\\B");
  EXPECT_EQ(get.status, IndexStatus::kOk);
  EXPECT_EQ(get.result_low, 2);
}

TEST_F(IndexEngineTest, CountReadsNothing) {
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  fs_.ResetReadCounts();
  // Count answers from the header read at open, so injected read faults cannot reach it.
  fs_.FailReads("TABULA.MAP", EIO);
  fs_.FailReads("TABULA.KEY", EIO);
  EXPECT_EQ(Status("T\\1"), IndexStatus::kOk);
  EXPECT_EQ(Status("X"), IndexStatus::kOk);
  EXPECT_EQ(fs_.ReadCount("TABULA.MAP") + fs_.ReadCount("TABULA.KEY"), 0);
}

TEST_F(IndexEngineTest, ReopeningReadsAChangedFileAfresh) {
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  ASSERT_EQ(engine_.Execute("G\\1\\1\\B").result_low, 2);
  KeyFileShape shape;
  shape.key_length = 4;
  shape.key_count = 1;
  WritePair(fs_, "TABULA.KEY", shape, {{1, "Bcd", 7}}, 7);
  // The slot keeps the header and nodes from its first open, so the rewritten pair is not seen
  // yet.
  EXPECT_EQ(engine_.Execute("G\\1\\1\\B").result_low, 2) << "the old files stay open";
  ASSERT_EQ(Status("O\\TABULA.KEY\\1"), IndexStatus::kOk);
  EXPECT_EQ(engine_.Execute("G\\1\\1\\B").result_low, 7);
  // Reopening read the new header: its last record number is now 7.
  EXPECT_EQ(engine_.Execute("T\\1").result_low, 7);
}

}  // namespace
}  // namespace tabula::archive
