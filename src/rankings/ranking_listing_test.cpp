// The four ranking listings: their files byte for byte against a model of the
// ranking built here from the player specs, their pages, the pauses, the ways
// out and the failures.
//
// Every test runs on a terminal that checks, each time the screen is shown
// for a wait or a poll, that every listing line on it is already in the
// flushed output file.
#include "rankings/ranking_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "rankings/ranking_menu.h"
#include "shell/screen_loop.h"
#include "testing/archive_fixture.h"
#include "testing/screen_harness.h"

namespace tabula::rankings {
namespace {

using testing::PlayerSpec;

// Indexed by kind, which is also the menu key 1 to 4; index 0 is empty so that kTitles[kind] needs
// no offset. Each title ends in a space, and the scope label follows it directly.
const char* const kTitles[] = {"", "CLASSIFICA ASSOLUTA ELO FIDE ",
                               "CLASSIFICA FEMMINILE ELO FIDE ", "CLASSIFICA UNDER 20 ELO FIDE ",
                               "CLASSIFICA UNDER 16 ELO FIDE "};
// The output file of each kind, indexed the same way as kTitles.
const char* const kFiles[] = {"", "ASS.TXT", "FEM.TXT", "U20.TXT", "U16.TXT"};
// The column header of the absolute ranking (kind 1); kHeaderBText at the next line is used for
// the other three kinds (see ModelFile).
const std::string kHeaderAText =
    "         Cognome, nome                      naz. rating games  bird   nor ";
const std::string kHeaderBText = "        Cognome, nome         stato  rating games   bird   nor ";
// The rule expected on row 2 under the title and on row 23 above the prompt.
const std::string kRule(78, '-');
// Spelled out here rather than taken from kPagePausePrompt, so the screen is checked against
// independent text.
const std::string kPrompt = "    A = AVANTI              ESC = ESCI";

// Rows are counted from 1, as on the console, while the grid is indexed from 0.
std::string GridRow(const platform::Grid& grid, int row) {
  std::string text;
  for (const platform::Cell& cell : grid[row - 1]) text += static_cast<char>(cell.ch);
  return text;
}

// Drops trailing blanks only, so a screen row padded to the full width compares equal to the bare
// expected text.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Splits at each CR LF. A final piece with no CR LF is reported by the EXPECT below rather than
// kept, and empty contents give no lines. For example, "T\r\n\r\n" gives {"T", ""}.
std::vector<std::string> SplitLines(const std::string& contents) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = contents.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(contents.substr(start, end - start));
  }
  EXPECT_EQ(start, contents.size()) << "a line without its CR LF";
  return lines;
}

// Checks at every wait and poll that the listing lines on the screen are in
// the output file, and keeps what was shown at each wait.
class WatchingTerminal : public testing::ScriptedTerminal {
 public:
  // Must be set before the first wait or poll; the harness constructor sets it.
  testing::MemoryFileSystem* files = nullptr;
  std::string file_name;
  // One entry per WaitKey, in order; ShownRow's wait argument indexes this vector.
  std::vector<platform::Grid> screens_at_waits;
  std::vector<std::string> files_at_waits;

  // Checks the screen first and records it, then takes the scripted key, so each record is the
  // screen the key answered.
  std::uint8_t WaitKey() override {
    CheckShownLinesAreInTheFile();
    screens_at_waits.push_back(last_shown());
    files_at_waits.push_back(files->Contents(file_name));
    return ScriptedTerminal::WaitKey();
  }
  // Polls are checked but not recorded, so screens_at_waits counts only real waits.
  std::optional<std::uint8_t> PollKey() override {
    CheckShownLinesAreInTheFile();
    return ScriptedTerminal::PollKey();
  }

