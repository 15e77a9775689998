/*
 * Drives the main menu through the screen loop on a screen harness and checks what the fake
 * terminal shows at each key wait. The menu's drawing, its count read from TABULA.MAP and the
 * row-3 warnings are compared cell by cell. Key dispatch, the rebuild with the utility's output,
 * and the error trap's three endings are also covered. These are a fresh menu after a device
 * failure, a written location-and-code line for other failures, and a normal end after an
 * interruption. Each test ends by typing U or Escape, or by the failure itself.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "archive/id_index.h"
#include "archive/key_format.h"
#include "testing/screen_harness.h"

using tabula::testing::RowOf;

namespace tabula::shell {
namespace {

using platform::kNormalColours;
using platform::kReverseColours;

// A map file whose header gives `count` as the last record number.
std::string MapFileWithCount(std::uint32_t count) {
  // Only the header's last record number is what the menu shows as the player count; the other
  // fields describe a one-node tree of two keys with 33-byte key parts.
  archive::KeyHeader h;
  h.keyPartLength = 33;
  h.lastRecordNumber = count;
  h.rootNode = 1;
  h.halfCapacity = static_cast<std::uint8_t>(archive::HalfCapacityFor(h.keyPartLength));
  h.keyCount = 2;
  h.treeHeight = 1;
  h.keyKind = 'A';
  h.nodeCount = 1;
  // The file holds just the encoded header bytes.
  const auto bytes = archive::EncodeKeyHeader(h);
  return std::string(bytes.begin(), bytes.end());
}

// Consultation and rankings are stubs that record their visit and go straight back to the main
// menu, so only the menu's drawing and dispatch are under test.
class MainMenuTest : public ::testing::Test {
 protected:
  testing::ScreenHarness h;

  LoopOutcome RunLoop() {
    ScreenLoop loop;
    loop.Register<ConsultationScreen>([this](Context&, const ConsultationScreen&) {
      visited.push_back("consultation");
      return NextScreen{MainMenuScreen{}};
    });
    loop.Register<RankingMenuScreen>([this](Context&, const RankingMenuScreen&) {
      visited.push_back("rankings");
      return NextScreen{MainMenuScreen{}};
    });
    return loop.Run(h.context);
  }

  // Names of the stub screens, in the order keys reached them.
  std::vector<std::string> visited;
};

// Last two digits from 91 to 99 give 19xx, the rest 20xx: 1990 gives 2090, 2091 gives 1991.
TEST(CurrentYearTest, CenturyFollowsTheLastTwoDigits) {
  struct Case {
    int year;
    const char* text;
  } cases[] = {{1999, "1999"}, {2002, "2002"}, {2089, "2089"}, {1990, "2090"},
               {2091, "1991"}, {2026, "2026"}, {2000, "2000"}, {2090, "2090"}};
  for (const auto& c : cases) EXPECT_EQ(platform::CurrentYearText(c.year), c.text) << c.year;
}

TEST_F(MainMenuTest, MenuShowsTheItemsAndTheCountOfTheMapFile) {
  h.files.SetFile("TABULA.MAP", MapFileWithCount(70000));
  h.terminal.Type("U");
  LoopOutcome outcome = RunLoop();
  EXPECT_EQ(outcome.exit_status, 0);
  // One wait only: U is read at the first drawn menu and ends the loop.
  ASSERT_EQ(h.terminal.shown_at_waits().size(), 1u);
  const platform::Grid& menu = h.terminal.shown_at_waits()[0];
  // Inside the inner box: columns 4 to 77 of rows 6 to 21.
  auto inside = [&](int row) { return RowOf(menu, row).substr(3, 74); };
  auto blank = std::string(74, ' ');
  // Menu lines start at column 20, 16 blanks after column 4; the count line starts at column 10,
  // so 6 blanks. WriteNumber writes the number between blanks, hence two blanks after "num.".
  const std::string inner_rows[] = {
      blank, blank, blank, blank,
      "                " "  C   =   Consulta Archivio " + std::string(30, ' '),
      blank,
      "                " "  L   =   LETTURA  CLASSIFICHE" + std::string(28, ' '),
      blank,
      "                " "  U   =   Uscita dal programma" + std::string(28, ' '),
      blank,
      "                " "  4   =   Ricostruzione chiavi" + std::string(28, ' '),
      blank,
      "      " "L'Archivio contiene num.  70000 giocatori" + std::string(27, ' '),
      blank, blank, blank,
  };
  for (int row = 6; row <= 21; ++row) EXPECT_EQ(inside(row), inner_rows[row - 6]) << row;
  // From column 15 of row 2: the title, then blanks up to the frame's right bar.
  EXPECT_EQ(RowOf(menu, 2).substr(14), " PROGRAMMA PER CONSULTARE ARCHIVIO ELO  FIDE  " +
                                           std::string(19, ' ') + "\xba");
  // Row 25 begins with the 17-character maker's name and the release text, then the frame's own
  // status words.
  EXPECT_EQ(RowOf(menu, 25), " Tabula Elo FIDE   Rel.     2002 " + std::string(13, ' ') +
                                 "Consultazione delle liste FIDE");
  // The end of the program clears the screen and closes the key file.
  EXPECT_EQ(h.Screen(), std::string(25, '\n'));
  // A T command after the loop finds the index not open, so the end closed the key file.
  h.archive.RunIndexCommand("T\\1");
  EXPECT_EQ(h.archive.status(), archive::IndexStatus::kNotOpen);
}

// With no files at all, the count reads 0 and the menu is still drawn.
TEST_F(MainMenuTest, AFolderWithoutFilesShowsCountZero) {
  h.terminal.Type("u");
  EXPECT_EQ(RunLoop().exit_status, 0);
  EXPECT_EQ(RowOf(h.terminal.shown_at_waits()[0], 18).substr(9, 37),
            "L'Archivio contiene num.  0 giocatori");
}

TEST_F(MainMenuTest, KeyDispatch) {
  // Ignored keys (4, x, Enter) read the next key without a redraw; c and L
  // lead to their screens, which come back to a freshly drawn menu.
  h.terminal.Type("4x\rcL");
  // Escape ends the program just as U does.
  h.terminal.Type(console::kEscape);
  EXPECT_EQ(RunLoop().exit_status, 0);
  EXPECT_EQ(visited, (std::vector<std::string>{"consultation", "rankings"}));
  EXPECT_TRUE(h.terminal.Exhausted());
  // 4 is among the ignored keys despite its menu line; only $ starts the rebuild.
  EXPECT_TRUE(h.commands.commands.empty());
  const auto& waits = h.terminal.shown_at_waits();
  // Six waits: the first menu, one more for each of 4, x and Enter, and one for each menu redrawn
  // after c and after L.
  ASSERT_EQ(waits.size(), 6u);
  // Each wait shows the same screen as the first, so neither an ignored key nor a return from a
  // screen leaves a trace.
  for (std::size_t i = 1; i < waits.size(); ++i) EXPECT_EQ(waits[i], waits[0]) << i;
}

TEST_F(MainMenuTest, RebuildShowsTheUtilitysOutputAndThenTheNewCount) {
  h.files.SetFile("TABULA.MAP", MapFileWithCount(5));
  // A shell error line, a UTF-8 letter, an Escape sequence, an overlong encoding, and a character
  // cut short before the carriage return.
  h.commands.output = "sh: 1: FPI: not found\nChiavi: pi\xc3\xb9 \x1b[2J \xe0\x80\xaf\xc3\r\n";
  // The action runs with the command and rewrites the map file to count 12, so the menu drawn
  // afterwards must read the count anew.
  h.commands.action = [this] { h.files.SetFile("TABULA.MAP", MapFileWithCount(12)); };
  // $ starts the rebuild, the blank answers its key-wait prompt, and U ends from the redrawn menu.
  h.terminal.Type("$ U");
  EXPECT_EQ(RunLoop().exit_status, 0);
  EXPECT_EQ(h.commands.commands, std::vector<std::string>{"FPI 0,1,TABULA"});
  const auto& waits = h.terminal.shown_at_waits();
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(RowOf(waits[0], 18).substr(9, 37), "L'Archivio contiene num.  5 giocatori");
  // At the key-wait prompt; the line end on row 25 scrolled the screen by one.
  EXPECT_EQ(RowOf(waits[1], 11), std::string(34, ' ') + "Aspetta.");
  // The utility's first line appears right under the wait screen's text.
  EXPECT_EQ(RowOf(waits[1], 12), "sh: 1: FPI: not found");
  // UTF-8 as code page 437, no Escape; an overlong "/" and a broken
  // character are not characters.
  EXPECT_EQ(RowOf(waits[1], 13), "Chiavi: pi\x97 [2J ??");
  EXPECT_EQ(RowOf(waits[1], 24), "   CHIAVI RICOSTRUITE !!!");
  EXPECT_EQ(RowOf(waits[1], 25), std::string(14, ' ') + "batti un tasto");
  // The third wait is the redrawn menu with the re-read count; its two digits widen the compared
  // span to 38.
  EXPECT_EQ(RowOf(waits[2], 18).substr(9, 38), "L'Archivio contiene num.  12 giocatori");
}

TEST_F(MainMenuTest, TheClosingMessageOfARebuildFollowsTheUtilitysExitStatus) {
  // -1: the utility could not be started.
  const std::pair<int, const char*> cases[] = {
      {0, "   CHIAVI RICOSTRUITE !!!"},
      {1, "   CHIAVI NON RICOSTRUITE !!!"},
      {127, "   CHIAVI NON RICOSTRUITE !!!"},
      {-1, "   CHIAVI NON RICOSTRUITE !!!"},
  };
  // Only exit status 0 gives the success line; 1, 127 and -1, a utility that could not start, all
  // give the failure line, while the utility's output is still shown.
  for (const auto& [exit_status, message] : cases) {
    SCOPED_TRACE(exit_status);
    // A fresh harness per case, so no status or screen carries over.
    testing::ScreenHarness harness;
    harness.commands.exit_status = exit_status;
    harness.commands.output = "FPI: TABULA.TXT manca\n";
    harness.terminal.Type("$ U");
    ScreenLoop loop;
    EXPECT_EQ(loop.Run(harness.context).exit_status, 0);
    const auto& waits = harness.terminal.shown_at_waits();
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_EQ(RowOf(waits[1], 12), "FPI: TABULA.TXT manca");
    EXPECT_EQ(RowOf(waits[1], 24), message);
    EXPECT_EQ(RowOf(waits[1], 25), std::string(14, ' ') + "batti un tasto");
  }
}

TEST_F(MainMenuTest, Row3SaysWhenThePlayerFileDoesNotMatchItsIndex) {
  // Three 66-byte records, matching a map counting 3.
  const std::string records(3 * 66, 'x');
  // The 77-character text centres at column 2 + (78 - 77) / 2 = 2, leaving one blank before the
  // right bar.
  const std::string mismatch =
      "\xba" "Attenzione: l'indice non corrisponde a TABULA.TXT: premere $ per ricostruirlo"
      " \xba";
  // The 65-character text starts at column 2 + (78 - 65) / 2 = 8, so 6 blanks before it and 7
  // after.
  const std::string empty = "\xba" + std::string(6, ' ') +
                            "Archivio vuoto: copiare TABULA.TXT in questa cartella e premere $" +
                            std::string(7, ' ') + "\xba";
  const std::string clear = "\xba" + std::string(78, ' ') + "\xba";
  struct Case {
    const char* name;
    const char* player_file;  // nullptr: no TABULA.TXT
    std::string contents;
    bool map;  // TABULA.MAP counting 3 players
    bool node_file;
    std::string row3;
    std::string id_index_of = "";  // the records TABULA.IDX was built from
  } cases[] = {
      {"as many records as the index counts", "", records, true, true, clear},
      {"an ID index of this player file", "", records, true, true, clear, records},
      {"an ID index of another list of as many players", "", records, true, true, mismatch,
       std::string(3 * 66, 'y')},
      {"one record more", "", records + std::string(66, 'y'), true, true, mismatch},
      {"one record fewer", "", records.substr(66), true, true, mismatch},
      {"a trailing end-of-file byte", "", records + "\x1a", true, true, clear},
      {"two end-of-file bytes", "", records + "\x1a\x1a", true, true, mismatch},
      {"a trailing line end", "", records + "\n", true, true, mismatch},
      {"no key files", "", records, false, false, mismatch},
      {"no player file", nullptr, "", true, true, mismatch},
      {"only a node file", nullptr, "", false, true, mismatch},
      {"an empty folder", nullptr, "", false, false, empty},
  };
  // One trailing end-of-file byte still matches three records, while two, a line end, a missing
  // file, or an ID index of other players all mismatch; an empty folder gets its own text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScreenHarness harness;
    if (c.player_file != nullptr) harness.files.SetFile("TABULA.TXT", c.contents);
    if (c.map) harness.files.SetFile("TABULA.MAP", MapFileWithCount(3));
    if (c.node_file) harness.files.SetFile("TABULA.KEY", std::string(1024, '\0'));
    // The ID index is built from BUILT.TXT, so its records can differ from TABULA.TXT under test.
    if (!c.id_index_of.empty()) {
      harness.files.SetFile("BUILT.TXT", c.id_index_of);
      std::string failed;
      ASSERT_EQ(archive::WriteIdIndex(harness.files, "BUILT.TXT", "TABULA.IDX", &failed), 0);
    }
    harness.terminal.Type("U");
    ScreenLoop loop;
    EXPECT_EQ(loop.Run(harness.context).exit_status, 0);
    const platform::Grid& menu = harness.terminal.shown_at_waits().at(0);
    EXPECT_EQ(RowOf(menu, 3), c.row3);
    // The rest of the menu is as always.
    EXPECT_EQ(RowOf(menu, 2), "\xba" + std::string(13, ' ') +
                                  " PROGRAMMA PER CONSULTARE ARCHIVIO ELO  FIDE  " +
                                  std::string(19, ' ') + "\xba");
    EXPECT_EQ(RowOf(menu, 4), clear);
    // The count comes from the map alone: 3 whenever it exists, even without a player file.
    EXPECT_EQ(RowOf(menu, 18).substr(9, 37), c.map ? "L'Archivio contiene num.  3 giocatori"
                                                    : "L'Archivio contiene num.  0 giocatori");
  }
}

// A consultation that half-draws and then throws a device failure is dropped. The loop brings back
// a fresh menu, U ends with status 0, and no failure is kept.
TEST_F(MainMenuTest, DeviceFailureBringsBackAFreshMenu) {
  int calls = 0;
  ScreenLoop loop;
  loop.Register<ConsultationScreen>([&](Context& context, const ConsultationScreen&) -> NextScreen {
    ++calls;
    context.console.Clear();
    context.console.Write("half drawn");
    throw platform::Failure(platform::Location::kPlayerFileRead, platform::CodeForErrno(EIO),
                            "TABULA.TXT", EIO);
  });
  h.terminal.Type("CU");
  LoopOutcome outcome = loop.Run(h.context);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(outcome.failure.has_value());
  ASSERT_EQ(h.terminal.shown_at_waits().size(), 2u);
  // The second menu equals the first, so the half-drawn text was wiped by the redraw.
  EXPECT_EQ(h.terminal.shown_at_waits()[1], h.terminal.shown_at_waits()[0]);
}

// An access failure is not a device failure. The loop writes its location and code where the
// cursor stands and ends with a nonzero status, keeping the failure for the stderr line.
TEST_F(MainMenuTest, OtherFailuresWriteLocationAndCodeAtTheCursorAndEnd) {
  ScreenLoop loop;
  loop.Register<ConsultationScreen>([&](Context& context, const ConsultationScreen&) -> NextScreen {
    context.console.Clear();
    context.console.MoveTo(5, 10);
    context.console.Write("kept");
    platform::ThrowSystemFailure(platform::Location::kPlayerFileRead, EACCES, "TABULA.TXT");
  });
  h.terminal.Type("C");
  LoopOutcome outcome = loop.Run(h.context);
  EXPECT_NE(outcome.exit_status, 0);
  ASSERT_TRUE(outcome.failure.has_value());
  // After "kept" at column 10, location 2 and code 70 are written as numbers between blanks.
  EXPECT_EQ(h.Row(5), "         kept 2  70");
  // The line end after the numbers leaves the cursor on row 6.
  EXPECT_EQ(h.console.row(), 6);
  EXPECT_NE(outcome.failure->Describe().find("TABULA.TXT"), std::string::npos);
  EXPECT_NE(outcome.failure->Describe().find("Permission denied"), std::string::npos);
}

TEST_F(MainMenuTest, AnInterruptionUnwindsTheScreensAndEndsLikeTheNormalEnd) {
  bool unwound = false;
  // Its destructor runs only if the consultation's frame is unwound by the interruption.
  struct Guard {
    bool* flag;
    ~Guard() { *flag = true; }
  };
  ScreenLoop loop;
  loop.Register<ConsultationScreen>([&](Context& context, const ConsultationScreen&) -> NextScreen {
    Guard guard{&unwound};
    context.console.WaitKey();
    return MainMenuScreen{};
  });
  h.files.SetFile("TABULA.MAP", MapFileWithCount(3));
  h.terminal.Type("C");
  h.terminal.Interrupt(15);
  LoopOutcome outcome = loop.Run(h.context);
  EXPECT_TRUE(unwound);
  EXPECT_EQ(outcome.end_signal, 15);
  // 128 plus signal 15 gives 143.
  EXPECT_EQ(outcome.exit_status, 128 + 15);
  // The same end as a normal end: screen cleared and key file closed.
  EXPECT_EQ(h.Screen(), std::string(25, '\n'));
  h.archive.RunIndexCommand("T\\1");
  EXPECT_EQ(h.archive.status(), archive::IndexStatus::kNotOpen);
}

// Opening TABULA.TXT fails with EIO while the main menu itself is drawn. A device failure there is
// not retried, so the loop ends with that failure before any key is read.
TEST_F(MainMenuTest, ADeviceFailureOfTheMenuItselfEndsTheProgram) {
  h.files.SetFile("TABULA.TXT", "");
  h.files.FailOpen("TABULA.TXT", EIO);
  LoopOutcome outcome = RunLoop();
  ASSERT_TRUE(outcome.failure.has_value());
  EXPECT_EQ(outcome.failure->code(), platform::code::kDeviceFailure);
}

}  // namespace
}  // namespace tabula::shell
