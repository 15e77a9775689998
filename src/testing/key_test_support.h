// Helpers for the key file tests: pairs written into a MemoryFileSystem,
// header and node bytes patched in place, and a model of the key order that
// answers what the get command must answer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/bytes.h"
#include "archive/key_format.h"
#include "archive/key_writer.h"
#include "testing/memory_file_system.h"

namespace tabula::testing {

using archive::KeyFileEntry;
using archive::KeyFileShape;
using archive::KeyHeader;

inline void WritePair(MemoryFileSystem& fs, const std::string& node_path,
                      const KeyFileShape& shape, std::vector<KeyFileEntry> entries,
                      std::uint32_t last_record_number,
                      std::vector<std::uint32_t> free_records = {}) {
  ASSERT_EQ(archive::WriteKeyFiles(fs, node_path, shape, std::move(entries), last_record_number,
                          free_records),
            0);
}

inline KeyHeader HeaderOf(const MemoryFileSystem& fs, const std::string& node_path) {
  std::string map = fs.Contents(archive::MapFileName(node_path));
  std::array<std::uint8_t, archive::kKeyHeaderSize> bytes{};
  std::copy_n(map.begin(), std::min(map.size(), bytes.size()), bytes.begin());
  return archive::DecodeKeyHeader(bytes);
}

// Rewrites the header of the pair's map file, keeping what follows it.
inline void PutHeader(MemoryFileSystem& fs, const std::string& node_path,
                      const KeyHeader& header) {
  std::string map = fs.Contents(archive::MapFileName(node_path));
  std::array<std::uint8_t, archive::kKeyHeaderSize> bytes = archive::EncodeKeyHeader(header);
  map.replace(0, std::min(map.size(), bytes.size()),
              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  fs.SetFile(archive::MapFileName(node_path), map);
}

// Node n's 1024 bytes.
inline std::string NodeBytes(const MemoryFileSystem& fs, const std::string& node_path,
                             std::uint32_t n) {
  return fs.Contents(node_path).substr((n - 1) * archive::kNodeSize, archive::kNodeSize);
}

inline void PutNodeBytes(MemoryFileSystem& fs, const std::string& node_path,
                         std::uint32_t n, const std::string& bytes) {
  std::string file = fs.Contents(node_path);
  file.replace((n - 1) * archive::kNodeSize, archive::kNodeSize, bytes);
  fs.SetFile(node_path, file);
}

// An entry as the model holds it: the first keyPartLength + 4 bytes of a
// KeyEntry (key number, zero-padded key, big-endian record number).
struct ModelEntry {
  std::string bytes;
  std::uint8_t key_number() const { return static_cast<std::uint8_t>(bytes[0]); }
  std::uint32_t record_number() const {
    std::uint32_t r;
    archive::ReadBe32(archive::AsBytes(bytes), bytes.size() - 4, &r);
    return r;
  }
};

// The key order of a pair as a sorted list, end marker last.
class KeyModel {
 public:
  KeyModel(int key_length, int key_count, const std::vector<KeyFileEntry>& entries)
      : key_length_(key_length) {
    for (const KeyFileEntry& e : entries) entries_.push_back(Encode(e.key_number, e.key, e.record_number));
    entries_.push_back(Encode(static_cast<std::uint8_t>(key_count + 1), "", 0));
    std::sort(entries_.begin(), entries_.end(),
              [](const ModelEntry& a, const ModelEntry& b) {
                return std::lexicographical_compare(
                    a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end(),
                    [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
              });
  }

  // Record numbers of key number k in key order.
  std::vector<std::uint32_t> RecordsOf(std::uint8_t k) const {
    std::vector<std::uint32_t> out;
    for (const ModelEntry& e : entries_) {
      if (e.key_number() == k) out.push_back(e.record_number());
    }
    return out;
  }

  struct Answer {
    int status;  // 0, 12, 13 or 15
    std::uint32_t record_number;
  };

  // What "G" must answer for key number k and text t, by the cases of the
  // get command: the first match, else B or A by their key numbers.
  Answer Get(std::uint8_t k, const std::string& t) const {
    std::string s(1, static_cast<char>(k));
    s += t;
    auto compare = [&](const ModelEntry& e) {
      for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(e.bytes[i]);
        unsigned char y = static_cast<unsigned char>(s[i]);
        if (x != y) return x < y ? -1 : 1;
      }
      return 0;
    };
    std::size_t i = 0;
    while (i < entries_.size() && compare(entries_[i]) < 0) ++i;
    if (i < entries_.size() && compare(entries_[i]) == 0) return {0, entries_[i].record_number()};
    const ModelEntry* above = i < entries_.size() ? &entries_[i] : nullptr;
    const ModelEntry* below = i > 0 ? &entries_[i - 1] : nullptr;
    if (above && above->key_number() == k) {
      if (below && below->key_number() == k) return {12, below->record_number()};
      return {13, above->record_number()};
    }
    return {15, (below ? below : above)->record_number()};
  }

 private:
  ModelEntry Encode(std::uint8_t k, const std::string& key, std::uint32_t record) const {
    ModelEntry e;
    e.bytes.assign(1 + key_length_ + 4, '\0');
    e.bytes[0] = static_cast<char>(k);
    e.bytes.replace(1, key.size(), key);
    std::uint8_t be[4];
    archive::WriteBe32(be, 0, record);
    e.bytes.replace(1 + key_length_, 4, reinterpret_cast<const char*>(be), 4);
    return e;
  }

  int key_length_;
  std::vector<ModelEntry> entries_;
};

// Records with keys drawn from a small alphabet, so that keys repeat, begin
// one another, and hold bytes above 127: key 1 a text of 1..max_length
// characters, key 2 a four-digit rating.
inline std::vector<KeyFileEntry> RandomEntries(std::uint32_t records, int max_length,
                                               int key_count, std::uint32_t seed) {
  std::mt19937 random(seed);
  const std::string alphabet = "ABab \x8d\xff";
  std::vector<KeyFileEntry> entries;
  for (std::uint32_t r = 1; r <= records; ++r) {
    for (int k = 1; k <= key_count; ++k) {
      std::string key;
      if (k % 2 == 1) {
        // Mostly short keys, so that they repeat; now and then a full one.
        int length = random() % 8 == 0 ? max_length
                                        : 1 + static_cast<int>(random() % std::min(max_length, 4));
        for (int i = 0; i < length; ++i) key += alphabet[random() % alphabet.size()];
      } else {
        key = std::to_string(1000 + random() % 40).substr(0, max_length);
      }
      entries.push_back({static_cast<std::uint8_t>(k), key, r});
    }
  }
  return entries;
}

}  // namespace tabula::testing