 private:
  // Does nothing until Run has named the file.
  void CheckShownLinesAreInTheFile() {
    if (file_name.empty()) return;
    std::string contents;
    // Rows 3 to 22 can hold listing lines; rows 23 and 24 hold the rule and the prompt.
    for (int row = 3; row <= 22; ++row) {
      // A row already checked holds still: the file only grows.
      auto& checked = checked_[row - 1];
      const auto& now = last_shown()[row - 1];
      // A row equal to the one last checked is skipped, since a line already found in the file
      // stays there.
      if (std::memcmp(checked.data(), now.data(), sizeof now) == 0) continue;
      checked = now;
      char text[platform::kScreenColumns];
      for (int column = 0; column < platform::kScreenColumns; ++column) {
        text[column] = static_cast<char>(last_shown()[row - 1][column].ch);
      }
      std::string_view shown(text, sizeof text);
      // A running count " 123 " may stand before the line; a row with only
      // a count on it holds no line.
      std::size_t start = 0;
      // A leading blank followed by a digit marks a running count: the line starts after the blank
      // that ends the count. In " 1      1   Name", find gives 2 and start becomes 3. An
      // absolute-ranking row starts with two blanks, so its start stays 0.
      if (shown[0] == ' ' && shown[1] >= '0' && shown[1] <= '9') start = shown.find(' ', 1) + 1;
      // A row that is blank, or holds only a count (like " 3" left by skipped players), is not
      // looked for in the file.
      if (shown.find_first_not_of(' ', start) == std::string_view::npos) continue;
      // The file is read at most once per check, and only when some changed row needs it.
      if (contents.empty()) contents = files->Contents(file_name);
      // Takes exactly one listing line's width from the start, and searches for it with its CR LF,
      // so a partial line in the file does not count as a match.
      std::string line(shown.substr(start, archive::kListingLineWidth));
      EXPECT_NE(contents.find(line + "\r\n"), std::string::npos)
          << "row " << row << " is on the screen but not in " << file_name << ": " << line;
    }
  }

  // The last content checked for each row, compared byte for byte with what is shown now.
  platform::Grid checked_{};
};

// The members are initialised in declaration order: console needs terminal, archive needs files,
// and context needs all of them. They must stay in this order.
struct ListingHarness {
  testing::MemoryFileSystem files;
  WatchingTerminal terminal;
  testing::FixedClock clock{2026};
  testing::FakeCommandRunner commands;
  console::Console console{terminal};
  archive::Archive archive{files};
  shell::Context context{console, archive, files, commands, clock};

  // entries_per_node 3 gives a tree of several levels even for a few
  // players; 0 fills the nodes, for the longer lists.
  explicit ListingHarness(const std::vector<PlayerSpec>& players, int year = 2026,
                          int entries_per_node = 3) {
    // The model functions must be given the same year, which defaults to 2026 in both.
    context.CurrentYear = platform::CurrentYearText(year);
    archive::KeyFileShape shape;
    shape.entries_per_node = entries_per_node;
    // Builds the archive for the players in the in-memory file system, then opens it the way the
    // program does.
    testing::WriteArchive(files, players, shape);
    archive.OpenArchive();
    terminal.files = &files;
  }

  // Sets the scope and the file the terminal checks before the listing starts; the kind is passed
  // on as the menu key.
  shell::NextScreen Run(int kind, int scope = 1) {
    context.RankingScope = scope;
    terminal.file_name = kFiles[kind];
    return RunRankingListing(context, kind);
  }
  // Includes the three opening lines (title, empty line, header), so the player lines start at
  // index 3.
  std::vector<std::string> Lines(int kind) const {
    return SplitLines(files.Contents(kFiles[kind]));
  }
  // Both indexes are checked by at(), so asking for a wait that never happened fails loudly.
  std::string ShownRow(int wait, int row) const {
    return Trimmed(GridRow(terminal.screens_at_waits.at(wait), row));
  }
};

// ---- An independent model of a ranking, from the player specs ----

