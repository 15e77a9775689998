// The bytes of a rating list, from the text file itself or from the one
// text file inside the zip file it was downloaded as. Both are read through
// the platform's file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file.h"

namespace tabula::import {

class ListSource {
 public:
  virtual ~ListSource() = default;
  // Reads the next bytes into `out`; *got 0 at the end. Gives "" or what
  // went wrong.
  virtual std::string Read(std::span<char> out, std::size_t* got) = 0;
  // The list's size in bytes (uncompressed), 0 when not known.
  virtual std::uint64_t Size() const = 0;
  // "zip" or "text".
  virtual const char* Kind() const = 0;
};

// Opens `path`: a zip file (by its first bytes, an empty zip included) gives the one entry whose
// name ends in ".txt" (any case), or its only entry; anything else is read
// as the text itself. Gives "" or a problem for one line.
std::string OpenListSource(platform::FileSystem& files, const std::string& path,
                           std::unique_ptr<ListSource>* source);

}  // namespace tabula::import
