/*
 * Words for file error numbers, and the folder part of a path.
 */
#include "platform/file.h"

#include <cstring>

namespace tabula::platform {

std::string ErrorText(int error) {
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/", and "x/y/z" gives "x/y".
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace tabula::platform