int BornIn(const PlayerSpec& p, int year) {
  // A birth date is either "    yyyy" or "dd.mm.yy". Four digits at the end are the year, so "
  // 1990" gives 1990.
  std::string date = testing::Padded(p.birthDate, 8);
  std::string last4 = date.substr(4);
  if (std::all_of(last4.begin(), last4.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::stoi(last4);
  }
  // A blank two-digit year gives 20, below any age limit used here, so such a player is in neither
  // youth ranking.
  if (date.substr(6) == "  ") return 20;
  // A two-digit year is taken in the 2000s unless that is after the current year. In 2026,
  // "01.01.10" gives 2010 and "01.01.27" gives 1927.
  int yy = std::stoi(date.substr(6));
  return 2000 + yy <= year ? 2000 + yy : 1900 + yy;
}

// Kind 2 takes only a flag starting with lower-case 'w' ("w ", "wX", "wF" pass, "W " fails). Kinds
// 3 and 4 take birth years from 2006 and from 2010 on in 2026. Kind 1 takes everyone.
bool InCategory(const PlayerSpec& p, int kind, int year) {
  switch (kind) {
    case 2:
      return !p.flag.empty() && p.flag[0] == 'w';
    case 3:
      return BornIn(p, year) >= year - 20;
    case 4:
      return BornIn(p, year) >= year - 16;
    default:
      return true;
  }
}

std::string ModelLine(int rank, const PlayerSpec& p) {
  char line[128];
  std::snprintf(line, sizeof line, "%6d   %-31.31s %-2.2s   %-3.3s  %-4.4s  %-3.3s  %-8.8s %-2.2s",
                rank, p.name.c_str(), p.title.c_str(), p.federation.c_str(), p.rating.c_str(),
                p.games.c_str(), p.birthDate.c_str(), p.flag.c_str());
  return line;
}

// The lines of the whole ranking after the three opening lines.
std::vector<std::string> ModelRanking(const std::vector<PlayerSpec>& players, int kind, int scope,
                                      int year) {
  std::vector<int> order(players.size());
  std::iota(order.begin(), order.end(), 0);
  // Ratings are compared as strings, which orders them like numbers only because every rating here
  // has four digits.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    if (players[a].rating != players[b].rating) return players[a].rating > players[b].rating;
    // With equal ratings, the player later in the list, with the higher record number, comes
    // first.
    return a > b;  // equal ratings: the higher record number first
  });
  std::vector<std::string> lines;
  int rank = 0;
  for (int i : order) {
    if (!InCategory(players[i], kind, year)) continue;
    // The rank counts every player in the category, including those the scope then leaves out, so
    // an Italian-only listing has gaps in its ranks.
    ++rank;
    // Scope 0 lists only players of federation "ITA"; scope 1 lists all.
    if (scope == 0 && players[i].federation != "ITA") continue;
    lines.push_back(ModelLine(rank, players[i]));
  }
  return lines;
}

std::string ModelFile(const std::vector<PlayerSpec>& players, int kind, int scope, int year) {
  // Scope 0 is labelled "Ital." and scope 1 "tutti", appended to the title. Then come an empty
  // line and the header of the kind, each line ended by CR LF.
  std::string file = std::string(kTitles[kind]) + (scope == 0 ? "Ital." : "tutti") + "\r\n\r\n" +
                     (kind == 1 ? kHeaderAText : kHeaderBText) + "\r\n";
  for (const std::string& line : ModelRanking(players, kind, scope, year)) file += line + "\r\n";
  return file;
}

PlayerSpec Player(std::string name, std::string federation, std::string rating,
                  std::string birth_date = "    1990", std::string flag = "  ") {
  // Title and games keep the PlayerSpec defaults unless set afterwards, as SmallList does for
  // three players.
  PlayerSpec p;
  p.name = std::move(name);
  p.federation = std::move(federation);
  p.rating = std::move(rating);
  p.birthDate = std::move(birth_date);
  p.flag = std::move(flag);
  return p;
}

