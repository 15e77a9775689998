#include "fpi/rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "archive/key_checker.h"
#include "archive/key_writer.h"
#include "archive/player_keys.h"
#include "fpi/messages.h"
#include "archive/id_index.h"
#include "genlist/player_generator.h"
#include "testing/crash_loop.h"
#include "testing/memory_file_system.h"

namespace tabula::fpi {
namespace {

using archive::KeyFileEntry;
using testing::MemoryFileSystem;
using Outcome = RebuildResult::Outcome;

// A 66-byte record with the given name field (blank-filled to 32) and rating.
std::string Record(std::string_view name, std::string_view rating) {
  std::string record = "12345678";
  record += std::string(name) + std::string(32 - name.size(), ' ');
  record += "  ITA";
  record += rating;
  record += " 10    1970    \r\n";
  EXPECT_EQ(record.size(), 66u);
  return record;
}

std::uint32_t Le32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  }
  return value;
}

RebuildResult RebuildTabula(MemoryFileSystem& files, const RebuildOptions& options = {}) {
  return RebuildKeyFiles(files, "TABULA", nullptr, options);
}

// Records whose keys are easy to get wrong, with their name key when the key
// is 32 and when it is cut to 8 characters.
struct Tricky {
  std::string name;
  std::string rating;
  std::string key32;
  std::string key8;
};

const std::vector<Tricky>& TrickyRecords() {
  static const std::vector<Tricky> records = {
      {"Rossi, Mario", "2100", "Rossi, Mario", "Rossi, M"},
      {"Rossi, Mario", "2100", "Rossi, Mario", "Rossi, M"},  // same key: record order
      {std::string("Rossi, Mario  \0\0", 16), "1850", "Rossi, Mario", "Rossi, M"},
      {"Rossi,", "1850", "Rossi,", "Rossi,"},
      {"Rossi, Anna", "1000", "Rossi, Anna", "Rossi, A"},
      {"rossi, mario", "2850", "rossi, mario", "rossi, m"},  // lower case after capitals
      {"D'amico, Anna", "    ", "D'amico, Anna", "D'amico,"},
      {"", "    ", "", ""},                                         // blank name
      {"\x82lan, Eric", std::string("12\0\0", 4), "\x82lan, Eric", "\x82lan, Er"},  // byte > 127
      {"Ab Cd   Ef", "999 ", "Ab Cd   Ef", "Ab Cd"},  // blanks left at the cut
      {"Abcdefghijklmnopqrstuvwxyzabcdef", "2101", "Abcdefghijklmnopqrstuvwxyzabcdef",
       "Abcdefgh"},
  };
  return records;
}

// The pair that WriteKeyFiles makes of the same keys, for comparison byte for
// byte: an independent sort feeding the same builder.
std::map<std::string, std::string> ReferencePair(const std::vector<KeyFileEntry>& entries,
                                                  int key_length, std::uint32_t players) {
  MemoryFileSystem files;
  archive::KeyFileShape shape;
  shape.key_length = key_length;
  EXPECT_EQ(archive::WriteKeyFiles(files, "TABULA.KEY", shape, entries, players), 0);
  return files.AllFiles();
}

