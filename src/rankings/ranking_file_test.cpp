// The output file of a listing: CR LF lines, flushing, and the failures that
// go to the error trap.
#include "rankings/ranking_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

#include "platform/failure.h"
#include "testing/memory_file_system.h"

namespace tabula::rankings {
namespace {

using platform::Location;

TEST(RankingFile, LinesReachTheFileWhenFlushedAndOnEveryWayOut) {
  testing::MemoryFileSystem files;
  files.SetFile("ASS.TXT", "old contents\r\n");
  {
    RankingFile file(files, "ASS.TXT");
    EXPECT_EQ(files.Contents("ASS.TXT"), "");  // replaced, not appended to
    file.WriteLine("TITLE");
    file.WriteLine("");
    EXPECT_EQ(files.Contents("ASS.TXT"), "");
    file.Flush();
    EXPECT_EQ(files.Contents("ASS.TXT"), "TITLE\r\n\r\n");
    file.WriteLine("\x82\xb3 line");  // code page 437 bytes pass unchanged
  }
  EXPECT_EQ(files.Contents("ASS.TXT"), "TITLE\r\n\r\n\x82\xb3 line\r\n");

  // A long listing hands its lines to the system as it goes.
  {
    RankingFile file(files, "U16.TXT");
    const std::string line(73, 'x');
    std::size_t written = 0;
    while (written < RankingFile::kFlushBytes) {
      file.WriteLine(line);
      written += line.size() + 2;
    }
    EXPECT_EQ(files.Contents("U16.TXT").size(), written);
  }

  // Left by an exception, as on the way to the error trap.
  try {
    RankingFile file(files, "FEM.TXT");
    file.WriteLine("shown");
    throw std::runtime_error("device failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(files.Contents("FEM.TXT"), "shown\r\n");
}

TEST(RankingFile, FailuresCarryTheirLocationAndCode) {
  struct Case {
    const char* what;
    std::function<void(testing::MemoryFileSystem&)> fault;
    Location where;
    int code;
  };
  const Case cases[] = {
      {"create refused", [](auto& fs) { fs.FailOpen("U20.TXT", EACCES); },
       Location::kRankingFileCreate, platform::code::kPermissionDenied},
      {"disk full at the first line", [](auto& fs) { fs.FailWrites("U20.TXT", ENOSPC); },
       Location::kRankingFileWrite, platform::code::kDiskFull},
      {"device failure at the third line", [](auto& fs) { fs.FailWrites("U20.TXT", EIO, 2); },
       Location::kRankingFileWrite, platform::code::kDeviceFailure},
      {"close fails", [](auto& fs) { fs.FailClose("U20.TXT", EIO); }, Location::kRankingFileClose,
       platform::code::kDeviceFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MemoryFileSystem files;
    c.fault(files);
    try {
      RankingFile file(files, "U20.TXT");
      for (int i = 0; i < 3; ++i) file.WriteLine("line");
      file.Close();
      ADD_FAILURE() << "no failure";
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.where(), c.where);
      EXPECT_EQ(failure.code(), c.code);
      EXPECT_EQ(failure.file(), "U20.TXT");
    }
  }
}

}  // namespace
}  // namespace tabula::rankings
