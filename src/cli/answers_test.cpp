// The answers for scripts against the screens: each answer on a small
// archive in memory compared with what the consultation list and the ranking
// listings show for the same question; the CSV layout; the exit statuses;
// an ID index that does not match its player file.
#include "cli/answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "archive/id_index.h"
#include "consult/player_card.h"
#include "consult/result_list.h"
#include "platform/cp437.h"
#include "rankings/ranking_listing.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/screen_loop.h"
#include "testing/archive_fixture.h"
#include "testing/fakes.h"
#include "testing/screen_harness.h"

namespace tabula::cli {
namespace {

using testing::PlayerSpec;
using Lines = std::vector<std::string>;

using testing::StringFile;

// What one call of RunAnswer leaves behind: its exit status and everything it wrote to the two
// in-memory files for standard output and standard error.
struct Answer {
  int status;
  std::string out;
  std::string err;
};

// Cuts the text at each occurrence of `end` and drops the ends. "a\nb\n" gives {"a", "b"}, and
// empty text gives no lines. "a\nb" gives {"a"} and fails the expectation below, because every
// printed line must carry its line end.
Lines SplitLines(const std::string& text, std::string_view end = "\n") {
  Lines lines;
  std::size_t start = 0;
  // `at` gets its value in the condition; `start` then moves just past the end that was found, so
  // a two-byte "\r\n" end is skipped whole.
  for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  // `start` reaches the text's size only if the text finishes with an end; any leftover bytes are
  // an unended line.
  EXPECT_EQ(start, text.size()) << "a line without its line end";
  return lines;
}

// Drops trailing blanks only, so padded ranking-file and card lines can be compared with answers
// that print no trailing blanks.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Players named so that searches, hints, federations and pages all matter:
// 45 players whose surname starts with "Ros", in three federations.
std::vector<PlayerSpec> Players() {
  // 45 "Ros" players plus the three added below, 48 records in all; the "indexes 48 records"
  // failure message further down counts on that.
  std::vector<PlayerSpec> players;
  const char* feds[] = {"ITA", "FRA", "NOR"};
  for (int i = 0; i < 45; ++i) {
    PlayerSpec p;
    p.name = (i % 3 == 0 ? "Rossi, Ma" : i % 3 == 1 ? "Rossini, Lu" : "Rosa, Mi") + std::to_string(i);
    p.federation = feds[i % 3];
    // 37 and 500 share no factor, so the 45 ratings are all different and lie in 2000..2499; for
    // example, i = 14 gives 518 % 500 = 18, so 2018.
    p.rating = std::to_string(2000 + (i * 37) % 500);
    // Every fourth player carries the "w " flag, so the women's ranking has entries in each
    // federation.
    p.flag = i % 4 == 0 ? "w " : "  ";
    // Three birth-date shapes in turn: a year alone, a two-digit year with blank day and month
    // (the CSV test shows "  .  .85" turning into 1985), and 1980.
    p.birthDate = i % 5 == 0 ? "    2012" : i % 5 == 1 ? "  .  .08" : "    1980";
    players.push_back(p);
  }
  // Three players outside the "Ros" prefix: an Italian woman, a surname with an apostrophe for the
  // capitalisation case, and a Z surname for the last entry of the order.
  players.push_back({"Bianchi, Anna", "ITA", "2450", "w "});
  players.push_back({"D'amico, Leo", "ITA", "2100"});
  players.push_back({"Zeta, Zoe", "FRA", "2300", "w "});
  return players;
}

// Screens and answers share the harness's files, clock and context, so both read one and the same
// archive. SetUp gives every test the 48-player archive with a matching ID index.
struct AnswersTest : ::testing::Test {
  testing::ScreenHarness h;
  std::string failed;
  // Only the answers get this terminal; the screens draw on h.terminal.
  platform::OutputTerminal terminal;  // 80 columns, not UTF-8

  void SetUp() override { Write(Players()); }

  void Write(const std::vector<PlayerSpec>& players) {
    archive::KeyFileShape shape;
    shape.entries_per_node = 3;  // several levels even for a few players
    testing::WriteArchive(h.files, players, shape);
    // The ID index is built from the player file just written. A test that changes the players
    // must call Write again, or the index no longer matches.
    ASSERT_EQ(archive::WriteIdIndex(h.files, "TABULA.TXT", "TABULA.IDX", &failed), 0);
  }

  // Checks NamesAnAnswer first, so every case also tests that the command line would be sent to
  // the answers at all.
  Answer Run(const std::vector<std::string>& args) {
    StringFile out, err;
    EXPECT_TRUE(NamesAnAnswer(args));
    Answer answer;
    // The same file system serves as both `files` and `lookup_files`.
    answer.status = RunAnswer(args, {h.files, h.files, h.clock, out, err, terminal});
    answer.out = out.text;
    answer.err = err.text;
    return answer;
  }