// A full name key cut to `length` bytes; a blank left at the end goes too.
std::string Cut(std::string key, int length) {
  key.resize(std::min<std::size_t>(key.size(), length));
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

class RebuildKeys : public ::testing::TestWithParam<int> {};

TEST_P(RebuildKeys, EntriesEqualThoseOfAnIndependentBuild) {
  const int key_length = GetParam();
  // The tricky records, then a generated list with many equal surnames.
  std::string text;
  std::vector<KeyFileEntry> entries;
  std::uint32_t record = 0;
  for (const Tricky& t : TrickyRecords()) {
    text += Record(t.name, t.rating);
    ++record;
    ASSERT_EQ(Cut(t.key32, 8), t.key8);
    entries.push_back({1, Cut(t.key32, key_length), record});
    std::string rating = t.rating;
    while (!rating.empty() && rating.back() == '\0') rating.pop_back();
    entries.push_back({2, rating, record});
  }
  // Many names alike in their first twelve bytes, in falling order.
  for (int i = 99; i >= 0; --i) {
    std::string name = "Bianchi, Zeno " + std::to_string(i * 7 % 100);
    text += Record(name, "1500");
    ++record;
    entries.push_back({1, Cut(name, key_length), record});
    entries.push_back({2, "1500", record});
  }
  // Long enough for the names to be sorted on two threads.
  std::string generated = genlist::GeneratePlayers(5, 20000);
  for (std::size_t offset = 0; offset < generated.size(); offset += 66) {
    std::string name = generated.substr(offset + 8, 32);
    name = Cut(name.substr(0, name.find_last_not_of(' ') + 1), key_length);
    ++record;
    entries.push_back({1, name, record});
    entries.push_back({2, generated.substr(offset + 45, 4), record});
  }
  text += generated;

  MemoryFileSystem files;
  files.SetFile("TABULA.TXT", text);
  RebuildOptions options;
  options.name_key_length = key_length;
  RebuildResult result = RebuildTabula(files, options);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  EXPECT_EQ(result.name_key_length, key_length);
  EXPECT_EQ(result.players, record);
  EXPECT_EQ(result.keys, 2u * record);

  auto expected = ReferencePair(entries, key_length, record);
  auto actual = files.AllFiles();
  actual.erase("TABULA.TXT");
  actual.erase("TABULA.IDX");
  actual.erase("TABULA.SET");
  ASSERT_EQ(actual.size(), 2u) << "no file but the pair, the ID index and the manifest may be left";
  EXPECT_TRUE(actual["TABULA.KEY"] == expected["TABULA.KEY"]);
  EXPECT_TRUE(actual["TABULA.MAP"] == expected["TABULA.MAP"]);
}

// 32: the full name; 8 and 11: keys that the sort holds whole.
INSTANTIATE_TEST_SUITE_P(FullAndCutNames, RebuildKeys, ::testing::Values(32, 11, 8));

struct SizeCase {
  std::uint32_t players;
  int levels;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.players << " players, " << c.levels << " levels";
}

class RebuildSizes : public ::testing::TestWithParam<SizeCase> {};

// With keys of 32, a node holds 26 entries: 12 players make 25 entries with
// the end marker, the most the root alone can take; 13 need a second level.
TEST_P(RebuildSizes, GivesAValidPairOfTheRightShape) {
  const SizeCase c = GetParam();
  MemoryFileSystem files;
  files.SetFile("TABULA.TXT", genlist::GeneratePlayers(11, c.players));
  RebuildResult result = RebuildTabula(files);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  EXPECT_EQ(result.players, c.players);
  EXPECT_EQ(result.keys, 2u * c.players);
  EXPECT_EQ(result.levels, c.levels);

  archive::KeyFileCheck check = archive::CheckKeyFiles(files, "TABULA.KEY");
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.entry_count, 2u * c.players);
  EXPECT_EQ(check.tree_height, c.levels);
  std::string map = files.Contents("TABULA.MAP");
  ASSERT_EQ(map.size(), 128u) << "no free record stack";
  EXPECT_EQ(Le32(map, 1), c.players) << "lastRecordNumber";
  EXPECT_EQ(Le32(map, 5), 0u) << "freeRecordCount";
  EXPECT_EQ(map[0], 33) << "keyPartLength";
  EXPECT_EQ(map[12], 2) << "keyCount";
  EXPECT_EQ(map[14], 'A') << "keyKind";
  EXPECT_EQ(files.Contents("TABULA.KEY").size(), 1024u * check.node_count);
}

INSTANTIATE_TEST_SUITE_P(EdgeSizes, RebuildSizes,
                         ::testing::Values(SizeCase{0, 1}, SizeCase{1, 1}, SizeCase{12, 1},
                                           SizeCase{13, 2}, SizeCase{3000, 3}),
                         [](const auto& info) { return std::to_string(info.param.players); });

// A folder as a rebuild finds it: the old pair of an earlier list, a new
// list, and the leftover of a run that was killed.
std::unique_ptr<MemoryFileSystem> FolderWithOldPair() {
  auto files = std::make_unique<MemoryFileSystem>();
  files->SetFile("TABULA.TXT", genlist::GeneratePlayers(1, 40));
  EXPECT_EQ(RebuildTabula(*files).outcome, Outcome::kDone);
  files->SetFile("TABULA.TXT", genlist::GeneratePlayers(2, 700));
  files->SetFile("TABULA.NEW.KEY", "left over");
  return files;
}

