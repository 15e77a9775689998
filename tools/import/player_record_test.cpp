/*
 * Checks MakeRecord byte for byte against whole record lines, TitleCode over pairs of title
 * fields, and ToCp437 over names in each encoding.
 */
#include "import/player_record.h"

#include <gtest/gtest.h>

#include <string>

#include "archive/player_file.h"
#include "import/name_text.h"

namespace tabula::import {
namespace {

std::string Record(const ListPlayer& player, RatingKind kind, std::string_view name) {
  // Pre-filled with '#', so any byte that MakeRecord leaves unwritten shows up in the comparison.
  std::string record(archive::kPlayerRecordSize, '#');
  MakeRecord(player, kind, name, record.data());
  return record;
}

TEST(PlayerRecord, FieldsAsTheArchiveShowsThem) {
  struct Case {
    const char* what;
    ListPlayer player;
    RatingKind kind;
    std::string record;
  };
  ListPlayer woman_inactive;
  woman_inactive.id = 2000123;
  woman_inactive.federation = "ITA";
  woman_inactive.sex = "F";
  woman_inactive.title = "IM";
  // IM (rank 1) beats WGM (rank 2), so IM shows. Sex F with Flag i gives "wi".
  woman_inactive.women_title = "WGM";
  woman_inactive.flag = "i";
  woman_inactive.rating = {2395, 2410, 0};
  woman_inactive.games = {9, 123, 0};
  woman_inactive.birth_year = 1986;
  ListPlayer long_id_unrated;
  // Nine digits do not fit the 8-character code, so the code is blank. Flag w alone marks a woman,
  // with no i beside it.
  long_id_unrated.id = 537001345;
  long_id_unrated.federation = "IND";
  long_id_unrated.flag = "w";
  ListPlayer many_games;
  many_games.id = 7;
  many_games.federation = "GER";
  many_games.title = "wg";
  many_games.rating = {1500, 0, 0};
  // 1234 games are capped at 999, and the one-letter "wg" still gives WG.
  many_games.games = {1234, 0, 0};
  const Case cases[] = {
      {"a woman, inactive", woman_inactive, kStandard,
       "2000123 Rossi, Anna                     IMITA2395  9    1986wi  \r\n"},
      {"her rapid rating, 3-digit games", woman_inactive, kRapid,
       "2000123 Rossi, Anna                     IMITA2410123    1986wi  \r\n"},
      {"no blitz rating: blank rating and games", woman_inactive, kBlitz,
       "2000123 Rossi, Anna                     IMITA           1986wi  \r\n"},
      {"9-digit ID, no rating, no birth year", long_id_unrated, kStandard,
       "        Rossi, Anna                       IND               w   \r\n"},
      {"older title letters, games past 999", many_games, kStandard,
       "7       Rossi, Anna                     WGGER1500999            \r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Record(c.player, c.kind, "Rossi, Anna"), c.record) << c.what;
  }
}

TEST(PlayerRecord, TheBestTitleShowsInTwoCharacters) {
  struct Case {
    const char* title;
    const char* women_title;
    const char* code;
  };
  // Each case holds the title, the women's title and the expected code; the lower rank wins. FM
  // with WGM gives WG, while CM with WFM gives CM, and unknown text gives a blank.
  for (Case c : {Case{"GM", "", "GM"}, Case{"IM", "WGM", "IM"}, Case{"WGM", "WGM", "WG"},
                 Case{"FM", "WGM", "WG"}, Case{"", "WIM", "WI"}, Case{"CM", "WFM", "CM"},
                 Case{"", "WCM", "WC"}, Case{"m", "", "IM"}, Case{"wf", "", "WF"},
                 Case{"", "", ""}, Case{"XYZ", "", ""}}) {
    EXPECT_EQ(TitleCode(c.title, c.women_title), c.code) << c.title << "/" << c.women_title;
  }
}

TEST(NameText, AccentsKeptWhereCodePage437HasThemOtherwiseTheBaseLetter) {
  struct Case {
    std::string text;
    Encoding encoding;
    std::string cp437;
  };
  // The width is 32 in every case. 40 ASCII bytes are cut to 32, while 20 ASCII and 8 Latin-1
  // bytes give 28 output bytes, one per byte, under the width.
  const Case cases[] = {
      {"Mart\xc3\xadnez, Jos\xc3\xa9", Encoding::kUtf8, "Mart\xa1nez, Jos\x82"},
      {"Mart\xednez, Jos\xe9", Encoding::kLatin1, "Mart\xa1nez, Jos\x82"},
      {"W\xc3\xb3jcik, \xc5\x81ukasz", Encoding::kUtf8, "W\xa2jcik, Lukasz"},  // ł has no accent
      {"\xc5\x9e\x61hin, Eda", Encoding::kUtf8, "Sahin, Eda"},
      {"M\xc3\xbcller, J\xc3\xbcrgen", Encoding::kUtf8, "M\x81ller, J\x81rgen"},
      {"\xd0\x98\xd0\xb2", Encoding::kUtf8, "??"},             // Cyrillic
      {"Bad\xc3(", Encoding::kUtf8, "Bad?("},                   // broken UTF-8
      {"Tab\there", Encoding::kAscii, "Tab here"},              // control codes: blanks
      {std::string(40, 'x'), Encoding::kAscii, std::string(32, 'x')},
      {std::string(20, 'x') + std::string(8, '\xe9'), Encoding::kLatin1,
       std::string(20, 'x') + std::string(8, '\x82')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToCp437(c.text, c.encoding, 32), c.cp437) << c.text;
  }
}

}  // namespace
}  // namespace tabula::import