  // Every line the result list shows for the two fields, page after page.
  Lines ScreenList(const std::string& surname, const std::string& nation) {
    // The screen reads through the opened archive, so it has to be opened before each listing.
    h.archive.OpenArchive();
    // Ten "A" presses page through the list, more than its three pages need. The carriage return
    // that follows leaves the screen.
    h.terminal.Type(std::string(10, 'A') + "\r");
    consult::showResults(h.context, consult::MakeSearchRequest(surname, nation));
    Lines lines;
    const platform::Grid* previous = nullptr;
    // One grid per wait for a key. A press that changes nothing leaves an identical grid, and the
    // check below skips it so a page is not counted twice.
    for (const platform::Grid& grid : h.terminal.shown_at_waits()) {
      if (previous != nullptr && grid == *previous) continue;  // an "A" refused at the end
      previous = &grid;
      // Only the list rows are kept, which leaves out headers and prompts. Blank rows are skipped
      // too, so a short last page adds no empty lines.
      for (int row = consult::kListFirstRow; row <= consult::kListLastRow; ++row) {
        std::string text = testing::RowOf(grid, row);
        if (!text.empty()) lines.push_back(text);
      }
    }
    return lines;
  }

  // Every line of a ranking listing run to its end, as its file holds them.
  Lines ScreenRanking(int kind, int scope) {
    h.archive.OpenArchive();
    // Scope 0 is Italy and 1 is all federations, as the comparisons in TopListsWhatTheRankingsShow
    // show.
    h.context.RankingScope = scope;
    h.terminal.Type(std::string(20, 'A'));
    rankings::RunRankingListing(h.context, kind);
    // Kinds run from 1 to 4; index 0 is an empty filler so that `kind` can index the table
    // directly.
    static const char* const files[] = {"", "ASS.TXT", "FEM.TXT", "U20.TXT", "U16.TXT"};
    // The listing's file ends its lines with "\r\n", unlike the answers' "\n".
    Lines lines = SplitLines(h.files.Contents(files[kind]), "\r\n");
    lines.erase(lines.begin(), lines.begin() + 3);  // title, empty line, header
    for (std::string& line : lines) line = Trimmed(line);
    return lines;
  }
};

TEST_F(AnswersTest, FindListsWhatTheConsultationShows) {
  struct Case {
    std::string surname, nation;
  } cases[] = {
      {"ROS", ""},       // three pages of the list
      {"rossi", ""},     // capitalised as the screen does
      {"Ros M", ""},     // the hint after the prefix
      {"ros a,", ""},    // a hint, as typed
      {"Ros", "N"},      // the federation's first letters
      {"Ros", "FRA"},
      {"D'AMICO", ""},
      {"Z", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.surname + " / " + c.nation);
    // A fresh terminal for each case, so shown_at_waits holds only this case's grids and no keys
    // are left over from the last one.
    h.terminal = {};
    const Lines screen = ScreenList(c.surname, c.nation);
    ASSERT_FALSE(screen.empty());
    std::vector<std::string> args = {"find", c.surname};
    // An empty nation means no --fed at all, the same as an empty federation field on the screen.
    if (!c.nation.empty()) args.insert(args.end(), {"--fed", c.nation});
    const Answer answer = Run(args);
    EXPECT_EQ(answer.status, kPrinted);
    EXPECT_EQ(SplitLines(answer.out), screen);
    EXPECT_EQ(answer.err, "");
  }
  // Shows that "ROS" really spans several pages: 45 matching players give more than 40 list lines.
  EXPECT_GT(ScreenList("ROS", "").size(), 40u);
}

TEST_F(AnswersTest, TopListsWhatTheRankingsShow) {
  // The names sit at the same indexes as the kind numbers that ScreenRanking takes.
  const char* kinds[] = {"", "assoluta", "femminile", "under20", "under16"};
  for (int kind = 1; kind <= 4; ++kind) {
    SCOPED_TRACE(kinds[kind]);
    const Lines italy = ScreenRanking(kind, 0);
    const Lines all = ScreenRanking(kind, 1);
    ASSERT_FALSE(italy.empty());
    // Italy is the ranking menu's default, and --fed ITA says the same.
    EXPECT_EQ(SplitLines(Run({"top", kinds[kind]}).out), italy);
    EXPECT_EQ(SplitLines(Run({"top", kinds[kind], "--fed", "ITA"}).out), italy);
    EXPECT_EQ(SplitLines(Run({"top", kinds[kind], "--all"}).out), all);
    // Any other federation: the lines of all federations that hold it, with
    // their ranks among all players of the category.
    Lines norway;
    // Columns 46 to 48 of a ranking line hold the federation. The filtered lines keep the ranks of
    // the all-federation listing.
    std::copy_if(all.begin(), all.end(), std::back_inserter(norway),
                 [](const std::string& line) { return line.substr(46, 3) == "NOR"; });
    EXPECT_EQ(SplitLines(Run({"top", kinds[kind], "--fed", "NOR"}).out), norway);
    // --count: the first N.
    Answer first = Run({"top", kinds[kind], "--all", "--count", "3"});
    // --count 3 must give exactly the first three lines that --all gives.
    EXPECT_EQ(SplitLines(first.out), Lines(all.begin(), all.begin() + 3));
  }
}

// The CSV has one header line more than the aligned output, and its lines end in "\r\n".
TEST_F(AnswersTest, TopCsvCountsTheRankInTheListAndInTheWorld) {
  const Lines aligned = SplitLines(Run({"top", "femminile", "--fed", "NOR"}).out);
  const Lines csv = SplitLines(Run({"--csv", "top", "femminile", "--fed", "NOR"}).out, "\r\n");
  ASSERT_EQ(csv.size(), aligned.size() + 1);
  EXPECT_EQ(csv[0], "rank,world_rank,fide_id,name,title,federation,rating,games,birth_year,flags");
  for (std::size_t i = 0; i < aligned.size(); ++i) {
    // The first six columns of an aligned line hold the world rank, blank-padded; stoi drops the
    // padding. If the first Norwegian woman is fifth overall, her CSV row begins "1,5,".
    const std::string world = std::to_string(std::stoi(aligned[i].substr(0, 6)));
    EXPECT_TRUE(csv[i + 1].starts_with(std::to_string(i + 1) + "," + world + ",")) << csv[i + 1];
  }
}

TEST_F(AnswersTest, IdGivesTheConsultationLineOfEachPlayerWithTheCode) {
  std::vector<PlayerSpec> players = Players();
  // Two records share one code. Both must be printed, in the order the consultation list shows
  // them.
  players[0].code = "1503014";
  players[7].code = "1503014";  // the same code twice
  players[8].code = " 150301";  // a blank before the code
  Write(players);
  Answer answer = Run({"id", "1503014"});
  EXPECT_EQ(answer.status, kPrinted);
  const Lines screen = ScreenList("Rossi", "");
  auto line_of = [&](const std::string& name) {
    auto it = std::find_if(screen.begin(), screen.end(), [&](const std::string& line) {
      // The name starts at column 9, after the seven-digit code and two blanks. The blank after
      // the name keeps "Rossi, Ma3" from matching "Rossi, Ma30".
      return line.substr(9, name.size() + 1) == name + " ";
    });
    return it == screen.end() ? std::string() : *it;
  };
  EXPECT_EQ(SplitLines(answer.out), (Lines{line_of("Rossi, Ma0"), line_of("Rossini, Lu7")}));

  EXPECT_EQ(SplitLines(Run({"id", "150301"}).out).size(), 1u);
  // An absent code, and "15030", a prefix of codes that are present, both match nothing, so an ID
  // must match whole.
  EXPECT_EQ(Run({"id", "1503015"}).status, kNothingMatched);
  EXPECT_EQ(Run({"id", "15030"}).status, kNothingMatched);
  // Nine digits need the companion, which an archive made without an import
  // lacks: one line says so.
  answer = Run({"id", "123456789"});
  EXPECT_EQ(answer.status, kArchiveUnusable);
  EXPECT_EQ(answer.out, "");
  EXPECT_TRUE(answer.err.starts_with("tabula: TABULA.REC: missing: the list must be imported again "
                                     "with tabula-import"))
      << answer.err;
}

TEST_F(AnswersTest, CsvQuotesAndTurnsNamesIntoUtf8) {
  PlayerSpec p;
  // A code-page byte in the name, plus a comma and quotes. The CSV must quote the field, double
  // the inner quotes and print the byte in UTF-8.
  p.name = "M\x81ller \"Jr\", Hans";  // 0x81 is u with diaeresis
  p.code = "4100018";
  p.title = "GM";
  p.federation = "GER";
  p.rating = "2601";
  p.games = " 12";
  p.birthDate = "  .  .85";
  p.flag = "  ";
  PlayerSpec blank;
  blank.name = "Muller, Ida";
  blank.code = "4100026";
  blank.title = "  ";
  blank.rating = "    ";
  blank.games = "   ";
  blank.birthDate = "        ";
  blank.flag = "wi";
  Write({p, blank});
  // The surname is typed in UTF-8 and matched against the code-page name. "Muller, Ida" has a
  // plain u, is not found, and so only one row comes out.
  Answer answer = Run({"find", "M\xC3\xBC" "l", "--csv"});
  EXPECT_EQ(answer.status, kPrinted);
  EXPECT_EQ(answer.out,
            "fide_id,name,title,federation,rating,games,birth_year,flags\r\n"
            "4100018,\"M\xC3\xBCller \"\"Jr\"\", Hans\",GM,GER,2601,12,1985,\r\n");
  // Blank fields give empty CSV cells. The federation comes out as ITA although it was never set,
  // from the PlayerSpec default.
  answer = Run({"id", "4100026", "--csv"});
  EXPECT_EQ(answer.out,
            "fide_id,name,title,federation,rating,games,birth_year,flags\r\n"
            "4100026,\"Muller, Ida\",,ITA,,,,wi\r\n");
  // The aligned line is the screen's, in UTF-8.
  answer = Run({"id", "4100018"});
  // The code, two blanks, then the padded name, title, federation, rating, games and the birth
  // date as the record holds it. Trailing blanks are gone.
  EXPECT_EQ(answer.out,
            "4100018  M\xC3\xBCller \"Jr\", Hans               GM   GER  2601   12    .  .85\n");
}

// Each case must exit with 2, print nothing on standard output, and put "tabula: " and the full
// usage on standard error.
TEST_F(AnswersTest, UsageErrorsGiveTwoAndTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"find"},
      {"find", "Rossi", "Bianchi"},
      {"find", "Rossi", "--all"},
      {"find", "Rossi", "--count", "3"},
      {"find", "Rossinibianchi"},  // longer than the surname field
      {"find", " Rossi"},
      {"find", "Ros", "--fed", "ITAL"},
      {"find", "\xE2\x82\xAC"},  // the euro sign: not in the code page
      {"find", "\xFF"},          // not UTF-8
      {"id", "12a"},
      {"id", "1503014", "--fed", "ITA"},
      {"top", "assolute"},
      {"top", "assoluta", "--fed", "NOR", "--all"},
      {"top", "assoluta", "--count", "0"},
      {"top", "assoluta", "--count", "x"},
      {"top", "assoluta", "--count"},
      {"top", "assoluta", "--csv", "--csv"},
      {"top", "assoluta", "--colour"},
      {"top", "assoluta", "--all=yes"},
      {"--dir", "", "top", "assoluta"},
  };
  for (const auto& args : cases) {
    // Traced by the last argument, which is the one that usually breaks the rule.
    SCOPED_TRACE(args.back());
    Answer answer = Run(args);
    EXPECT_EQ(answer.status, kUsageError);
    EXPECT_EQ(answer.out, "");
    EXPECT_TRUE(answer.err.starts_with("tabula: ")) << answer.err;
    EXPECT_NE(answer.err.find(AnswersUsage()), std::string::npos);
  }
  // tabula --help lists them too.
  std::ostringstream help, none;
  std::vector<std::string_view> arguments = {"--help"};
  // Through the shell's own command line, --help succeeds and its text includes the answers'
  // usage.
  EXPECT_EQ(shell::AnswerCommandLine(arguments, help, none), 0);
  EXPECT_NE(help.str().find(AnswersUsage()), std::string::npos) << help.str();