// Enough players for a page pause in the longest ranking, with equal
// ratings, every flag form, four-digit, two-digit and blank birth years at
// the age limits of 2026, a title and a name of the full 32 characters.
std::vector<PlayerSpec> SmallList() {
  // Twenty-two players, more than the 17 lines of a page, so the absolute ranking pauses once.
  std::vector<PlayerSpec> list = {
      Player("Rossi, Mario", "ITA", "2450"),
      Player("Carlsen, Magnus", "NOR", "2850"),
      Player("Bianchi, Anna", "ITA", "2200", "    2008", "w "),
      Player("Muller, Eva", "GER", "2200", "    2007", "wX"),
      Player("Verdi, Luca", "ITA", "2200", "01.01.10"),
      Player("Neri, Paolo", "ITA", "2100", "    2009"),
      Player("Old, Timer", "ENG", "2300", "    1926"),
      Player("Gialli, Sara", "ITA", "1950", "01.01.27", "W "),
      Player("Dupont, Jean", "FRA", "2380", "    2006"),
      Player("Esposito, Ciro", "ITA", "2050", "    2005"),
      Player("Senzadata, Ugo", "ITA", "2000", "        "),
      Player("Smith, Jane", "USA", "2420", "    2011", "w "),
      Player("Romano, Giulia", "ITA", "2420", "    2012", "w "),
      Player("Abcdefghijklmnopqrstuvwxyz, AbcX", "ITA", "1800", "    1999"),
      Player("Ferrari, Elena", "ITA", "2150", "01.01.26", "w "),
      Player("Kowalski, Jan", "POL", "2150", "    2010"),
      Player("Conti, Marta", "ITA", "1900", "01.01.09", "w "),
      Player("Ivanova, Olga", "RUS", "2500", "    1985", "w "),
      Player("Greco, Dario", "ITA", "1750", "    2016"),
      Player("Lopez, Ana", "ESP", "1700", "01.01.06", "wF"),
      Player("Marino, Ivo", "ITA", "2600", "    1975"),
      Player("Fontana, Rita", "ITA", "2200", "    2004", "w "),
  };
  // Gives Rossi and Carlsen a title and Verdi a games count, so those columns hold something other
  // than their defaults.
  list[0].title = "GM";
  list[1].title = "GM";
  list[4].games = " 12";
  return list;
}

TEST(RankingListing, FilesOfEveryKindAndScopeMatchTheModel) {
  const std::vector<PlayerSpec> players = SmallList();
  for (int kind = 1; kind <= 4; ++kind) {
    for (int scope = 0; scope <= 1; ++scope) {
      SCOPED_TRACE(std::string(kFiles[kind]) + (scope == 0 ? " Ital." : " tutti"));
      ListingHarness h(players);
      // More than enough keys: the page pauses take 'A', and the final wait takes any key. Keys
      // left over go unused.
      h.terminal.Type("AAAA");
      EXPECT_EQ(h.Run(kind, scope), shell::NextScreen{shell::RankingMenuScreen{}});
      EXPECT_EQ(h.files.Contents(kFiles[kind]), ModelFile(players, kind, scope, 2026));
      // The listing leaves the chosen scope in the context.
      EXPECT_EQ(h.context.RankingScope, scope);
    }
  }
}

