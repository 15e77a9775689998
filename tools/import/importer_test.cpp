/*
 * Tests the rating-list importer end to end, mostly on an in-memory file system and, for the size
 * cases, on the real disk. A FIDE rating list, as text or inside a zip, is read, sorted and
 * written to the fixed-width player file arch/TABULA.TXT with its key, index and companion files,
 * and its month is added to TABULA.HIS. Fixture helpers build lists from Row values, then split
 * the written file back into 66-byte records and names, so expectations read as plain strings.
 * Most failure cases take an AllFiles() snapshot before the import and compare it afterwards, so a
 * refused, failed or cancelled import must leave every byte as it was. Fault injection,
 * cancellation callbacks and a crash loop drive the import through each point where it can stop.
 */
#include "import/importer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "archive/companion.h"
#include "archive/history.h"
#include "fpi/rebuild.h"
#include "archive/key_checker.h"
#include "archive/player_file.h"
#include "genlist/official_list.h"
#include "import/list_test_support.h"
#include "import/summary.h"
#include "import/zip_test_support.h"
#include "platform/file.h"
#include "testing/crash_loop.h"
#include "testing/memory_file_system.h"

namespace tabula::import {
namespace {

using testing::MemoryFileSystem;
using Outcome = ImportResult::Outcome;

// A player as a test writes it into a list.
struct Row {
  // Each field is held as the list's own text, not as a number, so a test can write "0" or an
  // empty value exactly as a list would give it.
  std::string id, name, fed, sex, tit, wtit;
  std::string ratings[3];  // standard, rapid, blitz
  // Game counts, in the same standard, rapid, blitz order as the ratings.
  std::string games[3];
  // born is the birth-year text. The companion test expects woman and inactive set for a flag of
  // "wi" and clear when there is no flag.
  std::string born, flag;
};

// The combined layout: values placed at the columns of its header.
std::string CombinedList(const std::vector<Row>& rows) {
  // Every line, the header included, ends in CR LF. The header text alone must let the importer
  // recognise the combined layout, which the first test checks.
  std::string list = std::string(kCombinedHeader) + "\r\n";
  for (const Row& r : rows) {
    // SK is given 20 on every row. The title key is written "Tit " with its trailing space, as
    // every table in this file writes it.
    list += PlaceValues(kCombinedHeader,
                        {{"ID", r.id}, {"Name", r.name}, {"Fed", r.fed}, {"Sex", r.sex},
                         {"Tit ", r.tit}, {"WTit", r.wtit}, {"SRtng", r.ratings[0]},
                         {"SGm", r.games[0]}, {"SK", "20"}, {"RRtng", r.ratings[1]},
                         {"RGm", r.games[1]}, {"BRtng", r.ratings[2]}, {"BGm", r.games[2]},
                         {"B-day", r.born}, {"Flag", r.flag}}) +
            "\r\n";
  }
  return list;
}

// Six players, built once and returned by reference, so tests copy the vector before changing
// rows. The rows are: a standard and rapid player; a nine-digit ID with no rating at all; a woman
// with standard and blitz only; a rapid-only player; a standard-only player; and a second player
// with the first row's name, told apart only by ID.
const std::vector<Row>& Players() {
  static const std::vector<Row> rows = {
      {"2000123", "Rossi, Mario", "ITA", "M", "GM", "", {"2500", "2450", "0"}, {"12", "5", "0"},
       "1980", ""},
      {"537001345", "Aadya Gowda", "IND", "F", "", "", {"0", "0", "0"}, {"0", "0", "0"}, "0", "w"},
      {"1000", "Rossi, Anna", "ITA", "F", "WIM", "WIM", {"2100", "0", "2050"}, {"9", "0", "3"},
       "1995", "wi"},
      {"3000", "Kumar, Rakesh", "IND", "M", "", "", {"0", "1500", "0"}, {"0", "7", "0"}, "2001",
       "i"},
      {"2500", "Kumar, Rajesh", "IND", "M", "", "", {"1800", "0", "0"}, {"123", "0", "0"}, "1990",
       ""},
      {"900", "Rossi, Mario", "SUI", "M", "FM", "", {"2300", "0", "0"}, {"1", "0", "0"}, "1970",
       ""},
  };
  return rows;
}

// Splits a player file into its 66-byte records: 64 bytes of fields plus CR LF, as the expected
// strings show. A trailing piece shorter than 66 bytes is dropped, not returned. Six players give
// 396 bytes and six records.
std::vector<std::string> Records(const std::string& file) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + 66 <= file.size(); at += 66) records.push_back(file.substr(at, 66));
  return records;
}

// The name field is bytes 8 to 39, after the 8-byte ID, with trailing blanks cut. An all-blank
// field gives "", because find_last_not_of returns npos and npos + 1 wraps to 0.
std::string Name(const std::string& record) {
  std::string name = record.substr(8, 32);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

// Names in file order, which is the sorted order the importer writes.
std::vector<std::string> Names(const std::string& file) {
  std::vector<std::string> names;
  for (const std::string& record : Records(file)) names.push_back(Name(record));
  return names;
}

// Imports "list.txt" into the folder "arch" with no progress reporter, using default options
// unless a test passes its own.
ImportResult Import(MemoryFileSystem& files, const ImportOptions& options = {}) {
  return ImportList(files, "list.txt", "arch", nullptr, options);
}

// The key check must pass and must count two entries per player, for example 12 for the six-player
// fixture.
void ExpectValidKeys(MemoryFileSystem& files, std::uint32_t players) {
  archive::KeyFileCheck check = archive::CheckKeyFiles(files, "arch/TABULA.KEY");
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.entry_count, 2u * players);
}

// A whole archive means three things: valid keys, a player file of exactly 66 bytes per player,
// and none of the names TemporaryFileNames gives for the folder still present after the import.
void ExpectValidArchive(MemoryFileSystem& files, std::uint32_t players) {
  ExpectValidKeys(files, players);
  EXPECT_EQ(files.Contents("arch/TABULA.TXT").size(), 66u * players);
  for (const std::string& name : TemporaryFileNames("arch")) EXPECT_FALSE(files.Exists(name)) << name;
}

// Rows are ordered by name, then by ID as a number. ID 900 comes before 2000123, although "900"
// would sort after "2000123" as text. The nine-digit ID counts in long_ids. A first import has no
// previous archive, so change stays empty.
TEST(Import, CombinedListIsWrittenSortedByNameThenIdWithItsKeys) {
  MemoryFileSystem files;
  files.SetFile("list.txt", CombinedList(Players()));
  ImportResult result = Import(files);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  EXPECT_EQ(result.layout, Layout::kCombined);
  EXPECT_EQ(result.listed, 6u);
  EXPECT_EQ(result.written, 6u);
  EXPECT_EQ(result.long_ids, 1u);
  EXPECT_FALSE(result.change.has_value());
  const std::string file = files.Contents("arch/TABULA.TXT");
  EXPECT_EQ(Names(file), (std::vector<std::string>{"Aadya Gowda", "Kumar, Rajesh", "Kumar, Rakesh",
                                                   "Rossi, Anna", "Rossi, Mario", "Rossi, Mario"}));
  std::vector<std::string> records = Records(file);
  // The nine-digit-ID row has a blank ID field. Its zero ratings, games and birth year are blanks
  // too, and its flag w sits at byte 60.
  EXPECT_EQ(records[0], "        Aadya Gowda                       IND               w   \r\n");
  // Field widths in order are ID 8, name 32, title 2, federation 3, rating 4, games 3, birth year
  // 8, flag 2, then two blanks and CR LF. The title WIM is written here as WI.
  EXPECT_EQ(records[3], "1000    Rossi, Anna                     WIITA2100  9    1995wi  \r\n");
  EXPECT_EQ(records[4].substr(0, 8), "900     ") << "equal names by FIDE ID";
  EXPECT_EQ(records[5].substr(0, 8), "2000123 ");
  ExpectValidArchive(files, 6);
}