// What must be left: the folder as it was, without the leftover.
std::map<std::string, std::string> WithoutTemporaryFiles(std::map<std::string, std::string> all) {
  all.erase("TABULA.NEW.KEY");
  all.erase("TABULA.NEW.MAP");
  return all;
}

TEST(FailedRebuild, LeavesTheOldPairAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
    const char* message;
  };
  const Case cases[] = {
      {"player file missing", [](MemoryFileSystem& f) { f.Remove("TABULA.TXT"); },
       "FPI: TABULA.TXT: non trovato; chiavi invariate"},
      {"player file not opened", [](MemoryFileSystem& f) { f.FailOpen("TABULA.TXT", EACCES); },
       "FPI: TABULA.TXT: illeggibile (accesso negato); chiavi invariate"},
      {"player file read fails", [](MemoryFileSystem& f) { f.FailReads("TABULA.TXT", EIO); },
       "FPI: TABULA.TXT: illeggibile (errore del disco); chiavi invariate"},
      {"player file shrinks", [](MemoryFileSystem& f) { f.ShortReads("TABULA.TXT"); },
       "FPI: TABULA.TXT: cambiato durante la lettura; chiavi invariate"},
      {"short last record",
       [](MemoryFileSystem& f) {
         f.SetFile("TABULA.TXT", f.Contents("TABULA.TXT") + std::string(40, 'x'));
       },
       "FPI: TABULA.TXT: l'ultimo record ha 40 byte invece di 66; chiavi invariate"},
      {"one byte after the last record, not the end-of-file byte",
       [](MemoryFileSystem& f) { f.SetFile("TABULA.TXT", f.Contents("TABULA.TXT") + "\x1b"); },
       "FPI: TABULA.TXT: l'ultimo record ha 1 byte invece di 66; chiavi invariate"},
      {"two end-of-file bytes",
       [](MemoryFileSystem& f) { f.SetFile("TABULA.TXT", f.Contents("TABULA.TXT") + "\x1a\x1a"); },
       "FPI: TABULA.TXT: l'ultimo record ha 2 byte invece di 66; chiavi invariate"},
      {"node file not created", [](MemoryFileSystem& f) { f.FailOpen("TABULA.NEW.KEY", EACCES); },
       "FPI: TABULA.NEW.KEY: non creato (accesso negato); chiavi invariate"},
      {"disk full in the node file",
       [](MemoryFileSystem& f) { f.FailWrites("TABULA.NEW.KEY", ENOSPC); },
       "FPI: TABULA.NEW.KEY: scrittura fallita (disco pieno); chiavi invariate"},
      {"disk full in the map file",
       [](MemoryFileSystem& f) { f.FailWrites("TABULA.NEW.MAP", ENOSPC); },
       "FPI: TABULA.NEW.MAP: scrittura fallita (disco pieno); chiavi invariate"},
      {"node file close fails", [](MemoryFileSystem& f) { f.FailClose("TABULA.NEW.KEY", EIO); },
       "FPI: TABULA.NEW.KEY: scrittura fallita (errore del disco); chiavi invariate"},
      {"rename refused", [](MemoryFileSystem& f) { f.FailRename(EACCES); },
       "FPI: TABULA.KEY: non sostituibile (accesso negato); chiavi invariate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto files = FolderWithOldPair();
    c.fault(*files);
    auto expected = WithoutTemporaryFiles(files->AllFiles());
    RebuildResult result = RebuildTabula(*files);
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_EQ(result.message, c.message);
    EXPECT_LT(result.message.size(), 80u);
    EXPECT_TRUE(files->AllFiles() == expected);
  }
}