// Delta and Gamma share 2600. Delta, the later record, ranks 3 and Gamma ranks 4. The Italian-only
// scope keeps ranks 4 and 5 for Gamma and Eta.
TEST(RankingListing, RanksCountEveryPlayerAndEqualRatingsComeByFallingRecordNumber) {
  const std::vector<PlayerSpec> players = {
      Player("Alfa, A", "FRA", "2700"),  Player("Beta, B", "GER", "2650"),
      Player("Gamma, C", "ITA", "2600"), Player("Delta, D", "FRA", "2600"),
      Player("Eta, E", "ITA", "2500"),
  };
  struct Case {
    int scope;
    std::vector<std::string> ranks_and_names;
  };
  const Case cases[] = {
      {0, {"     4   Gamma, C", "     5   Eta, E"}},
      {1,
       {"     1   Alfa, A", "     2   Beta, B", "     3   Delta, D", "     4   Gamma, C",
        "     5   Eta, E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    ListingHarness h(players);
    // The single key answers the wait after the last line.
    h.terminal.Type("x");
    h.Run(1, c.scope);
    std::vector<std::string> lines = h.Lines(1);
    ASSERT_EQ(lines.size(), 3 + c.ranks_and_names.size());
    for (std::size_t i = 0; i < c.ranks_and_names.size(); ++i) {
      // The first 40 columns hold the rank and the name.
      EXPECT_EQ(Trimmed(lines[3 + i].substr(0, 40)), c.ranks_and_names[i]);
    }
  }
}

TEST(RankingListing, TwoDigitYearsIn2002) {
  // 82 and 02 pass under 20, 81 and 03 (1903) fail; 86 passes under 16, 85
  // fails; a blank year passes neither.
  const std::vector<PlayerSpec> players = {
      Player("A82, A", "ITA", "2500", "01.01.82"),    Player("B81, B", "ITA", "2400", "01.01.81"),
      Player("C02, C", "ITA", "2300", "01.01.02"),    Player("D03, D", "ITA", "2200", "01.01.03"),
      Player("E86, E", "ITA", "2100", "01.01.86"),    Player("F85, F", "ITA", "2000", "01.01.85"),
      Player("Gblank, G", "ITA", "1900", "        "),
  };
  const std::pair<int, std::vector<std::string>> cases[] = {
      {3, {"A82, A", "C02, C", "E86, E", "F85, F"}},
      {4, {"C02, C", "E86, E"}},
  };
  for (const auto& [kind, names] : cases) {
    SCOPED_TRACE(kFiles[kind]);
    // In 2002 the two-digit years fall on both sides of the century rule in BornIn.
    ListingHarness h(players, 2002);
    h.terminal.Type("x");
    h.Run(kind);
    std::vector<std::string> lines = h.Lines(kind);
    ASSERT_EQ(lines.size(), 3 + names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Columns 9 to 39 hold the name, and the first six hold the rank counted within the
      // category.
      EXPECT_EQ(Trimmed(lines[3 + i].substr(9, 31)), names[i]);
      EXPECT_EQ(lines[3 + i].substr(0, 6), "     " + std::to_string(i + 1));
    }
    EXPECT_EQ(h.files.Contents(kFiles[kind]), ModelFile(players, kind, 1, 2002));
  }
}

// Players who belong to every category, in falling rating order.
std::vector<PlayerSpec> Everyone(int count) {
  // Each player is Italian, born in 2015 and flagged "w ", so each belongs to all four kinds in
  // 2026. Each rating is one below the previous player's, so the order is the list order.
  std::vector<PlayerSpec> players;
  for (int i = 0; i < count; ++i) {
    players.push_back(Player("Giocatore" + std::to_string(100 + i) + ", X", "ITA",
                             std::to_string(2500 - i), "    2015", "w "));
  }
  return players;
}

// The other kinds show a running count, a blank and then the line; the absolute ranking shows the
// line alone.
std::string ScreenRow(int kind, int rank, const std::string& line) {
  return kind == 1 ? line : " " + std::to_string(rank) + " " + line;
}

TEST(RankingListing, PageOfSeventeenLinesThenThePauseAndEscape) {
  const std::vector<PlayerSpec> players = Everyone(20);
  for (int kind = 1; kind <= 4; ++kind) {
    SCOPED_TRACE(kFiles[kind]);
    ListingHarness h(players);
    // 'Q' and CR are read by the first page pause and ignored, so three waits show the same screen
    // before Escape.
    h.terminal.Type("Q\r");  // ignored by the page pause
    h.terminal.Type(console::kEscape);
    EXPECT_EQ(h.Run(kind), shell::NextScreen{shell::RankingMenuScreen{}});

    ASSERT_EQ(h.terminal.screens_at_waits.size(), 3u);
    std::vector<std::string> model = ModelRanking(players, kind, 1, 2026);
    for (int wait = 0; wait < 3; ++wait) {  // the ignored keys change nothing
      // The title is written from column 20, hence the 19 leading blanks.
      EXPECT_EQ(h.ShownRow(wait, 1), std::string(19, ' ') + kTitles[kind] + "tutti");
      EXPECT_EQ(h.ShownRow(wait, 2), kRule);
      for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(h.ShownRow(wait, 3 + i), Trimmed(ScreenRow(kind, i + 1, model[i])));
      }
      // Rows 20 to 22 stay empty under a full page, and row 25 is never written.
      for (int row : {20, 21, 22, 25}) EXPECT_EQ(h.ShownRow(wait, row), "") << row;
      EXPECT_EQ(h.ShownRow(wait, 23), kRule);
      EXPECT_EQ(h.ShownRow(wait, 24), kPrompt);
    }
    // Escape at the first pause: title, empty line, header and the 17 lines.
    std::vector<std::string> lines = h.Lines(kind);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
              std::vector<std::string>(model.begin(), model.begin() + 17));
    // Nothing reaches the file after the first pause, since Escape abandoned there.
    EXPECT_EQ(h.terminal.files_at_waits[0], h.files.Contents(kFiles[kind]));
  }
}