// Two more headers are tested: a single-rating list whose rating column is named by its month
// (JAN23), and an older layout (JUL12). Each holds one rating, so asking for rapid still imports
// it, and the summary calls it "the list's rating" rather than naming a kind.
TEST(Import, SingleAndOlderListsReadTheirOneRating) {
  struct Case {
    std::string header;
    std::vector<std::string_view> words;  // id, name, title, fed, rating, games, born, flag
    Layout layout;
  };
  // Each case's words are listed in the same order as the values later passed to line().
  // PlaceValues puts each value under the column of its word.
  const Case cases[] = {
      {"ID Number      Name                               Fed Sex Tit  WTit OTit   FOA JAN23 Gms "
       "K  B-day Flag",
       {"ID", "Name", "Tit ", "Fed", "JAN23", "Gms", "B-day", "Flag"},
       Layout::kSingle},
      {"ID number Name                              Titl Fed  JUL12 Games  Born  Flag",
       {"ID", "Name", "Titl", "Fed", "JUL12", "Games", "Born", "Flag"},
       Layout::kOlder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // Pairs the i-th value with the case's i-th word, so values must be given in word order: id,
    // name, title, fed, rating, games, born, flag.
    auto line = [&c](std::vector<std::string> values) {
      std::vector<std::pair<std::string_view, std::string>> placed;
      for (std::size_t i = 0; i < values.size(); ++i) placed.emplace_back(c.words[i], values[i]);
      return PlaceValues(c.header, placed) + "\r\n";
    };
    MemoryFileSystem files;
    // The second player's title is written "g", and the check further down expects GM in that
    // player's record.
    files.SetFile("list.txt",
                  c.header + "\r\n" +
                      line({"4100018", "Kasparov, Garry", "GM", "RUS", "2812", "12", "1963", "i"}) +
                      line({"5000017", "Anand, Viswanathan", "g", "IND", "2751", "9", "1969", ""}));
    ImportOptions options;
    options.rating = kRapid;  // the list has one rating, whichever is asked for
    ImportResult result = Import(files, options);
    ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
    EXPECT_EQ(result.layout, c.layout);
    // With 0 seconds passed in, the last two summary lines are the player-file line and the
    // history line.
    const std::vector<std::string> summary = SummaryLines(result, "list.txt", "arch", 0);
    ASSERT_GE(summary.size(), 2u);
    EXPECT_EQ(summary[summary.size() - 2],
              "arch/TABULA.TXT: 2 players written (the list's rating), name key of 32 "
              "characters, 0.0 seconds");
    // The month is the rating column's; the rating the standard one, as
    // neither the file's name nor the older layout says another.
    EXPECT_EQ(summary.back(),
              "arch/TABULA.HIS: " + std::string(c.layout == Layout::kSingle ? "2023-01" : "2012-07") +
                  " added (the standard rating): 2 players changed, 2 new; 1 month, 0.0 MB");
    std::vector<std::string> records = Records(files.Contents("arch/TABULA.TXT"));
    ASSERT_EQ(records.size(), 2u);
    // Sorted by name, the second list line comes first. Bytes 40 to 51 hold title, federation,
    // rating and games: GM, IND, 2751 and "  9".
    EXPECT_EQ(records[0].substr(40, 12), "GMIND2751  9");
    EXPECT_EQ(records[1], "4100018 Kasparov, Garry                 GMRUS2812 12    1963i   \r\n");
    ExpectValidArchive(files, 2);
  }
}

// Each case picks the rating to write and whether players without it are dropped. Rapid without
// rated-only keeps all six. Standard rated-only drops the two rows without a standard rating.
// Blitz rated-only keeps only the one blitz-rated row.
TEST(Import, RatingChoiceAndRatedOnly) {
  struct Case {
    RatingKind rating;
    bool rated_only;
    std::vector<std::string> names;  // in file order
    std::string rossi_anna_rating;
  };
  const Case cases[] = {
      {kRapid, false,
       {"Aadya Gowda", "Kumar, Rajesh", "Kumar, Rakesh", "Rossi, Anna", "Rossi, Mario",
        "Rossi, Mario"},
       "    "},
      {kStandard, true, {"Kumar, Rajesh", "Rossi, Anna", "Rossi, Mario", "Rossi, Mario"}, "2100"},
      {kBlitz, true, {"Rossi, Anna"}, "2050"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rating) + (c.rated_only ? ", rated only" : ""));
    MemoryFileSystem files;
    files.SetFile("list.txt", CombinedList(Players()));
    ImportOptions options;
    options.rating = c.rating;
    options.rated_only = c.rated_only;
    ImportResult result = Import(files, options);
    ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
    const std::string file = files.Contents("arch/TABULA.TXT");
    EXPECT_EQ(Names(file), c.names);
    // left_without_chosen counts the players dropped: 6 − 6 = 0, 6 − 4 = 2 and 6 − 1 = 5. Under
    // rapid without rated-only, the rows with no rapid rating are still written.
    EXPECT_EQ(result.left_without_chosen, 6 - c.names.size());
    for (const std::string& record : Records(file)) {
      if (Name(record) == "Rossi, Anna") {
        // Bytes 45 to 48 are the rating field. The woman's rapid rating of 0 is written as four
        // blanks, while her standard and blitz ratings appear as numbers.
        EXPECT_EQ(record.substr(45, 4), c.rossi_anna_rating);
      }
    }
  }
}

// The same accented name, given once as UTF-8 and once as Latin-1, must be detected as that
// encoding and written as the same code page 437 bytes. The name replaces row 0's, and sorts after
// one name in A and two in K, so it lands at index 3.
TEST(Import, NamesInUtf8OrLatin1BecomeCodePage437) {
  struct Case {
    std::string name;
    Encoding encoding;
  };
  for (const Case& c : {Case{"Mart\xc3\xadnez, Jos\xc3\xa9", Encoding::kUtf8},
                        Case{"Mart\xednez, Jos\xe9", Encoding::kLatin1}}) {
    MemoryFileSystem files;
    std::vector<Row> rows = Players();
    rows[0].name = c.name;
    files.SetFile("list.txt", CombinedList(rows));
    ImportResult result = Import(files);
    ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
    EXPECT_EQ(result.encoding, c.encoding);
    EXPECT_EQ(Names(files.Contents("arch/TABULA.TXT"))[3], "Mart\xa1nez, Jos\x82");
  }
}

