// The rebuilt pair as the program reads it: through the key-index engine,
// with the walks of the consultation and of the rankings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "archive/index_engine.h"
#include "fpi/rebuild.h"
#include "genlist/player_generator.h"
#include "testing/memory_file_system.h"

namespace tabula::fpi {
namespace {

using archive::IndexStatus;

// Fixture: 2000 generated players written as TABULA.TXT, the key pair rebuilt from them with no
// progress line, and the key file opened by an IndexEngine that reads the same in-memory files.
// list_ stays in memory so that tests can read any record's fields directly.
class EngineWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = genlist::GeneratePlayers(77, kPlayers);
    files_.SetFile("TABULA.TXT", list_);
    ASSERT_EQ(RebuildKeyFiles(files_, "TABULA", nullptr).outcome, RebuildResult::Outcome::kDone);
    ASSERT_EQ(engine_.Execute("O\\TABULA.KEY\\1").status, IndexStatus::kOk);
  }

  // Runs a command; gives its status and the record number it reached.
  IndexStatus Run(const std::string& command, std::uint32_t* record) {
    archive::IndexAnswer answer = engine_.Execute(command);
    // The engine's answer carries only the low part of the record number; the "X" command gives
    // the high part. They are joined as high << 16 | low, so high 1 and low 4 give record 65540.
    std::uint32_t high = engine_.Execute("X").result_low;
    *record = high << 16 | answer.result_low;
    return answer.status;
  }
  std::string Field(std::uint32_t record, std::size_t offset, std::size_t width) const {
    // Records are 66 bytes and numbered from 1: record 3 at offset 45 starts at byte 177.
    return list_.substr((record - 1) * 66 + offset, width);
  }

  static constexpr std::uint32_t kPlayers = 2000;
  std::string list_;
  testing::MemoryFileSystem files_;
  archive::IndexEngine engine_{files_};
};

TEST_F(EngineWalk, RankingWalksEveryPlayerFromTheHighestRatingDown) {
  std::uint32_t record = 0;
  // Positioning above every rating lands past the last key, yet the record it reports opens the
  // walk, which is why the loop also accepts kAfterLast.
  EXPECT_EQ(Run("G\\2\\1\\3000", &record), IndexStatus::kAfterLast);
  std::vector<std::uint32_t> seen;
  IndexStatus status = IndexStatus::kOk;
  for (; status == IndexStatus::kOk || status == IndexStatus::kAfterLast;
       status = Run("P\\1", &record)) {
    if (!seen.empty()) {  // falling ratings, equal ones by falling record number
      // Compares the 4-character rating text first and the record number second. Each step must
      // strictly fall, so no record can repeat in a row.
      ASSERT_GT(std::make_pair(Field(seen.back(), 45, 4), seen.back()),
                std::make_pair(Field(record, 45, 4), record));
    }
    seen.push_back(record);
  }
  // Stepping back past the first key is the only way the walk may end.
  EXPECT_EQ(status, IndexStatus::kBeforeFirst);
  // Once sorted, the records seen must be exactly 1 to 2000, each once.
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(seen.size(), kPlayers);
  for (std::uint32_t i = 0; i < kPlayers; ++i) EXPECT_EQ(seen[i], i + 1);
}

TEST_F(EngineWalk, ConsultationFindsEveryPlayerOfASurnameInNameOrder) {
  // Surnames of a few players, cut to the 8 characters the search field takes.
  for (std::uint32_t sample : {1u, 500u, 1999u}) {
    std::string name = Field(sample, 8, 32);
    // Without a comma, find gives npos and the name is cut at 8 characters. A surname shorter than
    // 8 is kept whole.
    std::string surname = name.substr(0, std::min<std::size_t>(8, name.find(',')));
    SCOPED_TRACE(surname);
    std::vector<std::pair<std::string, std::uint32_t>> expected;
    for (std::uint32_t r = 1; r <= kPlayers; ++r) {
      std::string n = Field(r, 8, 32);
      if (n.starts_with(surname)) expected.push_back({n, r});
    }
    // Sorted by name, then by record number: the order in which walking key 1 must find them.
    std::sort(expected.begin(), expected.end());

    std::vector<std::pair<std::string, std::uint32_t>> found;
    std::uint32_t record = 0;
    // Starts at the first key not below the surname and steps forward with N while the name still
    // begins with it. The first name past the prefix ends the walk.
    for (IndexStatus status = Run("G\\1\\1\\" + surname, &record);
         status == IndexStatus::kOk && Field(record, 8, 32).starts_with(surname);
         status = Run("N\\1", &record)) {
      found.push_back({Field(record, 8, 32), record});
    }
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
}  // namespace tabula::fpi