TEST(RankingListing, LastLineOnRowNineteenStillPauses) {
  // Seventeen players: the last line ends on row 19 and takes the cursor to row 20, so the pause
  // comes even though no player follows.
  const std::vector<PlayerSpec> players = Everyone(17);
  for (int kind = 1; kind <= 4; ++kind) {
    SCOPED_TRACE(kFiles[kind]);
    ListingHarness h(players);
    h.terminal.Type("aZ");  // "a" turns the page, any key then ends
    EXPECT_EQ(h.Run(kind), shell::NextScreen{shell::RankingMenuScreen{}});
    // Two waits: the page pause, and the final wait after the empty next page.
    ASSERT_EQ(h.terminal.screens_at_waits.size(), 2u);
    EXPECT_TRUE(h.terminal.Exhausted());
    EXPECT_EQ(h.ShownRow(0, 19),
              Trimmed(ScreenRow(kind, 17, ModelRanking(players, kind, 1, 2026)[16])));
    EXPECT_EQ(h.ShownRow(0, 24), kPrompt);
    // The page after it: only the title and the rule, until a key is pressed.
    EXPECT_EQ(h.ShownRow(1, 1), std::string(19, ' ') + kTitles[kind] + "tutti");
    EXPECT_EQ(h.ShownRow(1, 2), kRule);
    // The page turn draws only the header; with no players left, rows 3 to 25 stay empty.
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(h.ShownRow(1, row), "") << row;
    EXPECT_EQ(h.Lines(kind).size(), 20u);
  }
}