// A zip holding the list must give a player file byte-equal to the one the plain list gives, and
// must report its source kind as "zip".
TEST(Import, ZipAsDownloaded) {
  const std::string list = CombinedList(Players());
  MemoryFileSystem files;
  files.SetFile("list.txt", ZipOf({{"players_list_foa.txt", list}}));
  ImportResult result = Import(files);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  EXPECT_EQ(result.source_kind, "zip");
  EXPECT_EQ(result.written, 6u);
  MemoryFileSystem plain;
  plain.SetFile("list.txt", list);
  ASSERT_EQ(Import(plain).outcome, Outcome::kDone);
  EXPECT_EQ(files.Contents("arch/TABULA.TXT"), plain.Contents("arch/TABULA.TXT"));

  // The same folder, still holding the archive from the zip import, is then given a zip with no
  // .txt entry, which is refused.
  files.SetFile("list.txt", ZipOf({{"readme.pdf", "x"}, {"other.doc", "y"}}));
  EXPECT_EQ(Import(files).message,
            "tabula-import: list.txt: holds no .txt file: it is not a rating list download");
}

// A folder holding an archive made from the test players.
std::unique_ptr<MemoryFileSystem> FolderWithArchive() {
  // Runs a fresh import of the six-player fixture. If it fails, the EXPECT marks the test failed,
  // but the folder is still returned.
  auto files = std::make_unique<MemoryFileSystem>();
  files->SetFile("list.txt", CombinedList(Players()));
  EXPECT_EQ(Import(*files).outcome, Outcome::kDone);
  return files;
}

TEST(Import, WhatIsNotARatingListReplacesNothing) {
  struct Case {
    std::string list;
    std::string message;
  };
  const Case cases[] = {
      {"", "tabula-import: list.txt: line 1: expected the header of a FIDE rating list, found an "
           "empty file"},
      {"Dear user,\r\nhere is your list\r\n",
       "tabula-import: list.txt: line 1: expected the header of a FIDE rating list (\"ID Number  "
       "Name ... Fed ...\" with a rating column), found \"Dear user,\""},
      {CombinedList(Players()) + "12a4     Rossi\r\n",
       "tabula-import: list.txt: line 8: expected a FIDE ID (digits) at the start of the line, "
       "found \"12a4     Rossi\""},
      {std::string(5000, 'x'), "tabula-import: list.txt: line 1: longer than 4096 characters: "
                               "not a rating list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto files = FolderWithArchive();
    files->SetFile("list.txt", c.list);
    // The snapshot is taken after the bad list is written, so only the import's own writes would
    // make the comparison fail.
    auto before = files->AllFiles();
    ImportResult result = Import(*files);
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(files->AllFiles() == before);
  }
  MemoryFileSystem files;
  EXPECT_EQ(Import(files).message, "tabula-import: list.txt: not found");
}

TEST(Import, AnInterruptedImportLeavesTheOldArchive) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
  };
  // Each fault hits a different step: writing the new player file, opening the new key file,
  // writing the new ID index, and the final rename. Every one must end in kFailed with "nothing
  // replaced".
  const Case cases[] = {
      {"disk full writing the player file",
       [](MemoryFileSystem& f) { f.FailWrites("arch/TABULA.NEW.TXT", ENOSPC); }},
      {"the key file cannot be made",
       [](MemoryFileSystem& f) { f.FailOpen("arch/TABULA.NEW.KEY", EACCES); }},
      {"disk full writing the ID index",
       [](MemoryFileSystem& f) { f.FailWrites("arch/TABULA.NEW.IDX", ENOSPC); }},
      {"the rename is refused", [](MemoryFileSystem& f) { f.FailRename(EACCES); }},
  };
  // The steps shown on the way: none says the history was added to.
  struct Steps : platform::Progress {
    void Step(std::string_view what, std::uint64_t) override { shown.emplace_back(what); }
    void Advance(std::uint64_t) override {}
    std::vector<std::string> shown;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto files = FolderWithArchive();
    std::vector<Row> rows = Players();
    // Five of the six rows remain. That is not fewer than half of the archive, so the import would
    // succeed without --force if no fault stopped it.
    rows.pop_back();
    files->SetFile("list.txt", CombinedList(rows));
    auto before = files->AllFiles();
    c.fault(*files);
    Steps steps;
    // ImportList is called directly so the Steps reporter records the name of each step it shows.
    ImportResult result = ImportList(*files, "list.txt", "arch", &steps, {});
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_NE(result.message.find("nothing replaced"), std::string::npos) << result.message;
    for (const std::string& step : steps.shown) EXPECT_FALSE(step.starts_with("adding")) << step;
    // Faults are cleared before the comparison, so the snapshot is read back without injected
    // errors.
    files->ClearFaults();
    EXPECT_TRUE(files->AllFiles() == before);
  }
  int stopped = 0;
  // Each pass builds a fresh folder and lets the cancel callback answer true only on call number
  // looks (0, 1, 2 and so on). Each pass therefore stops one look later, and the loop ends at the
  // first pass whose import finishes before that call is made.
  for (int looks = 0;; ++looks) {
    auto files = FolderWithArchive();
    files->SetFile("list.txt", CombinedList({Players()[0]}));
    auto before = files->AllFiles();
    int seen = 0;
    ImportOptions options;
    // A single player over an archive of six is fewer than half, which the import refuses without
    // force.
    options.force = true;  // one player over an archive of six
    options.cancelled = [&] { return seen++ == looks; };
    ImportResult result = Import(*files, options);
    if (result.outcome == Outcome::kDone) break;
    ++stopped;
    EXPECT_EQ(result.outcome, Outcome::kCancelled);
    EXPECT_TRUE(files->AllFiles() == before) << "stopped at look " << looks;
  }
  // At least six passes must end cancelled, so the callback has to be consulted at least six times
  // before the import can finish.
  EXPECT_GE(stopped, 6) << "looks while reading, writing, indexing, renaming";
}

// The machine loses power after each file operation of an import in turn
// (testing/crash_loop.h): the folder holds the old archive or the new one,
// player file and key pair alike, never a mix, and a set the one check
// trusts; the next import succeeds and leaves no new file behind.
TEST(Import, ACrashAfterAnyFileOperationLeavesTheOldArchiveOrTheNewOne) {
  // Five rows again, so an uninterrupted run succeeds without force and yields a set that differs
  // from the old one.
  std::vector<Row> rows = Players();
  rows.pop_back();
  const std::string new_list = CombinedList(rows);
  testing::CrashLoop loop;
  // The loop calls this for each crash point, getting a fresh folder with the six-player archive
  // and the new list.
  loop.folder = [&] {
    auto files = FolderWithArchive();
    files->SetFile("list.txt", new_list);
    return files;
  };
  // run reports whether a full import finished with kDone.
  loop.run = [](MemoryFileSystem& files) { return Import(files).outcome == Outcome::kDone; };
  // stopped_run expects an import cancelled at its first look to report kCancelled.
  loop.stopped_run = [](MemoryFileSystem& files) {
    ImportOptions options;
    options.cancelled = [] { return true; };
    EXPECT_EQ(Import(files, options).outcome, Outcome::kCancelled);
  };
  loop.base = "arch/TABULA";
  // opened is given whether the set that opened is the new one. The new set has 5 players and 10
  // key entries; the old has 6 players and 12.
  loop.opened = [](MemoryFileSystem& files, bool is_new, const archive::ReadSetResult& opened) {
    EXPECT_TRUE(opened.check.problem.ok()) << opened.check.problem;
    ExpectValidKeys(files, is_new ? 5 : 6);
  };
  testing::CrashLoopResult result;
  testing::RunCrashLoop(loop, &result);
  // The log must show the new set's files committed in the order TXT, KEY, MAP, IDX, REC.
  testing::ExpectCommitOrder(result.log, "arch/TABULA", "arch", {"TXT", "KEY", "MAP", "IDX", "REC"});
}

