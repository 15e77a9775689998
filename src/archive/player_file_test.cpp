/*
 * Checks the player file's record layout, the reading and writing of FIDE codes, the 73-column
 * listing line, and PlayerFile's reads and failures. Most tests run against a memory file system
 * and one against real files on disk. Records come from testing::MakeRecord and MakePlayerRecord,
 * and each PlayerFile is opened with Reopen before any Read.
 */
#include "archive/player_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "testing/archive_fixture.h"
#include "testing/memory_file_system.h"

namespace tabula::archive {
namespace {

using testing::PlayerSpec;

TEST(PlayerRecordTest, TheBuilderWritesEachFieldInItsPlace) {
  PlayerRecord record;
  // Filling with '#' first shows that all 66 bytes are written, since any '#' left over would show
  // in the expected text.
  record.raw.fill('#');
  RecordBuilder(record.raw.data())
      .Code(1503014)
      .Text(kNameField, "Carlsen, Magnus, a name longer than its field")
      .Text(kTitleField, "GM")
      .Text(kFederationField, "NO")
      .Number(kRatingField, 2830)
      .Number(kGamesField, 12345)  // the highest digits cut
      .Number(kBirthDateField, 0, true)
      .Text(kFlagField, "")
      .End();
  // Traced: the code plus one blank, and the name cut at 32 characters to "...longer t". NO is
  // blank-filled to 3, and games 12345 keeps only its lowest digits 345. Then come 8 blank
  // birth-date bytes, 2 flag bytes, 2 spare bytes and CR LF.
  EXPECT_EQ(std::string(record.raw.data(), record.raw.size()),
            "1503014 Carlsen, Magnus, a name longer tGMNO 2830345        "
            "    \r\n");
  EXPECT_EQ(record.id(), 1503014u);

  // The code holds 8 digits at the most; a longer ID leaves it blank.
  RecordBuilder(record.raw.data()).Code(kLargestCode);
  EXPECT_EQ(record.code(), "99999999");
  // Rating 0 without blank_zero goes once through the digit loop and writes a single right-aligned
  // 0.
  RecordBuilder(record.raw.data()).Code(kLargestCode + 1).Number(kRatingField, 0);
  EXPECT_EQ(record.code(), "        ");
  EXPECT_EQ(record.id(), std::nullopt);
  EXPECT_EQ(record.rating(), "   0") << "0 is written unless blank_zero";
}

TEST(PlayerRecordTest, TheCodeReadsAsAFideIdOrNothing) {
  // Zero bytes trim like blanks, but a blank inside the digits, a letter or a sign rejects the
  // whole code. The nine-digit case fails on its length before any digit is read.
  const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
      {"1503014 ", 1503014},
      {"  42    ", 42},
      {"00000007", 7},
      {"99999999", 99999999},
      {std::string_view("12\0\0\0\0\0\0", 8), 12},
      {"        ", std::nullopt},
      {"12 34   ", std::nullopt},
      {"12A     ", std::nullopt},
      {"-1      ", std::nullopt},
      {"123456789", std::nullopt},  // more than the field holds
  };
  for (const auto& [code, id] : cases) {
    SCOPED_TRACE(std::string(code));
    EXPECT_EQ(CodeNumber(code), id);
  }
  // The explicit length of 17 keeps the embedded zero bytes in the view, where a plain literal
  // would end it at the first one.
  EXPECT_EQ(TrimmedField(std::string_view(" \0Rossi, Mario \0 ", 17)), "Rossi, Mario");
}

TEST(ListingLineTest, FieldsSitInTheirColumns) {
  PlayerSpec p;
  p.code = "12345678";
  p.name = "Rossi, Mario";
  p.title = "GM";
  p.federation = "ITA";
  p.rating = "2650";
  p.games = " 12";
  p.birthDate = "    1980";
  p.flag = "w ";
  PlayerRecord record = testing::MakePlayerRecord(p);
  // Column count: 8 + 1 blank + 31 name + 1 + GM + 3 + ITA + 2 + 2650 + 2 + " 12" + 2 + 8 birth
  // date + 1 + "w " = 73.
  std::string line = FormatListingLine("12345678", record);
  ASSERT_EQ(line.size(), kListingLineWidth);
  EXPECT_EQ(line,
            "12345678 Rossi, Mario                    GM   ITA  2650   12      1980 w ");
  // A 6-character rank leaves two blanks before the name's column.
  EXPECT_EQ(FormatListingLine("    57", record).substr(0, 12), "    57   Ros");
}

TEST(ListingLineTest, TheThirtySecondCharacterOfTheNameIsNeverShown) {
  PlayerSpec p;
  p.name = std::string(31, 'a') + "Z";
  PlayerRecord record = testing::MakePlayerRecord(p);
  // Columns 9 to 39 hold the name's first 31 characters and column 40 is the separator, so the Z
  // in the name's last byte appears nowhere.
  std::string line = FormatListingLine("", record);
  EXPECT_EQ(line.substr(9, 31), std::string(31, 'a'));
  EXPECT_EQ(line[40], ' ');
  EXPECT_EQ(line.find('Z'), std::string::npos);
}

TEST(PlayerFileTest, RecordsAreReadByNumberAfresh) {
  testing::MemoryFileSystem files;
  files.SetFile("TABULA.TXT", testing::MakeRecord({.name = "Primo"}, 1) +
                                  testing::MakeRecord({.name = "Secondo"}, 2));
  PlayerFile file(files);
  file.Reopen();
  EXPECT_EQ(file.Read(1).name().substr(0, 5), "Primo");
  EXPECT_EQ(file.Read(2).name().substr(0, 7), "Secondo");
  files.SetFile("TABULA.TXT", testing::MakeRecord({.name = "Nuovo"}, 1));
  // The open handle still reads the file it opened.
  EXPECT_EQ(file.Read(1).name().substr(0, 5), "Primo");
  file.Reopen();
  EXPECT_EQ(file.Read(1).name().substr(0, 5), "Nuovo");
}

TEST(PlayerFileTest, FailuresCarryTheirCodes) {
  struct Case {
    const char* what;
    bool exists;
    int read_error;
    std::uint32_t record;
    int code;
  } cases[] = {
      {"record 0", true, 0, 0, platform::code::kBadRecordNumber},
      {"beyond the end", true, 0, 3, platform::code::kPastEndOfFile},
      {"missing file", false, 0, 1, platform::code::kFileNotFound},
      {"device failure", true, EIO, 1, platform::code::kDeviceFailure},
      {"permission", true, EACCES, 1, platform::code::kPermissionDenied},
  };
  // A fresh MemoryFileSystem for each case keeps one case's files and FailReads out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MemoryFileSystem files;
    if (c.exists) files.SetFile("TABULA.TXT", testing::MakeRecord({.name = "Uno"}, 1) +
                                                  testing::MakeRecord({.name = "Due"}, 2));
    if (c.read_error) files.FailReads("TABULA.TXT", c.read_error);
    PlayerFile file(files);
    file.Reopen();  // a missing file is not a failure yet
    try {
      // Every case fails inside Read, and each failure reports kPlayerFileRead as its place
      // whatever its code.
      file.Read(c.record);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.code(), c.code) << c.what;
      EXPECT_EQ(failure.where(), platform::Location::kPlayerFileRead) << c.what;
    }
  }
}