TEST(RankingListing, PauseCheckTakesTwoKeysBetweenRecords) {
  const std::vector<PlayerSpec> players = Everyone(5);
  struct Case {
    // A key waiting at a poll only stops the listing; the next key then decides whether it goes
    // on.
    std::uint8_t first;   // waiting when the listing polls: only pauses it
    std::uint8_t second;  // decides
    std::size_t lines;    // in the file at the end
  };
  // Escape as the deciding key leaves one player line; any other deciding key lets all five
  // through, whatever the first key was.
  const Case cases[] = {
      {'x', console::kEscape, 3 + 1},
      {console::kEscape, console::kEscape, 3 + 1},
      {console::kEscape, 'x', 3 + 5},
      {'a', 'A', 3 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    ListingHarness h(players);
    h.terminal.PressDuringListing(c.first);
    h.terminal.Type(c.second);
    h.terminal.Type("z");  // the end of the listing, when it gets there
    // Kind 2 polls between records, since it shows a running count.
    EXPECT_EQ(h.Run(2), shell::NextScreen{shell::RankingMenuScreen{}});
    EXPECT_EQ(h.Lines(2).size(), c.lines);
    // While paused nothing is written: the screen shows the first line only.
    EXPECT_EQ(h.ShownRow(0, 3).substr(0, 9), " 1      1");
    EXPECT_EQ(h.ShownRow(0, 4), "");
    EXPECT_EQ(h.ShownRow(0, 24), "");
  }

  // The absolute ranking never polls: a key pressed meanwhile waits for the
  // end of the listing.
  ListingHarness h(players);
  h.terminal.PressDuringListing(console::kEscape);
  EXPECT_EQ(h.Run(1), shell::NextScreen{shell::RankingMenuScreen{}});
  EXPECT_EQ(h.terminal.polls(), 0);
  EXPECT_EQ(h.Lines(1).size(), 3u + 5u);
}

TEST(RankingListing, RunningCountAtColumnOneOverwrittenBySkippedPlayers) {
  // Sorted by rating: Prima (listed, rank 1), Seconda (French, rank 2, count only), Uomo (not a
  // woman, no count), Terza (German, rank 3, count only).
  const std::vector<PlayerSpec> players = {
      Player("Prima, Anna", "ITA", "2500", "    1990", "w "),
      Player("Seconda, Eva", "FRA", "2400", "    1990", "w "),
      Player("Terza, Ida", "GER", "2300", "    1990", "w "),
      Player("Uomo, Ugo", "ITA", "2350"),
  };
  ListingHarness h(players);
  h.terminal.Type("x");
  h.Run(2, 0);
  ASSERT_EQ(h.terminal.screens_at_waits.size(), 1u);
  EXPECT_EQ(h.ShownRow(0, 3), Trimmed(" 1 " + ModelLine(1, players[0])));
  // The count of Terza, written at column 1, overwrote Seconda's count on the same row.
  EXPECT_EQ(h.ShownRow(0, 4), " 3");  // the last count stays, though not listed
  EXPECT_EQ(h.Lines(2).size(), 4u);
  EXPECT_EQ(h.Lines(2)[3], ModelLine(1, players[0]));  // the file has no count
}

TEST(RankingListing, NothingToListStillWritesTheOpeningLines) {
  struct Case {
    const char* what;
    std::vector<PlayerSpec> players;
    int kind;
    int scope;
    bool remove_key_file;
  };
  // Each case lists no player, for a different reason, and must still write the three opening
  // lines.
  const Case cases[] = {
      {"nobody under 16",
       {Player("Vecchio, A", "ITA", "2400"), Player("Anziano, B", "FRA", "2300")},
       4,
       1,
       false},
      {"no Italians",
       {Player("Dupont, A", "FRA", "2400"), Player("Muller, B", "GER", "2300")},
       1,
       0,
       false},
      {"an empty list", {}, 1, 1, false},
      {"no key file", {Player("Rossi, A", "ITA", "2400")}, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListingHarness h(c.players);
    // Without these two files the reopened archive gives the walk no players, though the player is
    // still in the list.
    if (c.remove_key_file) {
      h.files.Remove("TABULA.MAP");
      h.files.Remove("TABULA.KEY");
      h.archive.OpenArchive();
    }
    h.terminal.Type("x");
    EXPECT_EQ(h.Run(c.kind, c.scope), shell::NextScreen{shell::RankingMenuScreen{}});
    EXPECT_EQ(h.files.Contents(kFiles[c.kind]), ModelFile({}, c.kind, c.scope, 2026));
    ASSERT_EQ(h.terminal.screens_at_waits.size(), 1u);
    EXPECT_TRUE(h.terminal.Exhausted());
    // Only the title and the rule are shown; the one wait is the final one.
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(h.ShownRow(0, row), "") << row;
    EXPECT_EQ(h.ShownRow(0, 2), kRule);
  }
}

TEST(RankingListing, FiveDigitCountsStillGiveSeventeenLinesAPage) {
  // 9999 foreign women rank above the Italian ones, so the first Italian
  // line follows the count 10000: a row of exactly 80 characters, which
  // must not leave an empty row after it.
  std::vector<PlayerSpec> players(9999, Player("Etrangere, E", "FRA", "2500", "    1990", "w "));
  for (int i = 0; i < 18; ++i) {
    players.push_back(Player("Italiana" + std::to_string(10 + i) + ", I", "ITA",
                             std::to_string(2400 - i), "    1990", "w "));
  }
  // Zero entries per node fills the nodes, which keeps the tree of 10017 players shallow.
  ListingHarness h(players, 2026, 0);
  h.terminal.Type(console::kEscape);
  h.Run(2, 0);
  ASSERT_EQ(h.terminal.screens_at_waits.size(), 1u);
  std::vector<std::string> lines = h.Lines(2);
  ASSERT_EQ(lines.size(), 3u + 17u);
  for (int i = 0; i < 17; ++i) {
    // The count, formatted to six columns, has five digits for every Italian line here, so it
    // fills the rank field after one leading blank.
    EXPECT_EQ(lines[3 + i].substr(0, 6), " " + std::to_string(10000 + i));
    EXPECT_EQ(h.ShownRow(0, 3 + i), Trimmed(" " + std::to_string(10000 + i) + " " + lines[3 + i]));
  }
  // No row was pushed past the page by a wrapped row, so rows 20 to 22 are empty at the pause.
  for (int row : {20, 21, 22}) EXPECT_EQ(h.ShownRow(0, row), "") << row;
  EXPECT_EQ(h.ShownRow(0, 24), kPrompt);
}

TEST(RankingListing, FailuresLeaveWithTheFileHoldingWhatWasShown) {
  using platform::Location;
  namespace code = platform::code;
  struct Case {
    const char* what;
    int players;
    std::function<void(testing::MemoryFileSystem&)> fault;
    const char* keys;
    std::optional<std::pair<Location, int>> failure;
    std::size_t lines;  // in the file afterwards
  };
  // With 60 players and "AA", two pages of 17 pass before the failing read; the 44 lines before it
  // stay in the file. A failure on a read never reached raises nothing.
  const Case cases[] = {
      {"device failure reading the fifth player", 10,
       [](auto& fs) { fs.FailReads("TABULA.TXT", EIO, 4); }, "x",
       std::pair(Location::kPlayerFileRead, code::kDeviceFailure), 3 + 4},
      {"device failure reading the 45th player, two pages on", 60,
       [](auto& fs) { fs.FailReads("TABULA.TXT", EIO, 44); }, "AAx",
       std::pair(Location::kPlayerFileRead, code::kDeviceFailure), 3 + 44},
      {"a player never reached cannot be read: no failure", 60,
       [](auto& fs) { fs.FailReads("TABULA.TXT", EIO, 20); }, "\x1b", std::nullopt, 3 + 17},
      {"file cannot be created", 10, [](auto& fs) { fs.FailOpen("ASS.TXT", EACCES); }, "x",
       std::pair(Location::kRankingFileCreate, code::kPermissionDenied), 0},
      {"disk full at the sixth line", 10, [](auto& fs) { fs.FailWrites("ASS.TXT", ENOSPC, 5); },
       "x", std::pair(Location::kRankingFileWrite, code::kDiskFull), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListingHarness h(Everyone(c.players));
    c.fault(h.files);
    h.terminal.Type(c.keys);
    try {
      EXPECT_EQ(h.Run(1), shell::NextScreen{shell::RankingMenuScreen{}});
      EXPECT_FALSE(c.failure) << "no failure";
    } catch (const platform::Failure& failure) {
      ASSERT_TRUE(c.failure) << failure.what();
      EXPECT_EQ(failure.where(), c.failure->first);
      EXPECT_EQ(failure.code(), c.failure->second);
    }
    // Checked whether or not the listing failed: the file holds exactly the lines that were shown.
    EXPECT_EQ(SplitLines(h.files.Contents("ASS.TXT")).size(), c.lines);
  }
}

TEST(RankingListing, DeviceFailureReturnsToTheMainMenuThroughTheErrorTrap) {
  ListingHarness h(Everyone(10));
  // Only the two ranking screens are registered here; the failure must reach the loop's error
  // trap, which brings back the main menu.
  shell::ScreenLoop loop;
  loop.Register<shell::RankingMenuScreen>(
      [](shell::Context& context, const shell::RankingMenuScreen&) {
        return ShowRankingMenu(context);
      });
  loop.Register<shell::RankingListingScreen>(
      [](shell::Context& context, const shell::RankingListingScreen& listing) {
        return RunRankingListing(context, listing.menu_key);
      });
  h.files.FailReads("TABULA.TXT", EIO, 4);
  // The read of the fifth player fails, so the listing never reaches its final wait.
  h.terminal.Type("L51");  // rankings, all federations, the absolute ranking
  // These keys are read after the failure: rankings again, out to the main menu, then the end.
  h.terminal.Type("L0U");  // the main menu again: back to the rankings, out, end
  shell::LoopOutcome outcome = loop.Run(h.context);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_TRUE(h.terminal.Exhausted());
  EXPECT_EQ(SplitLines(h.files.Contents("ASS.TXT")).size(), 3u + 4u);
  // The ranking menu seen after the failure still shows the scope chosen.
  const std::size_t menu_after = h.terminal.screens_at_waits.size() - 2;
  EXPECT_EQ(h.ShownRow(static_cast<int>(menu_after), 18).substr(19),
            "Tutti o solo Italia   . . 5  tutti");
}

}  // namespace
}  // namespace tabula::rankings