// The whole official record of a combined list kept in the companion, in
// record order, and found by full FIDE ID.
TEST(Import, TheCompanionKeepsTheWholeRecord) {
  // Each line is padded to the full width of the official combined header.
  auto line = [](std::vector<std::pair<std::string_view, std::string>> values) {
    return Padded(PlaceValues(kOfficialCombinedHeader, std::move(values)),
                  kOfficialCombinedHeader.size());
  };
  std::string list = std::string(kOfficialCombinedHeader) + "\r\n";
  list += line({{"ID", "537001345"}, {"Name", "Gowda, Aadya"}, {"Fed", "IND"}, {"Sex", "F"},
                {"RRtng", "1650"}, {"RGm", "14"}, {"Rk", "40"}, {"B-day", "2012"}}) + "\r\n";
  list += line({{"ID", "1000"}, {"Name", "Rossi, Anna"}, {"Fed", "ITA"}, {"Sex", "F"},
                {"Tit ", "WIM"}, {"WTit", "WIM"}, {"OTit", "FA,IA"}, {"SRtng", "2100"},
                {"SGm", "9"}, {"SK", "20"}, {"BRtng", "2050"}, {"BGm", "3"}, {"BK", "20"},
                {"B-day", "1995"}, {"Flag", "wi"}}) + "\r\n";
  // The other titles fill their column and one place more: FOA and all
  // after it stand one place right.
  std::string overflow = RunOn(line({{"ID", "2000123"}, {"Name", "Bianchi, Luca"}, {"Fed", "ITA"},
                                     {"Sex", "M"}, {"Tit ", "FM"}, {"FOA", "AFM"},
                                     {"SRtng", "2210"}, {"SGm", "4"}, {"SK", "20"},
                                     {"B-day", "1980"}}),
                                94, 15, "SI,FI,LSI,SLI,NA");
  list += overflow + "\r\n";
  MemoryFileSystem files;
  files.SetFile("list.txt", list);
  ASSERT_EQ(Import(files).outcome, Outcome::kDone);
  std::unique_ptr<archive::Companion> companion;
  // The companion is opened by the set's base name, without an extension.
  ASSERT_TRUE(archive::Companion::Open(files, "arch/TABULA", &companion).ok());
  ASSERT_EQ(companion->records(), 3u);
  // Ratings, games and K are in standard, rapid, blitz order, with zero where the list gave
  // nothing. The federation is checked against the player file instead.
  struct Expected {
    std::uint32_t id;
    std::string name;
    std::array<std::uint16_t, 3> rating, games;
    std::array<std::uint8_t, 3> k;
    archive::Sex sex;
    bool woman, inactive;
    std::uint16_t born;
    std::string title, women_title, other_titles, foa;
  } expected[] = {
      {537001345, "Gowda, Aadya", {0, 1650, 0}, {0, 14, 0}, {0, 40, 0}, archive::Sex::kFemale,
       false, false, 2012, "", "", "", ""},
      {1000, "Rossi, Anna", {2100, 0, 2050}, {9, 0, 3}, {20, 0, 20}, archive::Sex::kFemale, true,
       true, 1995, "WIM", "WIM", "FA,IA", ""},
      {2000123, "Bianchi, Luca", {2210, 0, 0}, {4, 0, 0}, {20, 0, 0}, archive::Sex::kMale, false,
       false, 1980, "FM", "", "SI,FI,LSI,SLI,NA", "AFM"},
  };
  const std::vector<std::string> records = Records(files.Contents("arch/TABULA.TXT"));
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    std::vector<std::uint32_t> found = companion->FindId(e.id);
    ASSERT_EQ(found.size(), 1u);
    // FindId returns 1-based record numbers, so record n is at index n − 1 of the player file. The
    // companion's record must name the same player as that line.
    EXPECT_EQ(Name(records.at(found[0] - 1)), e.name) << "record order";
    archive::CompanionPlayer p;
    ASSERT_TRUE(companion->Read(found[0], &p));
    EXPECT_EQ(p.row.id, e.id);
    EXPECT_EQ(p.row.rating, e.rating);
    EXPECT_EQ(p.row.games, e.games);
    EXPECT_EQ(p.row.k, e.k);
    EXPECT_EQ(p.sex(), e.sex);
    EXPECT_EQ(p.woman(), e.woman);
    EXPECT_EQ(p.inactive(), e.inactive);
    EXPECT_EQ(p.row.birth_year, e.born);
    // The companion's federation must equal bytes 42 to 44 of the same player-file record.
    EXPECT_EQ(std::string(p.row.federation.data(), 3), records.at(found[0] - 1).substr(42, 3));
    EXPECT_EQ(p.title, e.title);
    EXPECT_EQ(p.women_title, e.women_title);
    EXPECT_EQ(p.other_titles, e.other_titles);
    EXPECT_EQ(p.foa_title, e.foa);
  }
  // An ID that is in no list finds nothing.
  EXPECT_TRUE(companion->FindId(999).empty());

  // FPI keeps it while the records are the same, and drops it from the set
  // once they are not.
  {
    // FolderFileSystem treats "arch" as its root, so the rebuild names the set just "TABULA".
    auto folder = platform::FolderFileSystem(files, "arch");
    ASSERT_EQ(fpi::RebuildKeyFiles(*folder, "TABULA", nullptr).outcome,
              fpi::RebuildResult::Outcome::kDone);
    // A rebuild over unchanged records keeps the companion.
    EXPECT_TRUE(archive::Companion::Open(files, "arch/TABULA", &companion).ok());
    std::string text = files.Contents("arch/TABULA.TXT");
    // Byte 112 is the second byte of record 2's rating field (offset 66 + 45 + 1). It becomes '2'
    // if it was '1' and '1' otherwise, so the record no longer matches the companion.
    text[66 + 46] = text[66 + 46] == '1' ? '2' : '1';
    files.SetFile("arch/TABULA.TXT", text);
    ASSERT_EQ(fpi::RebuildKeyFiles(*folder, "TABULA", nullptr).outcome,
              fpi::RebuildResult::Outcome::kDone);
    EXPECT_EQ(archive::Companion::Open(files, "arch/TABULA", &companion).kind(),
              archive::ProblemKind::kMissing);
  }
  // A single-rating list has no companion: its one rating is of no known kind.
  files.SetFile("list.txt",
                std::string(kOfficialSingleHeader) + "\r\n" +
                    Padded(PlaceValues(kOfficialSingleHeader, {{"ID", "5"}, {"Name", "Neri, Ugo"},
                                                               {"Fed", "ITA"}, {"AUG26", "1500"}}),
                           kOfficialSingleHeader.size()) +
                    "\r\n");
  // Force is needed because the one player is fewer than half of the three in the archive.
  ImportOptions force;
  force.force = true;
  ASSERT_EQ(Import(files, force).outcome, Outcome::kDone);
  EXPECT_EQ(archive::Companion::Open(files, "arch/TABULA", &companion).kind(),
            archive::ProblemKind::kMissing);
}