  EXPECT_FALSE(NamesAnAnswer({}));
  EXPECT_FALSE(NamesAnAnswer({"--help"}));
  // Here "find" is the value of --dir, so no answer is named. --csv takes no value, so after it
  // "top" is the first word.
  EXPECT_FALSE(NamesAnAnswer({"--dir", "find"}));
  EXPECT_TRUE(NamesAnAnswer({"--dir", "x", "find"}));
  EXPECT_TRUE(NamesAnAnswer({"--csv", "top"}));
}

TEST_F(AnswersTest, NothingMatchedGivesOne) {
  // "Ross X" has a hint that no given name matches; ESP has no players at all.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"find", "Verdi"}, {"find", "Ros", "--fed", "ESP"}, {"find", "Ross X"},
           {"top", "femminile", "--fed", "ESP"}, {"id", "99"}}) {
    SCOPED_TRACE(args[1]);
    Answer answer = Run(args);
    EXPECT_EQ(answer.status, kNothingMatched);
    // Nothing matched prints nothing, not even on standard error.
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "");
  }
}

// Next month's list copied over TABULA.TXT: as many records, other players.
void AnotherListOfAsMany(testing::MemoryFileSystem& files) {
  std::string text = files.Contents("TABULA.TXT");
  // Records are 66 bytes each. Four bytes at offset 8 of the 48th and last record are replaced, so
  // the size and the record count stay the same and only the contents differ.
  text.replace(66 * 47 + 8, 4, "Zzzz");
  files.SetFile("TABULA.TXT", text);
}