// A DOS copy's end-of-file byte after the last record is not a record.
TEST(Rebuild, EndOfFileByteAfterTheLastRecordIsIgnored) {
  const std::string players = genlist::GeneratePlayers(6, 300);
  MemoryFileSystem plain, with_byte;
  plain.SetFile("TABULA.TXT", players);
  with_byte.SetFile("TABULA.TXT", players + "\x1a");
  ASSERT_EQ(RebuildTabula(plain).outcome, Outcome::kDone);
  RebuildResult result = RebuildTabula(with_byte);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  EXPECT_EQ(result.players, 300u);
  EXPECT_EQ(with_byte.Contents("TABULA.KEY"), plain.Contents("TABULA.KEY"));
  EXPECT_EQ(with_byte.Contents("TABULA.MAP"), plain.Contents("TABULA.MAP"));
}

// The index of the codes comes with the pair and describes the new list.
TEST(Rebuild, WritesTheIdIndexOfTheList) {
  const std::string players = genlist::GeneratePlayers(6, 300);
  MemoryFileSystem files;
  files.SetFile("TABULA.TXT", players);
  ASSERT_EQ(RebuildTabula(files).outcome, Outcome::kDone);
  std::unique_ptr<platform::RandomAccessFile> player_file;
  ASSERT_EQ(files.OpenForReading("TABULA.TXT", &player_file), 0);
  archive::IdIndex index(files, "TABULA.IDX", *player_file);
  ASSERT_EQ(index.state(), archive::IdIndex::State::kUsable) << index.problem();
  EXPECT_EQ(index.Find(archive::TrimmedField(players.substr(66 * 299, 8))),
            std::vector<std::uint32_t>{300});

  // A failure to write it leaves the old pair and the old index.
  const auto before = files.AllFiles();
  files.SetFile("TABULA.TXT", genlist::GeneratePlayers(7, 200));
  files.FailWrites("TABULA.NEW.IDX", ENOSPC);
  RebuildResult result = RebuildTabula(files);
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.message, "FPI: TABULA.NEW.IDX: non scritto (disco pieno); chiavi invariate");
  for (const char* name : {"TABULA.KEY", "TABULA.MAP", "TABULA.IDX"}) {
    EXPECT_TRUE(files.Contents(name) == before.at(name)) << name;
  }
  EXPECT_FALSE(files.Exists("TABULA.NEW.IDX"));
}

// FNV-1a of the bytes.
std::uint64_t Fingerprint(const std::string& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3u;
  return hash;
}

// The files of a generated list stay byte for byte what they were when these
// fingerprints were taken, however the rebuild orders and writes them.
TEST(Rebuild, WritesTheSameBytesAsEverOnAGeneratedList) {
  MemoryFileSystem files;
  files.SetFile("TABULA.TXT", genlist::GeneratePlayers(7, 50000));
  ASSERT_EQ(RebuildTabula(files).outcome, Outcome::kDone);
  struct Expected {
    const char* file;
    std::size_t size;
    std::uint64_t fingerprint;
  } expected[] = {
      {"TABULA.KEY", 3941376, 0x6a24c00629a909a8u},
      {"TABULA.MAP", 128, 0xf30c41eaded108dbu},
      {"TABULA.IDX", 600064, 0xdee30b9588eaa414u},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.file);
    const std::string bytes = files.Contents(e.file);
    EXPECT_EQ(bytes.size(), e.size);
    EXPECT_EQ(Fingerprint(bytes), e.fingerprint);
  }
}

TEST(FailedRebuild, CancelledAtAnyLookLeavesTheOldPair) {
  int cancelled = 0;
  for (int looks = 0;; ++looks) {
    SCOPED_TRACE("cancelled at look " + std::to_string(looks));
    auto files = FolderWithOldPair();
    auto expected = WithoutTemporaryFiles(files->AllFiles());
    int seen = 0;
    RebuildOptions options;
    options.cancelled = [&] { return seen++ == looks; };
    RebuildResult result = RebuildTabula(*files, options);
    if (result.outcome == Outcome::kDone) break;  // it made fewer looks
    ++cancelled;
    EXPECT_EQ(result.outcome, Outcome::kCancelled);
    EXPECT_TRUE(files->AllFiles() == expected);
  }
  EXPECT_GE(cancelled, 5) << "looks while reading, sorting, writing, checking, renaming";
}