// A single list of `month_word` ("OCT26") with a rating of `rating` for
// each of the players of the fixture.
std::string SingleList(std::string_view month_word, const std::string& rating) {
  // The month word replaces AUG26 in the official single header. Only ID, name, federation and
  // rating are filled, and each line is padded to the header's width.
  std::string header(kOfficialSingleHeader);
  header.replace(header.find("AUG26"), 5, month_word);
  std::string list = header + "\r\n";
  for (const Row& r : Players()) {
    list += Padded(PlaceValues(header, {{"ID", r.id}, {"Name", r.name}, {"Fed", r.fed},
                                        {month_word, rating}}),
                   header.size()) +
            "\r\n";
  }
  return list;
}

// Every list adds its month to the history; a past month's list adds to
// it alone, and the archive stays.
TEST(Import, ListsGoIntoTheHistoryByTheirMonth) {
  // The folder's first import takes its month from the list file's date. The November import then
  // adds a second month.
  auto files = FolderWithArchive();
  files->SetFile("list.txt", CombinedList(Players()));
  ImportOptions november;
  november.month = platform::MakeMonth(2026, 11);
  ASSERT_EQ(Import(*files, november).outcome, Outcome::kDone);
  // The archive's files, the history aside.
  const auto archive_files = [&] {
    std::map<std::string, std::string> set;
    for (const auto& [name, bytes] : files->AllFiles()) {
      if (name.starts_with("arch/") && name != "arch/TABULA.HIS") set[name] = bytes;
    }
    return set;
  };
  const auto archive = archive_files();

  struct Case {
    std::string name, list;
    ImportOptions options;
    Outcome outcome;
    std::string last_line;  // of the summary, or the message
    bool history_changed;
  };
  ImportOptions history_only;
  history_only.history_only = true;
  history_only.month = platform::MakeMonth(2026, 12);
  ImportOptions asked_november;
  asked_november.month = platform::MakeMonth(2026, 11);
  // Trace of the cases. October rapid is a past month, so it only adds 2026-10, changing all six
  // players (three months). The same list again finds 2026-10 already held. A December list asked
  // to be November is refused. History-only adds 2026-12 with the same ratings, so no player
  // changes (four months).
  const Case cases[] = {
      {"rapid_oct26frl.txt", SingleList("OCT26", "1700"), {}, Outcome::kDone,
       "arch/TABULA.HIS: 2026-10 added (the rapid rating): 6 players changed, 0 new; 3 months, 0.0 MB",
       true},
      {"rapid_oct26frl.txt", SingleList("OCT26", "1700"), {}, Outcome::kDone,
       "arch/TABULA.HIS: 2026-10 already held (the rapid rating); nothing changed; 3 months, 0.0 MB",
       false},
      {"blitz_dec26frl.txt", SingleList("DEC26", "1800"), asked_november, Outcome::kFailed,
       "tabula-import: blitz_dec26frl.txt: the list is of 2026-12 (its rating column), not of "
       "2026-11; nothing replaced",
       false},
      {"players_list.txt", CombinedList(Players()), history_only, Outcome::kDone,
       "arch/TABULA.HIS: 2026-12 added (the standard, rapid and blitz ratings): 0 players changed, "
       "0 new; 4 months, 0.0 MB",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files->SetFile(c.name, c.list);
    const std::string history = files->Contents("arch/TABULA.HIS");
    // ImportList is given each case's own file name, which the messages and summary repeat.
    ImportResult result = ImportList(*files, c.name, "arch", nullptr, c.options);
    ASSERT_EQ(result.outcome, c.outcome) << result.message;
    EXPECT_TRUE(archive_files() == archive) << "the archive stays as it was";
    EXPECT_EQ(files->Contents("arch/TABULA.HIS") != history, c.history_changed);
    if (c.outcome == Outcome::kDone) {
      const std::vector<std::string> summary = SummaryLines(result, c.name, "arch", 0);
      EXPECT_EQ(summary.back(), c.last_line);
      // On success the second summary line must say the archive was "left as it is".
      EXPECT_NE(summary[1].find("left as it is"), std::string::npos) << summary[1];
    } else {
      EXPECT_EQ(result.message, c.last_line);
    }
  }
  std::unique_ptr<archive::History> history;
  ASSERT_TRUE(archive::History::Open(*files, "arch/TABULA", &history).ok());
  ASSERT_EQ(history->months().size(), 4u);  // 1970-01, the first import's file date
  EXPECT_EQ(history->months()[1].month, platform::MakeMonth(2026, 10));
  // A month's kinds are a bit mask over rating kinds. The October list set only the rapid bit.
  EXPECT_EQ(history->months()[1].kinds, 1 << kRapid);
  std::vector<archive::PlayerMonth> months;
  ASSERT_TRUE(history->Player(2000123, &months));
  ASSERT_EQ(months.size(), 4u);
  // months[1] is 2026-10, where the rapid 1700 from that list was added.
  EXPECT_EQ(months[1].rating, (std::array<std::uint16_t, 3>{0, 1700, 0}));
  // months[2] is November, holding the standard 2500 from the fixture.
  EXPECT_EQ(months[2].rating[kStandard], 2500);
}

// A history that cannot be opened could not tell a past month's list from
// this month's: the import stops before anything is replaced, saying why.
TEST(Import, AHistoryThatCannotBeOpenedStopsTheImport) {
  auto files = FolderWithArchive();
  std::string history = files->Contents("arch/TABULA.HIS");
  // The history must be longer than 64 bytes so the byte 64 from its end exists.
  ASSERT_GT(history.size(), 64u);
  history[history.size() - 64] ^= 1;  // the trailer's magic
  files->SetFile("arch/TABULA.HIS", history);
  files->SetFile("list.txt", CombinedList(Players()));
  const auto before = files->AllFiles();
  ImportOptions november;
  november.month = platform::MakeMonth(2026, 11);
  // An explicit month makes the importer consult the history before writing anything, and the
  // damaged trailer stops it there.
  ImportResult result = Import(*files, november);
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.message,
            "tabula-import: arch/TABULA.HIS: damaged (no history trailer); move it away to begin a "
            "new history; nothing replaced");
  EXPECT_TRUE(files->AllFiles() == before);
}