// The failure names the file and the record; the words that say the index
// does not match are the shell's (FailureWordsTest).
TEST(PlayerFileTest, ARecordBeyondTheEndNamesTheFileAndTheRecord) {
  testing::MemoryFileSystem files;
  // One whole record and then 5 stray bytes make 71 bytes, so record 2, which needs bytes 66 to
  // 131, lies beyond the end.
  files.SetFile("TABULA.TXT", testing::MakeRecord({.name = "Uno"}, 1) + "short");
  PlayerFile file(files);
  file.Reopen();
  try {
    file.Read(2);
    FAIL();
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.code(), platform::code::kPastEndOfFile);
    EXPECT_EQ(failure.file(), "TABULA.TXT");
    EXPECT_EQ(failure.record(), 2u);
    EXPECT_EQ(failure.detail(), "") << "the archive layer says nothing in any language";
  }
}

// On disk records come from a memory map; a list cut short while the
// program has it open must still fail as a record beyond the end does.
TEST(PlayerFileTest, AListTruncatedOnDiskWhileOpenFailsItsReadsPastTheNewEnd) {
  char folder[] = "/tmp/tabula-players-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/TABULA.TXT";
  {
    std::ofstream out(path, std::ios::binary);
    for (std::uint32_t n = 1; n <= 200; ++n) {
      out << testing::MakeRecord({.name = "Giocatore " + std::to_string(n)}, n);
    }
  }
  PlayerFile file(platform::PosixFileSystem(), path);
  file.Reopen();
  // Record 150 is read before the cut, so the later failures come from the truncation and not from
  // a record that was never reachable.
  EXPECT_EQ(file.Read(150).name().substr(0, 13), "Giocatore 150");
  // 6610 bytes keep 100 whole records (6600 bytes) plus 10 stray bytes, and record 101 would need
  // bytes up to 6666.
  ASSERT_EQ(::truncate(path.c_str(), 100 * kPlayerRecordSize + 10), 0);
  EXPECT_EQ(file.Read(100).name().substr(0, 13), "Giocatore 100");
  for (std::uint32_t record : {101u, 150u, 200u}) {
    try {
      file.Read(record);
      ADD_FAILURE() << "record " << record << " was read";
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.code(), platform::code::kPastEndOfFile) << record;
    }
  }
  // The file is closed before the folder is removed, so the handle no longer holds it.
  file.Close();
  std::filesystem::remove_all(folder);
}

TEST(PlayerFileTest, AnOpenFailureOtherThanAMissingFileReachesTheTrap) {
  testing::MemoryFileSystem files;
  files.SetFile("TABULA.TXT", "");
  // EACCES, unlike the ENOENT of a missing file, makes Reopen itself throw.
  files.FailOpen("TABULA.TXT", EACCES);
  PlayerFile file(files);
  EXPECT_THROW(file.Reopen(), platform::Failure);
}

}  // namespace
}  // namespace tabula::archive
