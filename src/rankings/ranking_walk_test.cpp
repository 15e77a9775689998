// The parts of a ranking that need no screen: the category tests with their
// year arithmetic, and the rank text.
#include "rankings/ranking_walk.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/archive_fixture.h"

namespace tabula::rankings {
namespace {

testing::PlayerSpec BornOn(std::string birth_date) {
  testing::PlayerSpec player;
  player.birthDate = std::move(birth_date);
  return player;
}

struct AgeCase {
  const char* current_year;
  const char* birth_date;
  bool under20;
  bool under16;
};

TEST(CategoryTest, AgeLimitsAtTheBoundaries) {
  const AgeCase cases[] = {
      // Two-digit years in 2002: a year not later than the current one is of
      // this century, a later one of the last.
      {"2002", "01.01.82", true, false},
      {"2002", "01.01.81", false, false},
      {"2002", "01.01.02", true, true},
      {"2002", "01.01.03", false, false},  // 1903
      {"2002", "01.01.86", true, true},
      {"2002", "01.01.85", true, false},
      {"2002", "      02", true, true},
      {"2002", "        ", false, false},  // "20  " is the number 20
      // Four-digit years are taken as they stand.
      {"2026", "    2006", true, false},
      {"2026", "    2005", false, false},
      {"2026", "    2010", true, true},
      {"2026", "    2009", true, false},
      {"2026", "    1926", false, false},  // would be 2026 by the two-digit rule
      {"2026", "    2026", true, true},
      {"2026", "05/ 2010", true, true},
      // Two-digit years still follow their rule in 2026.
      {"2026", "01.01.26", true, true},
      {"2026", "01.01.27", false, false},  // 1927
      {"2026", "01.01.10", true, true},
      {"2026", "01.01.09", true, false},
      {"2026", "        ", false, false},
  };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(std::string(c.current_year) + " born \"" + c.birth_date + "\"");
    archive::PlayerRecord record = testing::MakePlayerRecord(BornOn(c.birth_date));
    EXPECT_EQ(CategoryTest(Category::kUnder20, c.current_year)(record), c.under20);
    EXPECT_EQ(CategoryTest(Category::kUnder16, c.current_year)(record), c.under16);
    EXPECT_TRUE(CategoryTest(Category::kEveryone, c.current_year)(record));
  }
}

TEST(CategoryTest, BirthYearTexts) {
  struct Case {
    const char* birth_date;
    const char* current_year;
    const char* year;
  } cases[] = {
      {"01.01.82", "2002", "1982"},
      {"01.01.02", "2002", "2002"},
      {"01.01.03", "2002", "1903"},
      {"        ", "2002", "20  "},
      {"        ", "2026", "20  "},
      // A four-digit year stands alone and lies from 1900 to CurrentYear.
      {"    1987", "2026", "1987"},
      {"00.00.82", "2026", "1982"},
      {"  150312", "2026", "2012"},  // 15 March 2012, not the year 0312
      {"15032012", "2026", "2012"},
      {"    2030", "2026", "1930"},  // after CurrentYear: the last two digits
      {"    2026", "2026", "2026"},
      {"    1899", "2026", "1999"},
      {"1.1.1950", "2026", "1950"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BirthYear(c.birth_date, c.current_year), c.year)
        << '"' << c.birth_date << "\" in " << c.current_year;
  }
  EXPECT_EQ(NumberFromText("20  "), 20);
}

TEST(CategoryTest, WomenByTheFirstCharacterOfTheFlag) {
  const std::pair<const char*, bool> cases[] = {
      {"w ", true},  {"wX", true},  {"ww", true},  {"W ", false},
      {"  ", false}, {" w", false}, {"m ", false},
  };
  for (const auto& [flag, woman] : cases) {
    SCOPED_TRACE(std::string("flag \"") + flag + "\"");
    testing::PlayerSpec player;
    player.flag = flag;
    EXPECT_EQ(CategoryTest(Category::kWomen, "2026")(testing::MakePlayerRecord(player)), woman);
  }
}

TEST(RankText, RightAlignedInSixKeepingTheLastSixDigits) {
  const std::string blanks36(36, ' ');
  const std::pair<std::uint64_t, const char*> cases[] = {
      {1, "     1"}, {57, "    57"}, {99999, " 99999"}, {100000, "100000"}, {1234567, "234567"},
  };
  std::string buffer;
  for (const auto& [rank, text] : cases) {
    EXPECT_EQ(RankText(rank, blanks36, &buffer), text) << rank;
  }
}

}  // namespace
}  // namespace tabula::rankings

namespace tabula::rankings {
namespace {

// A walk reads the key file and the player file of the set its caller
// opened, whatever was put in their place since (an import committing while
// the ranking screens are open): reopening the player file alone would pair
// the old keys with the new records.
TEST(RankingWalkTest, WalksTheSetThatWasOpenedNotAPlayerFileReplacedSince) {
  testing::MemoryFileSystem files;
  std::vector<testing::PlayerSpec> players;
  for (int i = 0; i < 12; ++i) {
    testing::PlayerSpec p{"Player, N" + std::to_string(10 + i)};
    p.rating = std::to_string(2000 + 10 * i);
    players.push_back(p);
  }
  testing::WriteArchive(files, players);
  archive::Archive archive(files);
  archive.OpenArchive();
  // Another list of as many players in its place: the names changed.
  std::vector<testing::PlayerSpec> others = players;
  for (auto& p : others) p.name[0] = 'Q';
  std::string text;
  std::uint32_t n = 0;
  for (const auto& p : others) text += testing::MakeRecord(p, ++n);
  files.SetFile("TABULA.TXT", text);

  const std::string blanks36(36, ' ');
  RankingWalk walk(archive, *FindRankingKind(1), "", "2026", blanks36);
  std::vector<std::string> names;
  for (bool more = walk.Start(); more; more = walk.Advance()) {
    if (walk.TakeRecord() == RankingWalk::Step::kListed) {
      names.emplace_back(archive::TrimmedField(walk.record().name()));
    }
  }
  ASSERT_EQ(names.size(), players.size());
  for (const std::string& name : names) EXPECT_TRUE(name.starts_with("Player")) << name;
}

}  // namespace
}  // namespace tabula::rankings