// A history damaged only in its months opens, and is found out when the
// month is added, beside the writing of the set: the set is replaced, the
// history stays as it was, and the failure says both.
TEST(Import, AHistoryDamagedInItsMonthsIsLeftAsItWasAndSaidSo) {
  auto files = FolderWithArchive();
  std::string history = files->Contents("arch/TABULA.HIS");
  ASSERT_GT(history.size(), 64u);
  // Only the first byte is flipped, so the trailer still reads and the history opens.
  history[0] ^= 1;  // the first month's first block
  files->SetFile("arch/TABULA.HIS", history);
  std::vector<Row> rows = Players();
  // A changed rating makes the new set differ from the old, so the replacement can be seen.
  rows[0].ratings[0] = "2510";
  files->SetFile("list.txt", CombinedList(rows));
  const std::string old_players = files->Contents("arch/TABULA.TXT");
  ImportOptions later;
  later.month = platform::MakeMonth(2040, 1);
  ImportResult result = Import(*files, later);
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_TRUE(result.message.starts_with(
      "tabula-import: the archive is replaced, but the history is not: arch/TABULA.HIS: damaged ("))
      << result.message;
  EXPECT_TRUE(result.message.ends_with("; run the import again to add 2040-01")) << result.message;
  // The player file was replaced while the history kept the damaged bytes it had, and the
  // resulting set still checks as whole.
  EXPECT_NE(files->Contents("arch/TABULA.TXT"), old_players);
  EXPECT_EQ(files->Contents("arch/TABULA.HIS"), history);
  ExpectValidArchive(*files, 6);
}

TEST(Import, SummarySaysTheMonthlyChange) {
  auto files = FolderWithArchive();
  std::vector<Row> rows = Players();
  rows.erase(rows.begin() + 2);      // Rossi, Anna gone
  rows[0].ratings[0] = "2510";       // Rossi, Mario 2000123: rating changed
  rows[3].ratings[0] = "0";          // Kumar, Rajesh: now no standard rating
  rows.push_back({"4000", "Bianchi, Luca", "ITA", "M", "", "", {"1600", "0", "0"},
                  {"5", "0", "0"}, "2005", ""});  // added
  // After the erase, rows[3] is the original row 4, ID 2500. The list still holds six players:
  // five kept plus the one added.
  files->SetFile("list.txt", CombinedList(rows));
  ImportResult result = Import(*files);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  ASSERT_TRUE(result.change.has_value());
  EXPECT_EQ(result.change->added, 1u);
  EXPECT_EQ(result.change->gone, 1u);
  EXPECT_EQ(result.change->ratings_changed, 2u);
  // The month matches the first import's file-date month, so the history line says "updated", not
  // "added". The 0.25 seconds passed in is shown as 0.2.
  EXPECT_EQ(SummaryLines(result, "list.txt", "arch", 0.25),
            (std::vector<std::string>{
                "list.txt: combined list (text, ASCII), 6 players",
                "1 player with a FIDE ID of more than 8 digits written with a blank code",
                "arch/TABULA.TXT: 6 players written (standard rating), name key of 32 "
                "characters, 0.2 seconds",
                "since the previous archive: 1 player added, 1 gone, 2 ratings changed",
                "arch/TABULA.HIS: 1970-01 updated (the standard, rapid and blitz ratings): 7 "
                "players changed, 1 new; the month of the list file's date (--month YYYY-MM "
                "gives another); 1 month, 0.0 MB"}));
}

// ChooseLeaveOut gets counts of all listed players, those with any rating, and those with the
// chosen rating. Players without ratings go first once listed exceeds the capacity. Players
// without the chosen rating go next once those with any rating still exceed it. The list is
// refused once even those with the chosen rating do. Under rated-only, players without the chosen
// rating always go.
TEST(LeaveOut, LeastUsefulPlayersFirst) {
  struct Case {
    std::uint64_t listed, any, chosen, capacity;
    bool rated_only;
    LeaveOut expected;
  };
  const Case cases[] = {
      {100, 60, 50, 100, false, {false, false, false}},  // exactly at the limit
      {101, 60, 50, 100, false, {true, false, false}},   // one more: the unrated go
      {101, 100, 50, 100, false, {true, false, false}},
      {101, 101, 100, 100, false, {true, true, false}},  // then those without the rating
      {101, 101, 101, 100, false, {true, true, true}},   // refused
      {10, 8, 5, 100, true, {false, true, false}},       // --rated-only
      {300, 200, 101, 100, true, {false, true, true}},
  };
  for (const Case& c : cases) {
    // Second case: 101 listed is over 100, and 60 with any rating fit, so only the unrated are
    // left out.
    LeaveOut got = ChooseLeaveOut(c.listed, c.any, c.chosen, c.capacity, c.rated_only);
    EXPECT_EQ(got.unrated, c.expected.unrated) << c.listed << " " << c.any << " " << c.chosen;
    EXPECT_EQ(got.without_chosen, c.expected.without_chosen) << c.listed;
    EXPECT_EQ(got.refused, c.expected.refused) << c.listed;
  }
}

// The test players have 1 without any rating (Aadya Gowda) and 1 more
// without a standard rating (Kumar, Rakesh): 6, 5 and 4.
TEST(LeaveOut, ListsOverTheCapacityKeepTheRatedPlayers) {
  struct Case {
    std::uint32_t capacity;
    std::vector<std::string> names;
    std::string line;
  };
  const Case cases[] = {
      {6,
       {"Aadya Gowda", "Kumar, Rajesh", "Kumar, Rakesh", "Rossi, Anna", "Rossi, Mario",
        "Rossi, Mario"},
       ""},
      {5,
       {"Kumar, Rajesh", "Kumar, Rakesh", "Rossi, Anna", "Rossi, Mario", "Rossi, Mario"},
       "6 players in the list, more than the archive can index (5): 1 without any rating left "
       "out"},
      {4,
       {"Kumar, Rajesh", "Rossi, Anna", "Rossi, Mario", "Rossi, Mario"},
       "6 players in the list, more than the archive can index (4): 1 without any rating and 1 "
       "without a standard rating left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity));
    MemoryFileSystem files;
    files.SetFile("list.txt", CombinedList(Players()));
    ImportOptions options;
    // The capacity is lowered through the options, so the fixture's six players overflow it.
    options.capacity = c.capacity;
    ImportResult result = Import(files, options);
    ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
    EXPECT_EQ(Names(files.Contents("arch/TABULA.TXT")), c.names);
    // The line about the capacity stands second when players were left
    // out, and nowhere when none were.
    std::vector<std::string> lines = SummaryLines(result, "list.txt", "arch", 0);
    std::vector<std::string> capacity_lines;
    for (const std::string& line : lines) {
      if (line.find("more than the archive can index") != std::string::npos) {
        capacity_lines.push_back(line);
      }
    }
    // With nobody left out, no summary line may mention the capacity at all.
    if (c.line.empty()) {
      EXPECT_EQ(capacity_lines, std::vector<std::string>{});
    } else {
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[1], c.line);
      EXPECT_EQ(capacity_lines, std::vector<std::string>{c.line});
    }
  }
  auto files = FolderWithArchive();
  auto before = files->AllFiles();
  ImportOptions options;
  // Three is fewer than the four players with a standard rating, so even they cannot fit and the
  // import is refused with nothing changed.
  options.capacity = 3;
  ImportResult result = Import(*files, options);
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.message,
            "tabula-import: 6 players in the list, 4 with a standard rating, more than the "
            "archive can index (3); nothing replaced");
  EXPECT_TRUE(files->AllFiles() == before);
}

