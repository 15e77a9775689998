/*
 * Checks that errno values map to the trap's codes and that Describe builds the stderr line from
 * the file, the system's words, the location and the code.
 */
#include "platform/failure.h"

#include "platform/file.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tabula::platform {
namespace {

TEST(FailureTest, ErrnoValuesMapToTheTrapsCodes) {
  struct Case {
    int error;
    int code;
  } cases[] = {{EIO, code::kDeviceFailure}, {ENOENT, code::kFileNotFound},
               {EACCES, code::kPermissionDenied}, {EROFS, code::kPermissionDenied},
               {ENOSPC, code::kDiskFull}, {EMFILE, code::kTooManyFiles},
               {EINVAL, code::kOtherFailure}, {kNotRegularFile, code::kFileNotFound}};
  // The errno goes into the message so that a failing row is named.
  for (const auto& c : cases) EXPECT_EQ(CodeForErrno(c.error), c.code) << c.error;
  Failure failure(Location::kRankingFileWrite, CodeForErrno(ENOSPC), "ASS.TXT", ENOSPC);
  EXPECT_EQ(failure.location_number(), 4);
  EXPECT_EQ(failure.Describe(),
            "tabula: ASS.TXT: No space left on device (location 4, code 61)");
  // kNotRegularFile is worded by ErrorText rather than by strerror, and it maps to file not found
  // (53).
  Failure planted(Location::kPlayerFileOpen, CodeForErrno(kNotRegularFile), "TABULA.TXT",
                  kNotRegularFile);
  EXPECT_EQ(planted.Describe(),
            "tabula: TABULA.TXT: not a regular file (location 1, code 53)");
}

}  // namespace
}  // namespace tabula::platform
