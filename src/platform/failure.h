// Run-time failures that reach the program-wide error trap: a location number
// (where it arose) and an error code (what went wrong). The tables of both
// live here and nowhere else.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tabula::platform {

// Where a failure can arise. The numbers appear on the screen in the error
// line, so they never change once given out.
enum class Location : int {
  kPlayerFileOpen = 1,
  kPlayerFileRead = 2,
  kRankingFileCreate = 3,
  kRankingFileWrite = 4,
  kRankingFileClose = 5,
  kRebuildCommand = 6,
  kPlayerFileClose = 7,
};

// Error codes shown by the trap.
namespace code {
constexpr int kBadFileNumber = 52;
constexpr int kFileNotFound = 53;
constexpr int kDeviceFailure = 57;  // device input/output failure: back to the main menu
constexpr int kDiskFull = 61;
constexpr int kPastEndOfFile = 62;
constexpr int kBadRecordNumber = 63;
constexpr int kTooManyFiles = 67;
constexpr int kPermissionDenied = 70;
constexpr int kPathNotFound = 76;
constexpr int kOtherFailure = 51;
}  // namespace code

// The trap's code for an errno value.
int CodeForErrno(int error_number);

class Failure : public std::runtime_error {
 public:
  // `file` names the file involved (may be empty); `system_error` is the errno
  // behind the failure, 0 when there is none; `detail` replaces the system's
  // message on the stderr line when it is not empty.
  Failure(Location where, int code, std::string file, int system_error, std::string detail = "");
  // A failure about record `record` (from 1) of `file`, without words: the
  // layer that shows it says what it means.
  static Failure AtRecord(Location where, int code, std::string file, std::uint64_t record);

  Location where() const { return where_; }
  int location_number() const { return static_cast<int>(where_); }
  int code() const { return code_; }
  const std::string& file() const { return file_; }
  int system_error() const { return system_error_; }
  const std::string& detail() const { return detail_; }
  std::uint64_t record() const { return record_; }  // 0: no record concerned
  // The same failure, with `detail` as its words.
  Failure WithDetail(std::string detail) const;

  // One plain line for stderr: the file and what went wrong.
  std::string Describe() const;

 private:
  Location where_;
  int code_;
  std::string file_;
  int system_error_;
  std::string detail_;
  std::uint64_t record_ = 0;
};

// Throws the Failure for a failed system call on `file`.
[[noreturn]] void ThrowSystemFailure(Location where, int error_number, const std::string& file);

}  // namespace tabula::platform