// A list of megabytes is read in halves at once: every player arrives, in
// list order, and a problem or an encoding anywhere is found as in one
// piece.
TEST(Import, LongListsReadInHalvesLoseNothing) {
  // Ten megabytes: read in more than one chunk, parsed in halves.
  constexpr std::uint32_t kPlayers = 60000;
  // Generated list, seed 5, with 60000 players, large enough to be read in several chunks and
  // parsed in halves.
  std::string list = genlist::GenerateOfficialList(5, kPlayers);
  auto line_start = [&list](int line) {  // line counts from 1, the header's
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = list.find('\n', at) + 1;
    return at;
  };
  MemoryFileSystem files;
  files.SetFile("list.txt", list);
  ImportResult result = Import(files);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  EXPECT_EQ(result.written, kPlayers);
  EXPECT_EQ(result.encoding, Encoding::kAscii);
  std::vector<std::string> names = Names(files.Contents("arch/TABULA.TXT"));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  ExpectValidArchive(files, kPlayers);
  // Every player with his rating, the lines across chunk ends included.
  std::map<std::string, std::string> rating_by_id;
  for (const std::string& record : Records(files.Contents("arch/TABULA.TXT"))) {
    // Maps each ID field to its rating field, so every generated player can be looked up by ID.
    rating_by_id[record.substr(0, 8)] = record.substr(45, 4);
  }
  for (std::uint32_t i = 0; i < kPlayers; ++i) {
    const genlist::OfficialPlayer p = genlist::MakeOfficialPlayer(5, i);
    if (p.id > 99999999) continue;  // the record has no room for its ID
    char id[16], rating[16];
    // Formats the ID as the record writes it: left-aligned in 8 characters.
    std::snprintf(id, sizeof id, "%-8llu", static_cast<unsigned long long>(p.id));
    std::snprintf(rating, sizeof rating, "%4u", static_cast<unsigned>(p.rating[0]));
    // A zero rating must appear as four blanks, any other as the number right-aligned in four.
    ASSERT_EQ(rating_by_id[id], p.rating[0] == 0 ? "    " : rating) << "player " << i;
  }

  std::string accented = list;
  accented.replace(line_start(18000) + 15, 5, "\xc3\x89lise");
  files.SetFile("list.txt", accented);
  result = Import(files);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  EXPECT_EQ(result.encoding, Encoding::kUtf8);
  // The word must appear in the player file after conversion to the output code page.
  EXPECT_NE(files.Contents("arch/TABULA.TXT").find("\x90lise"), std::string::npos);

  for (int line : {15001, 55001}) {
    std::string damaged = list;
    damaged[line_start(line)] = 'x';
    files.SetFile("list.txt", damaged);
    result = Import(files);
    EXPECT_TRUE(result.message.starts_with("tabula-import: list.txt: line " + std::to_string(line) +
                                           ": expected a FIDE ID (digits)"))
        << result.message;
  }
}

// The overflowing lines of a generated list come into the archive with the
// values the generator gave them.
TEST(Import, OverflowingLinesOfAGeneratedListKeepTheirValues) {
  // Seed and size of the generated list. OverflowingLines, given the same pair, lists the indices
  // of its overflowing lines.
  constexpr std::uint64_t kSeed = 7;
  constexpr std::uint32_t kPlayers = 20000;
  MemoryFileSystem files;
  files.SetFile("list.txt", genlist::GenerateOfficialList(kSeed, kPlayers));
  ImportResult result = Import(files);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  const std::vector<std::uint32_t> overflowing = genlist::OverflowingLines(kSeed, kPlayers);
  ASSERT_FALSE(overflowing.empty());
  const std::vector<std::string> records = Records(files.Contents("arch/TABULA.TXT"));
  for (std::uint32_t index : overflowing) {
    const genlist::OfficialPlayer p = genlist::MakeOfficialPlayer(kSeed, index);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%-8llu", static_cast<unsigned long long>(p.id));
    // Finds the record by its 8-byte ID field, since records are sorted by name, not by list
    // order.
    auto record = std::find_if(records.begin(), records.end(), [&](const std::string& r) {
      return r.substr(0, 8) == expected;
    });
    ASSERT_NE(record, records.end()) << p.id;
    // Right-aligns n in width and writes 0 as blanks; for example (9, 3) gives "  9" and (0, 4)
    // gives "    ".
    auto blank_zero = [](int n, int width) {
      std::string text = n == 0 ? "" : std::to_string(n);
      return std::string(width - text.size(), ' ') + text;
    };
    EXPECT_EQ(record->substr(45, 4), blank_zero(p.rating[0], 4)) << *record;
    EXPECT_EQ(record->substr(49, 3), blank_zero(p.games[0], 3)) << *record;
    EXPECT_EQ(record->substr(52, 8), blank_zero(p.birth_year, 8)) << *record;
    EXPECT_EQ(record->substr(60, 2), p.flag + std::string(2 - p.flag.size(), ' ')) << *record;
  }
}

