/*
 * Exercises StopSignals in place, each test against its own pair of temporary files. The fixture
 * creates the files in a folder named after the process ID and removes that folder afterwards. The
 * tests that must end the process run inside gtest death tests, and the parent then looks at what
 * was left on disk.
 */
#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tabula::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMessage = "FPI: interrotto, chiavi non ricostruite\n";

class StopSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID in the name keeps concurrent test runs out of each other's files.
    folder_ = fs::temp_directory_path() / ("stop-signals-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    node_ = (folder_ / "T.NEW.KEY").string();
    map_ = (folder_ / "T.NEW.MAP").string();
    std::ofstream(node_) << "nodes";
    std::ofstream(map_) << "map";
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  std::string node_, map_;
};

TEST_F(StopSignalsTest, FirstSignalIsOnlyNoted) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // A new instance on each pass resets the noted signal, and the previous one's destructor has
    // put back the old handlers.
    StopSignals signals({node_, map_}, kMessage);
    EXPECT_EQ(signals.Received(), 0);
    ::raise(signal_number);
    EXPECT_EQ(signals.Received(), signal_number);
    // The first signal removes nothing; removing the files is left to the work.
    EXPECT_TRUE(fs::exists(node_));
  }
}

TEST_F(StopSignalsTest, HeldBackSignalArrivesOnRelease) {
  StopSignals signals({node_, map_}, kMessage);
  signals.HoldBack();
  ::raise(SIGTERM);
  // Still 0 while the signal is blocked: it is pending, not yet handled.
  EXPECT_EQ(signals.Received(), 0);
  signals.Release();
  EXPECT_EQ(signals.Received(), SIGTERM);
}

TEST_F(StopSignalsTest, SecondSignalRemovesTemporaryFilesAndEnds) {
  // Runs the block in a child process and matches its stderr against the message. "still running"
  // never appears because the handler exits at the second raise.
  EXPECT_EXIT(
      {
        StopSignals signals({node_, map_}, kMessage);
        ::raise(SIGINT);
        ::raise(SIGTERM);
        std::fprintf(stderr, "still running\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "FPI: interrotto");
  // The child removed the files, and the parent sees it through the shared file system.
  EXPECT_FALSE(fs::exists(node_));
  EXPECT_FALSE(fs::exists(map_));
}

TEST_F(StopSignalsTest, NamesTheHandlerCannotHoldAreRefusedNotDropped) {
  // Exactly kMostFiles names are accepted, even when all of them are the same name.
  const std::vector<std::string> most(StopSignals::kMostFiles, node_);
  { StopSignals signals(most, kMessage); }
  std::vector<std::string> one_more = most;
  one_more.push_back(map_);
  EXPECT_THROW(StopSignals(one_more, kMessage), std::length_error);
  EXPECT_THROW(StopSignals({std::string(StopSignals::kLongestName + 1, 'x')}, kMessage),
               std::length_error);
}

TEST_F(StopSignalsTest, EndBySignalEndsByTheSignalReceived) {
  EXPECT_EXIT(
      {
        StopSignals signals({node_, map_}, kMessage);
        ::raise(SIGHUP);
        signals.EndBySignal();
      },
      ::testing::KilledBySignal(SIGHUP), "");
  // EndBySignal removes nothing, so the files survive the process killed by SIGHUP.
  EXPECT_TRUE(fs::exists(node_)) << "the rebuild removes them itself on this way";
}

}  // namespace
}  // namespace tabula::platform
