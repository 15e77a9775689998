/*
 * Checks a 5000-player list field by field at fixed offsets within each 66-byte record: code 0-7,
 * name 8-39, title, federation, rating, games, birth date 52-59, flag 60-61, then two spaces and
 * CR LF. It then checks the counts a real list shows. A second test checks that one seed gives the
 * same list whole or in pieces, and another seed a different one.
 */
#include "genlist/player_generator.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

namespace tabula::genlist {
namespace {

TEST(GeneratePlayers, RecordsLookLikeARatingList) {
  const std::uint32_t count = 5000;
  std::string list = GeneratePlayers(42, count);
  ASSERT_EQ(list.size(), 66u * count);
  // Surname capitalised as a search types it (a capital, then lower case,
  // perhaps after an apostrophe prefix), a comma, a capitalised given name.
  const std::regex name("[A-Z][a-z]*'?[a-z]+, [A-Z][a-z]+ *");
  const std::regex number(" *[0-9]+");
  std::set<std::string> codes, titles;
  std::map<std::string, int> federations;
  int women = 0, apostrophes = 0, unknown_births = 0;
  std::set<std::string> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string r = list.substr(66 * i, 66);
    SCOPED_TRACE(r);
    ASSERT_EQ(r.substr(62), "  \r\n");
    codes.insert(r.substr(0, 8));
    std::string n = r.substr(8, 32);
    ASSERT_TRUE(std::regex_match(n, name));
    names.insert(n);
    // The thresholds below sit well under what the draw rates give for 5000 players. At 12%, women
    // come to about 600 against a threshold of 300; at 2%, blank births come to about 100 against
    // 20.
    apostrophes += n.find('\'') != std::string::npos;
    titles.insert(r.substr(40, 2));
    ++federations[r.substr(42, 3)];
    int rating = std::stoi(r.substr(45, 4));
    ASSERT_GE(rating, 1000);
    ASSERT_LE(rating, 2850);
    ASSERT_TRUE(std::regex_match(r.substr(49, 3), number));
    std::string birth = r.substr(52, 8);
    if (birth == "        ") {
      ++unknown_births;
    } else {
      ASSERT_EQ(birth.substr(0, 4), "    ");
      int year = std::stoi(birth.substr(4));
      ASSERT_GE(year, 1920);
      ASSERT_LE(year, 2016);
    }
    std::string flag = r.substr(60, 2);
    ASSERT_TRUE(flag == "w " || flag == "  ");
    women += flag == "w ";
  }
  EXPECT_EQ(codes.size(), count) << "codes are unique";
  // Fewer distinct names than players shows that the name pools repeat.
  EXPECT_LT(names.size(), count) << "some players share a name";
  EXPECT_GT(federations["ITA"], static_cast<int>(count / 4));
  EXPECT_GT(federations.size(), 20u);
  EXPECT_TRUE(titles.count("GM") && titles.count("IM") && titles.count("WG") && titles.count("  "));
  EXPECT_GT(women, 300);
  EXPECT_GT(apostrophes, 50);
  EXPECT_GT(unknown_births, 20);
}

TEST(GeneratePlayers, SameSeedSameListAlsoInPieces) {
  std::string whole = GeneratePlayers(7, 300);
  EXPECT_EQ(GeneratePlayers(7, 300), whole);
  EXPECT_NE(GeneratePlayers(8, 300), whole);
  std::string pieces;
  GeneratePlayers(7, 300, 0, 100, &pieces);
  // Records 100-299 continue where records 0-99 ended, so the two pieces together must equal the
  // whole list.
  GeneratePlayers(7, 300, 100, 200, &pieces);
  EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace tabula::genlist