// The same on a list of the official list's size, two million players,
// from disk: opt-in, as it takes a while under the sanitizers.
//   TABULA_IMPORT_2M=1 build-test/bin/import_tests --gtest_filter='*TwoMillion*'
TEST(Import, TwoMillionPlayersWithTheirOverflowingLines) {
  // Opt-in test that runs only when TABULA_IMPORT_2M is set.
  if (std::getenv("TABULA_IMPORT_2M") == nullptr) GTEST_SKIP() << "set TABULA_IMPORT_2M=1";
  constexpr std::uint64_t kSeed = 2026;
  constexpr std::uint32_t kPlayers = 2000000;
  // The process ID in the folder name keeps concurrent runs apart.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("import-2m-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string list = (folder / "players_list.txt").string();
  {
    std::ofstream out(list, std::ios::binary);
    out << genlist::OfficialHeader();
    // Lines are generated in batches of 65536. The last batch is 2000000 − 30 × 65536 = 33920
    // lines.
    for (std::uint32_t first = 0; first < kPlayers; first += 65536) {
      std::string lines;
      genlist::GenerateOfficialLines(kSeed, first, std::min(65536u, kPlayers - first), &lines);
      out << lines;
    }
  }
  // Runs on the real disk through PosixFileSystem, reading and writing in the temporary folder.
  ImportResult result =
      ImportList(platform::PosixFileSystem(), list, folder.string(), nullptr, {});
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  EXPECT_EQ(result.listed, kPlayers);
  std::ifstream in(folder / "TABULA.TXT", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::uint32_t> overflowing = genlist::OverflowingLines(kSeed, kPlayers);
  EXPECT_EQ(overflowing.size(), 3u);
  for (std::uint32_t index : overflowing) {
    const genlist::OfficialPlayer p = genlist::MakeOfficialPlayer(kSeed, index);
    char code[32];
    std::snprintf(code, sizeof code, "%-8llu", static_cast<unsigned long long>(p.id));
    std::size_t at = 0;
    while (at < file.size() && file.compare(at, 8, code) != 0) at += 66;
    ASSERT_LT(at, file.size()) << p.id;
    char expected[32];
    // 17 expected bytes: rating 4, games 3 and birth year 8, right-aligned with zero as blanks,
    // then the flag left-aligned in 2. They start at byte 45 of the record.
    std::snprintf(expected, sizeof expected, "%4s%3s%8s%-2s",
                  p.rating[0] ? std::to_string(p.rating[0]).c_str() : "",
                  p.games[0] ? std::to_string(p.games[0]).c_str() : "",
                  p.birth_year ? std::to_string(p.birth_year).c_str() : "", p.flag.c_str());
    EXPECT_EQ(file.substr(at + 45, 17), expected) << file.substr(at, 64);
  }
  // The temporary folder is removed only when every ASSERT above has passed.
  std::filesystem::remove_all(folder);
}

// What no rating list is, or a list cut short, or one much smaller than
// the archive it would replace: one line saying so, nothing replaced; a
// cut or small list is taken with --force.
TEST(Import, HostileAndCutListsAreRefusedInOneLine) {
  // Every case's list starts with the official combined header, terminated by CR LF.
  const std::string header = std::string(kOfficialCombinedHeader) + "\r\n";
  // Players padded to the header's width, as in the official file.
  auto padded_list = [&header](int players) {
    std::string list = header;
    for (int i = 0; i < players; ++i) {
      list += Padded(PlaceValues(kOfficialCombinedHeader,
                                 {{"ID", std::to_string(1000 + i)}, {"Name", "Rossi, Mario"},
                                  {"Fed", "ITA"}, {"SRtng", "2000"}, {"SGm", "3"}}),
                     162) +
              "\r\n";
    }
    return list;
  };
  // Eight players give nine lines counting the header. This is the whole list the cut cases are
  // made from.
  const std::string whole = padded_list(8);
  // A zip made of only its end-of-central-directory record, which lists no entries.
  std::string empty_zip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  std::string long_line = whole + std::string(100000, '1') + "\r\n";
  struct Case {
    const char* what;
    std::string list;
    std::string message;  // after "tabula-import: list.txt: "
    bool forced_imports;
    // Default options unless a case needs a lower limit.
    ImportOptions options = {};
  };
  ImportOptions few_players;
  // A most_listed of 1000 lets a small list overflow the limit.
  few_players.most_listed = 1000;
  ImportOptions small_capacity;
  small_capacity.capacity = 1000;
  std::string tiny_lines = header;
  for (int i = 0; i < 5000; ++i) tiny_lines += "1\n";
  // Removing 100 bytes from the end takes the last line's CR LF and 98 of its 162 characters,
  // leaving 64. Two players are fewer than half the archive's six. Only these first three cases
  // import with force; the others are not lists at all.
  const Case cases[] = {
      {"the last line without its line end", whole.substr(0, whole.size() - 2),
       "line 9: the list ends inside this line, without its line end: a list cut short "
       "(--force imports it anyway)",
       true},
      {"the last line shorter than the others", whole.substr(0, whole.size() - 100) + "\r\n",
       "line 9: 64 characters where every other line has 162: a list cut short (--force imports "
       "it anyway)",
       true},
      {"fewer than half the players of the archive", padded_list(2),
       "2 players, fewer than half the 6 of arch/TABULA.TXT: a list cut short or the wrong "
       "file? --force imports it anyway; nothing replaced",
       true},
      {"only the header", header, "no player after the header: not a rating list", false},
      {"an empty zip", empty_zip, "holds no .txt file: it is not a rating list download", false},
      {"a line of 100 kB", long_line,
       "line 10: longer than 4096 characters: not a rating list", false},
      {"more players than any list", tiny_lines,
       "line 1002: more than 1,000 players: longer than any rating list", false, few_players},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto files = FolderWithArchive();
    files->SetFile("list.txt", c.list);
    auto before = files->AllFiles();
    ImportResult result = Import(*files, c.options);
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_EQ(result.message, "tabula-import: list.txt: " + c.message);
    EXPECT_TRUE(files->AllFiles() == before);
    ImportOptions forced = c.options;
    forced.force = true;
    // The same list is imported again with force, whatever options the case gave, and its outcome
    // must match forced_imports.
    EXPECT_EQ(Import(*files, forced).outcome == Outcome::kDone, c.forced_imports);
  }
  // A list whose players with the chosen rating can no longer fit stops
  // being read there, far before its end.
  auto files = FolderWithArchive();
  // Generated list of 60000 players with capacity 1000. The players with a standard rating pass
  // the capacity long before the end, and the message must name a line before 60000.
  files->SetFile("list.txt", genlist::GenerateOfficialList(3, 60000));
  ImportResult result = Import(*files, small_capacity);
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_NE(result.message.find("players with a standard rating, more than the archive can "
                                "index (1,000); nothing replaced"),
            std::string::npos)
      << result.message;
  // Reads the line number that follows "line " in the message.
  const std::size_t line = std::stoul(result.message.substr(result.message.find("line ") + 5));
  EXPECT_LT(line, 60000u) << result.message;
}

// Files that claim far more than any list: refused from what they claim,
// before anything is reserved or read.
TEST(Import, ClaimedSizesReserveNothing) {
  // A temporary folder on the real disk, named with the process ID.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("import-claims-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "arch");
  // A sparse text file of 1 TB: no block of it is written.
  const std::string sparse = (folder / "sparse.txt").string();
  { std::ofstream(sparse) << kOfficialCombinedHeader << "\r\n"; }
  // 1 << 40 is 1,099,511,627,776 bytes, the size the message must state. Only the header is
  // actually written.
  std::filesystem::resize_file(sparse, std::uint64_t{1} << 40);
  // A zip whose directory claims an entry of 4 GB.
  std::string zip = ZipOf({{"players_list_foa.txt", CombinedList(Players())}});
  // The central-directory header is found by its signature. Offset 24 within it is the entry's
  // uncompressed-size field in the zip format.
  const std::size_t directory = zip.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  // The four bytes are little-endian 0xFFFFFFFE, which is 4,294,967,294, the size the message must
  // state.
  zip.replace(directory + 24, 4, "\xfe\xff\xff\xff");
  const std::string claiming = (folder / "claims.zip").string();
  { std::ofstream(claiming, std::ios::binary) << zip; }
  struct Case {
    std::string path, says;
  } cases[] = {
      {sparse, sparse + ": 1,099,511,627,776 bytes, more than any rating list has: not a rating "
                        "list"},
      {claiming, claiming + ": 4,294,967,294 bytes unpacked, more than any rating list has: not "
                            "a rating list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Both files are refused on the size they claim, before any content is read.
    ImportResult result = ImportList(platform::PosixFileSystem(), c.path, (folder / "arch").string(),
                                     nullptr, {});
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_EQ(result.message, "tabula-import: " + c.says);
  }
  std::filesystem::remove_all(folder);
}

// Digits are grouped in threes from the right with commas: 999 stays bare and 1000 gets one comma.
TEST(Summary, CountsWithThousandsSeparators) {
  EXPECT_EQ(FormatCount(0), "0");
  EXPECT_EQ(FormatCount(999), "999");
  EXPECT_EQ(FormatCount(1000), "1,000");
  EXPECT_EQ(FormatCount(2301455), "2,301,455");
  EXPECT_EQ(FormatCount(1190311), "1,190,311");
}

}  // namespace
}  // namespace tabula::import
