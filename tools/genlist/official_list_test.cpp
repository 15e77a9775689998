#include "genlist/official_list.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tabula::genlist {
namespace {

// The value under a header word, trimmed; enough for lines that no long
// text has pushed right.
std::string Value(const std::string& header, const std::string& line, const std::string& word) {
  std::size_t at = header.find(word);
  std::size_t end = header.find_first_not_of(' ', header.find(' ', at));
  std::string value = line.size() > at ? line.substr(at, end - at) : "";
  return value.substr(0, value.find_last_not_of(' ') + 1);
}

TEST(OfficialList, ARealisticCombinedListTheSameForTheSameSeed) {
  const std::string list = GenerateOfficialList(3, 20000);
  EXPECT_EQ(list, GenerateOfficialList(3, 20000));
  EXPECT_NE(list, GenerateOfficialList(4, 20000));
  std::istringstream lines(list);
  std::string header, line;
  std::getline(lines, header);
  ASSERT_TRUE(header.starts_with("ID Number      Name")) << header;
  header.pop_back();  // CR
  int players = 0, italians = 0, women = 0, inactive = 0, unrated = 0;
  while (std::getline(lines, line)) {
    ASSERT_TRUE(line.ends_with("\r"));
    ++players;
    std::string fed = Value(header, line, "Fed");
    italians += fed == "ITA";
    women += Value(header, line, "Sex") == "F";
    if (line.size() > header.size() + 1) continue;  // pushed right by a long text
    inactive += Value(header, line, "Flag").find('i') != std::string::npos;
    int standard = std::stoi(Value(header, line, "SRtng"));
    unrated += standard == 0 && Value(header, line, "RRtng") == "0" &&
               Value(header, line, "BRtng") == "0";
    if (standard != 0) {
      EXPECT_GE(standard, 1400);
      EXPECT_LE(standard, 2850);
      if (standard < 2000) {
        EXPECT_NE(Value(header, line, "Tit"), "GM") << line;
      }
    }
  }
  EXPECT_EQ(players, 20000);
  EXPECT_NEAR(italians, 20000 * 0.035, 300);
  EXPECT_NEAR(women, 20000 * 0.10, 400);
  EXPECT_GT(inactive, 1000);
  EXPECT_NEAR(unrated, 20000 * 0.35, 600);
}

// The shapes of the official file: every line padded to the header's 162
// places and ended by CR LF, but the overflowing lines, one place longer
// with their values one place right; 9-digit IDs and names without a comma
// at the real list's rate.
TEST(OfficialList, LinesHaveTheOfficialShapes) {
  constexpr std::uint64_t kSeed = 2026;
  constexpr std::uint32_t kPlayers = 40000;
  const std::string list = GenerateOfficialList(kSeed, kPlayers);
  const std::vector<std::uint32_t> overflowing = OverflowingLines(kSeed, kPlayers);
  ASSERT_EQ(overflowing.size(), 1u) << "at least one in the demo's list";
  EXPECT_EQ(OverflowingLines(kSeed, 2000000).size(), 3u);
  std::istringstream lines(list);
  std::string header, line;
  std::getline(lines, header);
  ASSERT_EQ(header.size(), 163u);  // with its CR
  int nine_digits = 0, without_comma = 0;
  for (std::uint32_t i = 0; std::getline(lines, line); ++i) {
    ASSERT_TRUE(line.ends_with("\r")) << i;
    const bool overflows = Overflows(kSeed, i);
    ASSERT_EQ(line.size(), overflows ? 164u : 163u) << i;
    const OfficialPlayer p = MakeOfficialPlayer(kSeed, i);
    ASSERT_EQ(line.substr(0, 15).find_last_not_of(' ') + 1, std::to_string(p.id).size());
    nine_digits += p.id >= 100000000;
    without_comma += p.name.find(',') == std::string::npos;
    if (overflows) {
      // "...SI,FI,LSI,SLI,NAAFM 2210  4   20 ...": all after OTit one right.
      EXPECT_EQ(line.substr(94, 19), "SI,FI,LSI,SLI,NAAFM") << line;
      EXPECT_EQ(line.substr(114, 4).find_first_not_of(' '), 0u) << line;
      EXPECT_EQ(std::stoi(line.substr(114, 6)), p.rating[0]) << line;
      EXPECT_EQ(std::stoi(line.substr(153, 6)), p.birth_year) << line;
    }
  }
  EXPECT_NEAR(nine_digits, kPlayers / 700, 2);
  EXPECT_GT(without_comma, 500);
}

}  // namespace
}  // namespace tabula::genlist
