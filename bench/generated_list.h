// The list the benchmarks share: 2,000,000 generated players with the key
// files the rebuild utility makes for them, built once per run, in memory
// and, when asked, in a temporary folder made the current folder (the
// program's files have fixed names in the current folder).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fpi/rebuild.h"
#include "genlist/player_generator.h"
#include "testing/memory_file_system.h"

namespace tabula::bench {

inline constexpr std::uint32_t kPlayers = 2'000'000;
inline constexpr std::uint64_t kSeed = 2026;

inline testing::MemoryFileSystem& GeneratedList() {
  static testing::MemoryFileSystem* files = [] {
    auto* fs = new testing::MemoryFileSystem;
    fs->SetFile("TABULA.TXT", genlist::GeneratePlayers(kSeed, kPlayers));
    fpi::RebuildOptions options;
    options.verify = false;
    fpi::RebuildResult result = fpi::RebuildKeyFiles(*fs, "TABULA", nullptr, options);
    if (result.outcome != fpi::RebuildResult::Outcome::kDone) {
      std::fprintf(stderr, "rebuild failed: %s\n", result.message.c_str());
      std::abort();
    }
    return fs;
  }();
  return *files;
}

// Writes the generated list into a new temporary folder and makes it the
// current folder; the folder and everything in it go at exit.
inline void UseGeneratedListFolder() {
  static const std::string* folder = [] {
    testing::MemoryFileSystem& memory = GeneratedList();
    char name[] = "/tmp/tabula-bench-XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0) std::abort();
    for (const char* file : {"TABULA.TXT", "TABULA.KEY", "TABULA.MAP"}) {
      std::string bytes = memory.Contents(file);
      std::FILE* out = std::fopen(file, "wb");
      if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        std::abort();
      }
      std::fclose(out);
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return new std::string(name);
  }();
  (void)folder;
}

}  // namespace tabula::bench
