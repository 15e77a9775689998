#include "consult/consultation.h"

#include <gtest/gtest.h>

#include "consult/result_list.h"
#include "testing/archive_fixture.h"
#include "testing/screen_harness.h"

namespace tabula::consult {
namespace {

using testing::RowOf;

TEST(NormaliseSurnameTest, CapitalThenLowerCase) {
  struct Case {
    const char* typed;
    const char* key;
  } cases[] = {
      {"ROSSI", "Rossi"},
      {"rossi", "Rossi"},
      {"rOSSI", "Rossi"},
      {"D'AMICO", "D'amico"},
      {"DeLuca", "Deluca"},
      {"a", "A"},
      {"A", "A"},
      {"van DER", "Van der"},
      {"R2D2", "R2d2"},
      // Code page 437 letters are never folded, first place or not.
      {"\x9a" "BER", "\x9a" "ber"},
      {"M\x9a" "LLER", "M\x9a" "ller"},
      {"\x81" "ber", "\x81" "ber"},
      // Only the ASCII letters move: "@", "[", "`" and "{" sit beside them.
      {"`@[{", "`@[{"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normaliseSurname(c.typed), c.key) << c.typed;
}

TEST(MakeSearchRequestTest, SurnameHintAndNation) {
  struct Case {
    const char* surname_field;
    const char* nation_field;
    const char* key;
    const char* hint;
    const char* nation;
  } cases[] = {
      {"", "", "A", "", ""},                // an empty field searches for "A"
      {"", "ITA", "A", "", "ITA"},
      {"ROSSI M", "", "Rossi", "M", ""},
      {"RO MAR", "", "Ro", "MA", ""},       // only two characters of the hint
      {"ROSSI ", "", "Rossi", "", ""},      // a blank and nothing after it
      {"rossi", "ita", "Rossi", "", "ita"}, // the nation is never folded
      {"AB C D", "I", "Ab", "C ", "I"},     // the hint may hold a blank
      {"ABCDEFGH", "FRA", "Abcdefgh", "", "FRA"},
  };
  for (const auto& c : cases) {
    SearchRequest request = MakeSearchRequest(c.surname_field, c.nation_field);
    EXPECT_EQ(request.SearchKey, c.key) << c.surname_field;
    EXPECT_EQ(request.NameHint, c.hint) << c.surname_field;
    EXPECT_EQ(request.NationFilter, c.nation) << c.surname_field;
  }
}

class ConsultationTest : public ::testing::Test {
 protected:
  testing::ScreenHarness h;

  // Runs the consultation on the typed keys; gives its next screen, or
  // nothing when the keys ran out first.
  std::optional<shell::NextScreen> Run(std::string_view keys) {
    h.terminal.Type(keys);
    try {
      return runConsultation(h.context);
    } catch (const platform::InputClosed&) {
      return std::nullopt;
    }
  }

  const std::vector<platform::Grid>& waits() const { return h.terminal.shown_at_waits(); }
};

TEST_F(ConsultationTest, SearchScreenLayout) {
  testing::WriteArchive(h.files, {{"Rossi, Mario"}});
  ASSERT_FALSE(Run("roSSi"));
  const platform::Grid& screen = waits().back();
  const std::vector<std::string> rows = {
      "",
      "      CONSULTAZIONE ARCHIVIO ELO  FIDE  (ESC per uscire)",
      std::string(78, '-'),
      "Si tenga presente che meno lettere si scrivono, piu' nomi si vedono.",
      "La sigla della nazione e' opzionale, e MAIUSCOLA.",
      "",
      "Cognome :     roSSi___",
  };
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    std::string expected = row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
    EXPECT_EQ(RowOf(screen, row), expected) << "row " << row;
  }
  EXPECT_EQ(h.console.row(), 7);
  EXPECT_EQ(h.console.column(), 20);
  EXPECT_TRUE(h.console.cursor_visible());
}

TEST_F(ConsultationTest, NationFieldLayout) {
  testing::WriteArchive(h.files, {{"Rossi, Mario"}});
  ASSERT_FALSE(Run("roSSi\ri"));
  const platform::Grid& screen = waits().back();
  EXPECT_EQ(RowOf(screen, 7), "Cognome :     roSSi___");
  EXPECT_EQ(RowOf(screen, 8), "");
  EXPECT_EQ(RowOf(screen, 9), "NAZIONE: i__");
  EXPECT_EQ(h.console.row(), 9);
  EXPECT_EQ(h.console.column(), 11);
}

TEST(ConsultationEscapeTest, EscapeInEitherFieldGoesBackToTheMainMenu) {
  for (std::string_view keys : {"ROS\x1b", "ROSSI\rIT\x1b", "\x1b"}) {
    testing::ScreenHarness fresh;
    testing::WriteArchive(fresh.files, {{"Rossi, Mario"}});
    fresh.terminal.Type(keys);
    shell::NextScreen next = runConsultation(fresh.context);
    EXPECT_EQ(next, shell::NextScreen{shell::MainMenuScreen{}}) << keys;
    EXPECT_FALSE(fresh.context.field_editor.EscapeFlag) << keys;
    // No list was drawn: the screen at the last wait is the search screen.
    EXPECT_EQ(RowOf(fresh.terminal.shown_at_waits().back(), 1), "") << keys;
    EXPECT_TRUE(fresh.terminal.Exhausted());
  }
}

TEST_F(ConsultationTest, SearchListsMatchesAndComesBackEmpty) {
  // Entered on an archive that nobody has opened yet: the search screen opens it.
  testing::WriteArchive(h.files, {{"Rosso, Pietro"}, {"Rossi, Mario"}, {"Bianchi, Anna"},
                                  {"Rossi, Luca", "SUI"}});
  std::optional<shell::NextScreen> next = Run("rossi\r\r\r\x1b");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(*next, shell::NextScreen{shell::MainMenuScreen{}});
  // Waits: surname keys (6), nation Enter (1), list prompt (1), new surname field (1).
  ASSERT_EQ(waits().size(), 9u);
  const platform::Grid& list = waits()[7];
  EXPECT_EQ(RowOf(list, 1),
            "Codice   Cognome,   nome                tit Naz. Elo F  games  birth  nor");
  EXPECT_EQ(RowOf(list, 3).substr(9, 12), "Rossi, Luca ");
  EXPECT_EQ(RowOf(list, 4).substr(9, 12), "Rossi, Mario");
  EXPECT_EQ(RowOf(list, 5), "");
  const platform::Grid& again = waits()[8];
  EXPECT_EQ(RowOf(again, 7), "Cognome :     ________");
  EXPECT_EQ(RowOf(again, 9), "");
}

TEST_F(ConsultationTest, HintAndNationReachTheList) {
  testing::WriteArchive(h.files, {{"Rossi, Mario", "ITA"}, {"Rossi, Marta", "SUI"},
                                  {"Rossi, Luca", "ITA"}, {"Rossini, Mara", "ITA"}});
  Run("ROSSI Ma\rI\r");
  const platform::Grid& list = waits().back();
  EXPECT_EQ(RowOf(list, 3).substr(9, 13), "Rossi, Mario ");
  EXPECT_EQ(RowOf(list, 4).substr(9, 13), "Rossini, Mara");
  EXPECT_EQ(RowOf(list, 5), "");
}

TEST_F(ConsultationTest, KeyFileWithoutRecordsBringsTheSearchScreenBackAtOnce) {
  testing::WriteArchive(h.files, {});
  Run("ROSSI\r\r");
  // Surname (6 waits), nation (1), then straight to a new search screen.
  ASSERT_EQ(waits().size(), 8u);
  const platform::Grid& screen = waits().back();
  EXPECT_EQ(RowOf(screen, 2), "      CONSULTAZIONE ARCHIVIO ELO  FIDE  (ESC per uscire)");
  EXPECT_EQ(RowOf(screen, 7), "Cognome :     ________");
  EXPECT_EQ(RowOf(screen, 24), "");
}

}  // namespace
}  // namespace tabula::consult
