// Zip files as downloaded, made with libzip, for the tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tabula::import {

// The bytes of a zip holding `entries` (name, contents); made on disk, since
// that is where libzip writes, and removed again.
inline std::string ZipOf(const std::map<std::string, std::string>& entries) {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("import-test-" + std::to_string(::getpid()) + ".zip"))
                         .string();
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::filesystem::remove(path);
  return bytes.str();
}

}  // namespace tabula::import