TEST_F(AnswersTest, AnArchiveThatCannotAnswerGivesThreeAndNamesTheFile) {
  struct Case {
    const char* what;
    std::function<void(testing::MemoryFileSystem&)> spoil;
    std::vector<std::string> args;
    std::string message_start;
  } cases[] = {
      {"no player file", [](auto& f) { f.Remove("TABULA.TXT"); }, {"find", "Ros"},
       "tabula: TABULA.TXT: missing"},
      {"no player file (id)", [](auto& f) { f.Remove("TABULA.TXT"); }, {"id", "1000001"},
       "tabula: TABULA.TXT: missing"},
      {"no key file", [](auto& f) { f.Remove("TABULA.KEY"); }, {"top", "assoluta"},
       "tabula: TABULA.KEY: missing"},
      {"a cut record", [](auto& f) { f.SetFile("TABULA.TXT", f.Contents("TABULA.TXT") + "x"); },
       {"find", "Ros"}, "tabula: TABULA.TXT: 1 bytes after the last record"},
      {"a record more than the keys",
       [](auto& f) {
         // Appends a 49th record that the key file, built for 48, does not index.
         f.SetFile("TABULA.TXT", f.Contents("TABULA.TXT") + testing::MakeRecord({"Neri, Ugo"}, 49));
       },
       {"top", "assoluta"}, "tabula: TABULA.KEY: indexes 48 records, TABULA.TXT has 49"},
      {"a damaged node",
       [](auto& f) {
         // Every node but the root, which is written last.
         std::string key = f.Contents("TABULA.KEY");
         // Overwrites everything except the last 1024 bytes with 0xEE.
         key.replace(0, key.size() - 1024, key.size() - 1024, '\xEE');
         f.SetFile("TABULA.KEY", key);
       },
       {"top", "assoluta", "--all"}, "tabula: TABULA.KEY: unusable (status 27)"},
      {"a read failure", [](auto& f) { f.FailReads("TABULA.TXT", EIO); },
       {"top", "assoluta", "--all"}, "tabula: TABULA.TXT: "},
      {"no ID index", [](auto& f) { f.Remove("TABULA.IDX"); }, {"id", "1000001"},
       "tabula: TABULA.IDX: missing"},
      {"another list of as many players", AnotherListOfAsMany, {"top", "assoluta", "--all"},
       "tabula: TABULA.TXT: not the list TABULA.IDX was built from"},
      {"another list of as many players (find)", AnotherListOfAsMany, {"find", "Ros"},
       "tabula: TABULA.TXT: not the list TABULA.IDX was built from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read faults injected by an earlier case are cleared and the archive is written again, so
    // each case spoils a whole, correct set.
    h.files.ClearFaults();
    Write(Players());
    c.spoil(h.files);
    Answer answer = Run(c.args);
    EXPECT_EQ(answer.status, kArchiveUnusable);
    EXPECT_TRUE(answer.err.starts_with(c.message_start)) << answer.err;
    // Exactly one line on standard error, whichever file failed.
    EXPECT_EQ(std::count(answer.err.begin(), answer.err.end(), '\n'), 1) << answer.err;
  }
}

TEST_F(AnswersTest, AnIdIndexThatDoesNotMatchItsPlayerFileIsNotTrusted) {
  // Taken from the fixture's freshly built index, before any case spoils it.
  const std::string matching_index = h.files.Contents("TABULA.IDX");
  struct Case {
    const char* what;
    std::function<void(testing::MemoryFileSystem&)> spoil;
    // The check of the set finds another list before the index is read.
    const char* file = "TABULA.IDX";
  } cases[] = {
      {"a code changed in place",
       [](auto& f) {
         std::string text = f.Contents("TABULA.TXT");
         // Seven bytes at the start of the sixth record are overwritten. The file keeps its size
         // and its record count.
         text.replace(66 * 5, 7, "7777777");
         f.SetFile("TABULA.TXT", text);
       }},
      {"a list of another month",
       [](auto& f) {
         std::string text = f.Contents("TABULA.TXT");
         text.replace(66 * 47 + 8, 4, "Zzzz");
         f.SetFile("TABULA.TXT", text);
       },
       "TABULA.TXT"},
      {"an index cut short",
       [&](auto& f) { f.SetFile("TABULA.IDX", matching_index.substr(0, matching_index.size() - 3)); }},
      {"an index of something else", [](auto& f) { f.SetFile("TABULA.IDX", std::string(64 + 12, 'x')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(Players());
    c.spoil(h.files);
    Answer answer = Run({"id", "1000006"});
    EXPECT_EQ(answer.status, kArchiveUnusable);
    EXPECT_TRUE(answer.err.starts_with("tabula: " + std::string(c.file) + ": ")) << answer.err;
    EXPECT_EQ(answer.out, "");
  }
  // Rebuilt, it answers again.
  ASSERT_EQ(archive::WriteIdIndex(h.files, "TABULA.TXT", "TABULA.IDX", &failed), 0);
  EXPECT_EQ(Run({"id", "1000006"}).status, kPrinted);
}

// The one check, as the user's accidents leave the folder: the main menu's
// warning and the answers' exit status say the same.
TEST_F(AnswersTest, TheMenuAndTheAnswersTrustASetAlike) {
  auto edit_rating = [](testing::MemoryFileSystem& f) {
    std::string text = f.Contents("TABULA.TXT");
    // XOR with 1 turns an ASCII digit into its neighbour ('1' into '0', '8' into '9'). The file
    // keeps its size and layout, and only one byte of its contents changes.
    text[66 * 3 + archive::kRatingField.offset + 1] ^= 1;  // same size, one digit
    f.SetFile("TABULA.TXT", text);
  };
  const std::string mismatch(shell::kIndexMismatchText);
  struct Case {
    const char* what;
    std::function<void(testing::MemoryFileSystem&)> change;
    bool trusted;
    const char* answer_start;  // when not trusted
  };
  const Case cases[] = {
      {"unchanged", nullptr, true, ""},
      {"touched", [](auto& f) { f.Touch("TABULA.TXT"); }, true, ""},
      {"copied without its times", [](auto& f) { f.SetFile("TABULA.TXT", f.Contents("TABULA.TXT")); },
       true, ""},
      {"a DOS end-of-file byte appended",
       [](auto& f) { f.SetFile("TABULA.TXT", f.Contents("TABULA.TXT") + "\x1a"); }, true, ""},
      {"one rating corrected by hand", edit_rating, false,
       "tabula: TABULA.TXT: changed after the keys were built"},
      {"another list of the same size",
       [](auto& f) {
         std::vector<PlayerSpec> others = Players();
         // Every name gets a new first letter: the same count and size, but other contents.
         for (PlayerSpec& p : others) p.name[0] = 'T';
         std::string text;
         std::uint32_t n = 0;
         for (const PlayerSpec& p : others) text += testing::MakeRecord(p, ++n);
         f.SetFile("TABULA.TXT", text);
       },
       false, "tabula: TABULA.TXT: changed after the keys were built"},
      {"the map file missing", [](auto& f) { f.Remove("TABULA.MAP"); }, false,
       "tabula: TABULA.MAP: missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh file system for each case. WriteSet writes the whole set, the map file included.
    h.files = testing::MemoryFileSystem{};
    testing::WriteSet(h.files, Players());
    if (c.change) c.change(h.files);
    // All three answers must agree with the menu on whether the set is trusted.
    for (std::vector<std::string> args : {std::vector<std::string>{"id", "1000004"},
                                          {"find", "Ros"}, {"top", "assoluta", "--all"}}) {
      Answer answer = Run(args);
      EXPECT_EQ(answer.status, c.trusted ? kPrinted : kArchiveUnusable) << args[0] << answer.err;
      // For trusted cases the expected start is "", which any standard error text passes.
      EXPECT_TRUE(answer.err.starts_with(c.answer_start)) << answer.err;
    }
    h.terminal.Type("U");
    shell::ScreenLoop loop;
    loop.Run(h.context);
    // Row 3 of the last grid the loop showed must carry the mismatch warning exactly when the set
    // is not trusted.
    const std::string row3 = testing::RowOf(h.terminal.shown_at_waits().back(), 3);
    EXPECT_EQ(row3.find(mismatch) != std::string::npos, !c.trusted) << row3;
  }
}

// An archive imported from the combined list: its companion gives every
// ID, every rating with its rank, and the rapid and blitz rankings.
struct Companioned {
  // `texts` holds title strings, each preceded by a length byte; a row's `text` is the offset of
  // its string.
  std::vector<PlayerSpec> players;
  std::vector<archive::CompanionRow> rows;
  std::string texts;
};

Companioned CompanionedPlayers() {
  Companioned c;
  const char* feds[] = {"ITA", "FRA", "NOR"};
  for (std::uint32_t i = 0; i < 30; ++i) {
    PlayerSpec p;
    p.name = "Player, N" + std::to_string(100 + i);
    p.federation = feds[i % 3];
    // Players with i % 7 == 3 (3, 10, 17, 24) have no standard rating, and their record's rating
    // field is blank.
    const std::uint16_t standard = static_cast<std::uint16_t>(i % 7 == 3 ? 0 : 2000 + (i * 37) % 500);
    p.rating = standard == 0 ? "    " : std::to_string(standard);
    p.flag = i % 4 == 0 ? "w " : "  ";
    // Player 5's ID has nine digits and lives only in the companion file; the record's code stays
    // blank.
    if (i == 5) p.code = " ";  // nine digits do not fit the record
    archive::CompanionRow row;
    row.id = i == 5 ? 537001345u : 1000001u + i;
    // Equal ratings too, which the record number orders.
    row.rating = {standard, static_cast<std::uint16_t>(i % 4 == 1 ? 0 : 1500 + (i * 53) % 300),
                  static_cast<std::uint16_t>(1400 + (i * 71) % 70)};
    // Blitz games equal i, so player 0 has none, which prints as an empty cell.
    row.games = {12, 7, static_cast<std::uint16_t>(i)};
    // K is 20 wherever that rating exists and 0 where it does not; blitz always has 40.
    row.k = {static_cast<std::uint8_t>(standard ? 20 : 0),
             static_cast<std::uint8_t>(row.rating[1] ? 20 : 0), 40};
    row.sex_flags = archive::SexFlags(i % 4 == 0 ? archive::Sex::kFemale : archive::Sex::kMale,
                                      i % 4 == 0, i == 9);
    row.birth_year = static_cast<std::uint16_t>(1980 + i);
    std::copy_n(feds[i % 3], 3, row.federation.begin());
    if (i == 5) {
      // Only player 5 gets title text; its row points at the offset where its length byte starts.
      row.text = static_cast<std::uint32_t>(c.texts.size());
      const std::string titles = archive::TitlesText("GM", "", "IA,FT", "AGM");
      c.texts += static_cast<char>(titles.size());
      c.texts += titles;
    }
    c.players.push_back(p);
    c.rows.push_back(row);
  }
  return c;
}

// The ranks counted over the fixture, apart from the code under test.
consult::CardRanks CountedRanks(const std::vector<archive::CompanionRow>& rows, std::size_t i) {
  consult::CardRanks ranks;
  for (int kind = 0; kind < 3; ++kind) {
    if (rows[i].rating[kind] == 0) continue;
    ranks.world[kind] = ranks.federation[kind] = 1;
    for (std::size_t m = 0; m < rows.size(); ++m) {
      const bool before = rows[m].rating[kind] > rows[i].rating[kind] ||
                          (rows[m].rating[kind] == rows[i].rating[kind] && m > i);
      ranks.world[kind] += before;
      ranks.federation[kind] += before && rows[m].federation == rows[i].federation;
    }
  }
  return ranks;
}

TEST_F(AnswersTest, TheCompanionGivesCardsEveryIdAndTheRapidAndBlitzRankings) {
  const Companioned c = CompanionedPlayers();
  h.files = testing::MemoryFileSystem{};
  testing::WriteSet(h.files, c.players, c.rows, c.texts);

  // Each player's card, ranks included, as counted over the fixture.
  for (std::size_t i : {0u, 3u, 5u, 9u, 29u}) {
    SCOPED_TRACE(i);
    Answer answer = Run({"card", std::to_string(c.rows[i].id)});
    ASSERT_EQ(answer.status, kPrinted) << answer.err;
    archive::CompanionPlayer player;
    player.row = c.rows[i];
    if (i == 5) {
      player.title = "GM";
      player.other_titles = "IA,FT";
      player.foa_title = "AGM";
    }
    std::string expected;
    for (const std::string& line :
         consult::CardLines(testing::MakePlayerRecord(c.players[i], static_cast<std::uint32_t>(i + 1)),
                            player, CountedRanks(c.rows, i), 2026)) {
      std::string_view text = line;
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      expected += platform::Cp437ToUtf8(text) + "\n";
    }
    EXPECT_EQ(answer.out, expected);
  }
  Answer card = Run({"card", "537001345"});
  // The card spells out the other titles together with their codes.
  EXPECT_NE(card.out.find("Altri titoli   : Arbitro Internazionale (IA), Allenatore FIDE (FT)"),
            std::string::npos) << card.out;
  EXPECT_NE(card.out.find("Arena FIDE     : Grande Maestro dell'Arena (AGM)"), std::string::npos);
  Answer csv = Run({"card", "537001345", "--csv"});
  EXPECT_TRUE(csv.out.starts_with("fide_id,name,federation,sex,birth_year,")) << csv.out;
  EXPECT_NE(csv.out.find("\r\n537001345,\"Player, N105\",NOR,M,1985,GM,,\"IA,FT\",AGM,0,0,"),
            std::string::npos) << csv.out;

  // Nine digits found; --full gives every rating.
  Answer id = Run({"id", "537001345", "--csv", "--full"});
  ASSERT_EQ(id.status, kPrinted) << id.err;
  // Player 5: standard 2185 (2000 + 185), 12 games, K 20; empty rapid cells, since 5 % 4 == 1;
  // blitz 1405, 5 games, K 40.
  EXPECT_NE(id.out.find(",537001345,2185,12,20,,,,1405,5,40\r\n"), std::string::npos) << id.out;

  // The blitz ranking of all federations, and of one: order and ranks as
  // counted over the fixture.
  for (std::string fed : {"", "NOR"}) {
    SCOPED_TRACE(fed);
    std::vector<std::string> args = {"top", "assoluta", "--rating", "blitz", "--csv"};
    if (fed.empty()) {
      args.push_back("--all");
    } else {
      args.insert(args.end(), {"--fed", fed});
    }
    Answer top = Run(args);
    ASSERT_EQ(top.status, kPrinted) << top.err;
    std::vector<std::size_t> order(c.rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The same order as CountedRanks: blitz from highest to lowest, and at a tie the higher index
    // first.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return c.rows[a].rating[2] != c.rows[b].rating[2] ? c.rows[a].rating[2] > c.rows[b].rating[2]
                                                        : a > b;
    });
    std::string expected = "rank,world_rank,fide_id,name,title,federation,rating,games,birth_year,flags\r\n";
    std::uint64_t printed = 0, world = 0;
    for (std::size_t i : order) {
      // `world` counts every player in the order, while `printed` counts only those of the chosen
      // federation.
      ++world;
      if (!fed.empty() && c.players[i].federation != fed) continue;
      // Player 5's record has a blank code, so its fide_id cell stays empty.
      const std::string code = c.rows[i].id == 537001345u ? "" : std::to_string(c.rows[i].id);
      expected += std::to_string(++printed) + "," + std::to_string(world) + "," + code +
                  ",\"" + c.players[i].name + "\",," + c.players[i].federation + "," +
                  std::to_string(c.rows[i].rating[2]) + "," +
                  (c.rows[i].games[2] == 0 ? "" : std::to_string(c.rows[i].games[2])) +
                  ",1990," + Trimmed(c.players[i].flag) + "\r\n";
    }
    EXPECT_EQ(top.out, expected);
  }

  // The card on the screen, from the player's record.
  h.archive.OpenArchive();
  // Escape is queued so that the card screen returns after showing itself. Record 6 is player 5.
  h.terminal.Type("\x1b");
  consult::showPlayerCard(h.context, 6);
  const platform::Grid& shown = h.terminal.shown_at_waits().back();
  EXPECT_EQ(testing::RowOf(shown, 2), std::string(6, ' ') + consult::kCardTitle);
  archive::CompanionPlayer player;
  player.row = c.rows[5];
  player.title = "GM";
  player.other_titles = "IA,FT";
  player.foa_title = "AGM";
  const std::vector<std::string> lines =
      consult::CardLines(testing::MakePlayerRecord(c.players[5], 6), player, CountedRanks(c.rows, 5),
                         2026);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string line = lines[k];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Card line k must appear on screen row 5 + k, with its trailing blanks dropped.
    EXPECT_EQ(testing::RowOf(shown, 5 + static_cast<int>(k)), line) << "row " << 5 + k;
  }
  EXPECT_EQ(testing::RowOf(shown, 24), consult::kCardPrompt);
}

TEST_F(AnswersTest, WithoutTheCompanionEachFeatureThatNeedsItSaysSoInOneLine) {
  // The fixture's archive was made without an import.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"card", "1000001"}, {"top", "assoluta", "--rating", "rapid"},
        {"find", "Ros", "--csv", "--full"}, {"id", "537001345"}}) {
    SCOPED_TRACE(args[0]);
    Answer answer = Run(args);
    EXPECT_EQ(answer.status, kArchiveUnusable);
    EXPECT_TRUE(answer.err.starts_with("tabula: TABULA.REC: missing: the list must be imported again "
                                       "with tabula-import")) << answer.err;
    EXPECT_EQ(std::count(answer.err.begin(), answer.err.end(), '\n'), 1);
  }
  h.archive.OpenArchive();
  h.terminal.Type("\x1b");
  consult::showPlayerCard(h.context, 1);
  // Without the companion file, the card screen shows its notice on row 5.
  EXPECT_EQ(testing::RowOf(h.terminal.shown_at_waits().back(), 5), consult::kNeedsCompanionText);
}

TEST_F(AnswersTest, DirTakesTheArchiveFromAnotherFolder) {
  // All four archive files move under "fide/" and none is left in the current folder.
  for (const char* name : {"TABULA.TXT", "TABULA.KEY", "TABULA.MAP", "TABULA.IDX"}) {
    h.files.SetFile(std::string("fide/") + name, h.files.Contents(name));
    h.files.Remove(name);
  }
  EXPECT_EQ(Run({"--dir", "fide", "id", "1000001"}).status, kPrinted);
  // --dir also works after the answer's name, written with "=", and with a trailing slash.
  EXPECT_EQ(Run({"find", "Bianchi", "--dir=fide/"}).status, kPrinted);
  Answer answer = Run({"--dir", "elsewhere", "top", "assoluta"});
  EXPECT_EQ(answer.status, kArchiveUnusable);
  // The missing file is named with the folder in front of it.
  EXPECT_EQ(answer.err,
            "tabula: elsewhere/TABULA.TXT: missing: the folder holds no archive\n");
}

}  // namespace
}  // namespace tabula::cli