// The renames are the one moment that signals must not split.
TEST(Rebuild, RenamesHappenBetweenTheCommitHooks) {
  MemoryFileSystem files;
  files.SetFile("TABULA.TXT", genlist::GeneratePlayers(4, 30));
  std::vector<std::string> seen;
  RebuildOptions options;
  options.begin_commit = [&] {
    seen.push_back(std::string("begin:") + (files.Exists("TABULA.KEY") ? "key" : "") +
                   (files.Exists("TABULA.NEW.MAP") ? "+new" : ""));
  };
  options.end_commit = [&] {
    seen.push_back(std::string("end:") + (files.Exists("TABULA.KEY") ? "key" : "") +
                   (files.Exists("TABULA.NEW.MAP") ? "+new" : ""));
  };
  ASSERT_EQ(RebuildTabula(files, options).outcome, Outcome::kDone);
  EXPECT_EQ(seen, (std::vector<std::string>{"begin:+new", "end:key"}));
}

// A file system on which only the second rename fails.
class SecondRenameFails : public MemoryFileSystem {
 public:
  int Rename(const std::string& from, const std::string& to) override {
    if (++renames_ == 2) return EIO;
    return MemoryFileSystem::Rename(from, to);
  }

 private:
  int renames_ = 0;
};

TEST(Rebuild, HalfDoneRenameSaysToRunAgain) {
  SecondRenameFails files;
  files.SetFile("TABULA.TXT", genlist::GeneratePlayers(4, 30));
  RebuildResult result = RebuildTabula(files);
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.message,
            "FPI: TABULA.MAP non sostituito (errore del disco): rilanciare FPI");
  // The marker stays, and the next run completes the commit.
  EXPECT_TRUE(files.Exists("TABULA.NEW.OK"));
  ASSERT_EQ(RebuildTabula(files).outcome, Outcome::kDone);
  EXPECT_FALSE(files.Exists("TABULA.NEW.MAP"));
  EXPECT_FALSE(files.Exists("TABULA.NEW.OK"));
  EXPECT_TRUE(archive::CheckSet(files, "TABULA").problem.ok());
}

// The order that keeps a reader safe: the new pair durable before the
// commit marker, the marker durable before any rename, the node file renamed
// before the map file whose header describes it, the marker removed and the
// folder synced once both names are in place.
TEST(Rebuild, SyncsTheNewPairRenamesNodeFileFirstThenSyncsTheFolder) {
  auto files = FolderWithOldPair();
  std::size_t before = files->Log().size();
  ASSERT_EQ(RebuildTabula(*files).outcome, Outcome::kDone);
  const std::vector<std::string> log(files->Log().begin() + static_cast<std::ptrdiff_t>(before),
                                     files->Log().end());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "remove TABULA.NEW.KEY") << "what a stopped run left, first";
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find(".TXT") != std::string::npos; }),
            0)
      << "the player file stays where it is";
  testing::ExpectCommitOrder(log, "TABULA", ".", {"KEY", "MAP", "IDX"});
}

TEST(Rebuild, FolderSyncFailureSaysToRunAgain) {
  // The sync that makes the commit marker durable passes, the one after
  // the renames fails.
  class FolderSyncFails : public MemoryFileSystem {
   public:
    int SyncFolder(const std::string& folder) override {
      return ++syncs_ == 1 ? MemoryFileSystem::SyncFolder(folder) : EIO;
    }

   private:
    int syncs_ = 0;
  };
  FolderSyncFails files;
  files.SetFile("TABULA.TXT", genlist::GeneratePlayers(4, 30));
  RebuildResult result = RebuildTabula(files);
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.message,
            "FPI: .: chiavi sostituite, non salvate (errore del disco): rilanciare FPI");
  EXPECT_LT(result.message.size(), 80u);
}

// The machine loses power after each file operation of a rebuild in turn
// (testing/crash_loop.h): the folder holds the old pair or the new one,
// byte for byte, never a mix; the next rebuild succeeds and leaves no
// temporary file behind.
TEST(CrashedRebuild, LeavesTheOldPairOrTheNewOneWhole) {
  testing::CrashLoop loop;
  loop.folder = FolderWithOldPair;
  loop.run = [](MemoryFileSystem& files) { return RebuildTabula(files).outcome == Outcome::kDone; };
  loop.stopped_run = [](MemoryFileSystem& files) {
    RebuildOptions options;
    options.cancelled = [] { return true; };
    EXPECT_EQ(RebuildTabula(files, options).outcome, Outcome::kCancelled);
  };
  loop.base = "TABULA";
  loop.opened = [](MemoryFileSystem& files, bool is_new, const archive::ReadSetResult& opened) {
    // The old keys were built from another player file than the one there.
    EXPECT_EQ(opened.check.problem.ok(), is_new) << opened.check.problem;
    archive::KeyFileCheck check = archive::CheckKeyFiles(files, "TABULA.KEY");
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(check.entry_count, is_new ? 1400u : 80u);
  };
  testing::RunCrashLoop(loop);
}

