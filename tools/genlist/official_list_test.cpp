#include "genlist/official_list.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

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
    if (line.size() > header.size() + 2) continue;  // pushed right by a long text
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

}  // namespace
}  // namespace tabula::genlist
