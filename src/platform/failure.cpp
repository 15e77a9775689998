/*
 * Maps errno values onto the trap's error codes and builds, copies and describes Failure
 * exceptions. ThrowSystemFailure throws a Failure that carries the code CodeForErrno gives, and
 * Describe turns a failure into a stderr line, preferring its detail, then the system's words,
 * then the bare code.
 */
#include "platform/failure.h"

#include <cerrno>

#include "platform/file.h"

namespace tabula::platform {

int CodeForErrno(int error_number) {
  switch (error_number) {
    case EIO:
    case ENXIO:
    case ENODEV:
      return code::kDeviceFailure;
    case ENOENT:
    case kNotRegularFile:  // no file to read stands at the name
      return code::kFileNotFound;
    case ENOTDIR:
      return code::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return code::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return code::kDiskFull;
    case EMFILE:
    case ENFILE:
      return code::kTooManyFiles;
    case EBADF:
      return code::kBadFileNumber;
    // Any errno not listed, EINVAL for one, becomes kOtherFailure (51).
    default:
      return code::kOtherFailure;
  }
}

Failure::Failure(Location where, int code, std::string file, int system_error, std::string detail)
    : std::runtime_error("failure " + std::to_string(static_cast<int>(where)) + " " +
                         std::to_string(code)),
      where_(where),
      code_(code),
      file_(std::move(file)),
      system_error_(system_error),
      detail_(std::move(detail)) {}

Failure Failure::AtRecord(Location where, int code, std::string file, std::uint64_t record) {
  // A record failure carries no errno, so Describe shows "error N" unless WithDetail gives it
  // words.
  Failure failure(where, code, std::move(file), 0);
  failure.record_ = record;
  return failure;
}

Failure Failure::WithDetail(std::string detail) const {
  // Copies every field, record_ included, and replaces only the detail.
  Failure failure = *this;
  failure.detail_ = std::move(detail);
  return failure;
}

std::string Failure::Describe() const {
  std::string line = "tabula: ";
  if (!file_.empty()) line += file_ + ": ";
  if (!detail_.empty()) {
    line += detail_;
  } else if (system_error_ != 0) {
    line += ErrorText(system_error_);
  } else {
    line += "error " + std::to_string(code_);
  }
  // The location and the code close the line whichever words came before.
  line += " (location " + std::to_string(location_number()) + ", code " + std::to_string(code_) + ")";
  return line;
}

void ThrowSystemFailure(Location where, int error_number, const std::string& file) {
  throw Failure(where, CodeForErrno(error_number), file, error_number);
}

}  // namespace tabula::platform
