// Small archives for screen tests: player records laid out field by field,
// written as TABULA.TXT with the key file pair built from them the way the
// rebuild utility builds it (key 1: the name without trailing blanks, key 2:
// the rating).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/key_writer.h"
#include "archive/player_file.h"
#include "testing/memory_file_system.h"

namespace tabula::testing {

struct PlayerSpec {
  std::string name;
  std::string federation = "ITA";
  std::string rating = "2000";
  std::string flag = "  ";
  std::string birthDate = "    1990";
  std::string code = "";  // "" gives a code from the record number
  std::string title = "  ";
  std::string games = "  0";
};

inline std::string Padded(std::string value, std::size_t width) {
  value.resize(width, ' ');
  return value;
}

inline std::string MakeRecord(const PlayerSpec& p, std::uint32_t record_number) {
  std::string record(archive::kPlayerRecordSize, ' ');
  archive::RecordBuilder(record.data())
      .Text(archive::kCodeField, p.code.empty() ? std::to_string(1000000 + record_number) : p.code)
      .Text(archive::kNameField, p.name)
      .Text(archive::kTitleField, p.title)
      .Text(archive::kFederationField, p.federation)
      .Text(archive::kRatingField, p.rating)
      .Text(archive::kGamesField, p.games)
      .Text(archive::kBirthDateField, p.birthDate)
      .Text(archive::kFlagField, p.flag)
      .End();
  return record;
}

// The same record as a PlayerRecord.
inline archive::PlayerRecord MakePlayerRecord(const PlayerSpec& p, std::uint32_t record_number = 1) {
  std::string bytes = MakeRecord(p, record_number);
  archive::PlayerRecord record;
  std::copy(bytes.begin(), bytes.begin() + archive::kPlayerRecordSize, record.raw.begin());
  return record;
}

inline std::string TrimmedName(const std::string& name) {
  std::string key = Padded(name, 32);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\0')) key.pop_back();
  return key;
}

// Writes TABULA.TXT, TABULA.KEY and TABULA.MAP into `files`.
inline void WriteArchive(MemoryFileSystem& files, const std::vector<PlayerSpec>& players,
                         archive::KeyFileShape shape = {}) {
  std::string text;
  std::vector<archive::KeyFileEntry> entries;
  std::uint32_t number = 0;
  for (const PlayerSpec& p : players) {
    ++number;
    text += MakeRecord(p, number);
    entries.push_back({1, TrimmedName(p.name), number});
    entries.push_back({2, Padded(p.rating, 4), number});
  }
  files.SetFile("TABULA.TXT", text);
  archive::WriteKeyFiles(files, "TABULA.KEY", shape, std::move(entries), number);
}

// Writes the players as the archive writer writes a set (player file, keys,
// ID index and manifest), through the same writer as FPI and the import.
// With `rows` (one a player, the texts they point into in `texts`), the set
// has a companion too.
inline void WriteSet(MemoryFileSystem& files, const std::vector<PlayerSpec>& players,
                     std::vector<archive::CompanionRow> rows = {}, std::string texts = "") {
  class Records : public archive::RecordSource {
   public:
    Records(std::string bytes, std::vector<archive::CompanionRow> rows, std::string texts)
        : bytes_(std::move(bytes)), rows_(std::move(rows)), texts_(std::move(texts)) {}
    std::uint64_t records() const override { return bytes_.size() / archive::kPlayerRecordSize; }
    archive::Problem Next(std::span<const std::uint8_t>* piece) override {
      *piece = std::span(reinterpret_cast<const std::uint8_t*>(bytes_.data()),
                         given_ ? 0 : bytes_.size());
      given_ = true;
      return {};
    }
    bool HasCompanion() const override { return !rows_.empty(); }
    std::span<const archive::CompanionRow> NextCompanionRows() override {
      std::span<const archive::CompanionRow> rows(rows_.data(), rows_given_ ? 0 : rows_.size());
      rows_given_ = true;
      return rows;
    }
    std::string_view CompanionTexts() override { return texts_; }

   private:
    std::string bytes_;
    std::vector<archive::CompanionRow> rows_;
    std::string texts_;
    bool given_ = false;
    bool rows_given_ = false;
  };
  std::string text;
  std::uint32_t number = 0;
  for (const PlayerSpec& p : players) text += MakeRecord(p, ++number);
  Records source(text, std::move(rows), std::move(texts));
  archive::WriteOptions options;
  options.write_player_file = true;
  archive::WriteResult written = archive::WriteArchiveSet(files, "TABULA", source, options);
  if (!written.problem.ok()) throw std::runtime_error("the test set was not written");
}

}  // namespace tabula::testing