// A player file of `players` records made up as they are read, so that
// lists of millions cost no memory: names of five letters from the record
// number, ratings in a cycle.
class GeneratedPlayerFile : public MemoryFileSystem {
 public:
  explicit GeneratedPlayerFile(std::uint64_t players) : players_(players) {}

  int OpenForReading(const std::string& path,
                     std::unique_ptr<platform::RandomAccessFile>* out) override {
    if (path != "TABULA.TXT") return MemoryFileSystem::OpenForReading(path, out);
    class Generated : public platform::RandomAccessFile {
     public:
      explicit Generated(std::uint64_t players) : players_(players) {}
      platform::ReadResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        std::size_t n = 0;
        char record[66];
        while (n < out.size() && offset + n < 66 * players_) {
          std::uint64_t number = (offset + n) / 66, column = (offset + n) % 66;
          MakeRecord(number, record);
          std::size_t take = std::min<std::size_t>(66 - column, out.size() - n);
          std::memcpy(out.data() + n, record + column, take);
          n += take;
        }
        return {0, n};
      }
      int Size(std::uint64_t* size) override {
        *size = 66 * players_;
        return 0;
      }
      int Close() override { return 0; }

     private:
      static void MakeRecord(std::uint64_t number, char* record) {
        std::memset(record, ' ', 66);
        std::uint64_t name = number * 7919, rating = number;
        for (int i = 12; i >= 8; --i, name /= 26) record[i] = static_cast<char>('A' + name % 26);
        for (int i = 48; i >= 45; --i, rating /= 10) record[i] = static_cast<char>('0' + rating % 10);
        record[64] = '\r';
        record[65] = '\n';
      }
      std::uint64_t players_;
    };
    *out = std::make_unique<Generated>(players_);
    return 0;
  }

 private:
  std::uint64_t players_;
};

// The limit is the archive's: its largest list builds, one player more is
// refused before anything is read or written.
TEST(Rebuild, BuildsTheLargestListTheArchiveIndexesAndRefusesOneMore) {
  const std::uint32_t most = archive::MaxPlayers();
  {
    GeneratedPlayerFile files(most + 1ull);
    RebuildResult result = RebuildTabula(files);
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_EQ(result.message, "FPI: TABULA.TXT: " + std::to_string(most + 1) +
                                  " giocatori, troppi (massimo " + std::to_string(most) +
                                  "); chiavi invariate");
    EXPECT_TRUE(files.AllFiles().empty());
  }
  GeneratedPlayerFile files(most);
  RebuildOptions options;
  options.verify = false;  // the check of millions of entries is tested on small lists
  RebuildResult result = RebuildTabula(files, options);
  ASSERT_EQ(result.outcome, Outcome::kDone) << result.message;
  EXPECT_EQ(result.players, most);
  EXPECT_EQ(result.name_key_length, archive::kShortestNameKeyLength);
  EXPECT_GE(result.nodes, 65534u) << "the limit leaves no room for two more entries";
}

TEST(Summary, NamesPlayersKeysLevelsAndSeconds) {
  RebuildResult result;
  result.players = 2000000;
  result.keys = 4000000;
  result.levels = 5;
  EXPECT_EQ(SummaryLine("TABULA", result, 1.43),
            "FPI: TABULA.TXT: 2000000 giocatori, 4000000 chiavi, 5 livelli, 1.4 secondi");
  result = RebuildResult{};
  result.levels = 1;
  EXPECT_EQ(SummaryLine("TABULA", result, 0.01),
            "FPI: TABULA.TXT: 0 giocatori, 0 chiavi, 1 livello, 0.0 secondi");
}

}  // namespace
}  // namespace tabula::fpi
