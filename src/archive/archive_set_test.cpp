// The set's manifest, its commit and completion, and the one check.
#include "archive/archive_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "archive/archive_writer.h"
#include "archive/player_file.h"
#include "testing/memory_file_system.h"

namespace tabula::archive {
namespace {

using Files = std::map<std::string, std::string>;

// `n` records with codes, names out of order (so that the writer sorts)
// and ratings; `variant` changes every name.
std::string MakeRecords(int n, int variant = 0) {
  std::string records;
  for (int i = 0; i < n; ++i) {
    char record[128];
    std::snprintf(record, sizeof record, "%-8d%-32s%-2s%-3s%4d%3d%8s%-2s%-4s", 1000 + i,
                  ("PLAYER " + std::to_string((i * 37 + variant) % 101)).c_str(), "GM", "ITA",
                  1500 + (i * 13) % 900, 9, "1990", "", "");
    records.append(record, kPlayerRecordSize);
  }
  return records;
}

class Records : public RecordSource {
 public:
  explicit Records(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t records() const override { return bytes_.size() / kPlayerRecordSize; }
  Problem Next(std::span<const std::uint8_t>* piece) override {
    *piece = std::span(reinterpret_cast<const std::uint8_t*>(bytes_.data()), done_ ? 0 : bytes_.size());
    done_ = true;
    return {};
  }

 private:
  std::string bytes_;
  bool done_ = false;
};

// Writes a set of `records` into T.* as an import does.
void WriteSet(testing::MemoryFileSystem& files, const std::string& records) {
  Records source(records);
  WriteOptions options;
  options.write_player_file = true;
  WriteResult written = WriteArchiveSet(files, "T", source, options);
  ASSERT_TRUE(written.problem.ok()) << written.problem;
}

TEST(SetManifestTest, ReadsBackWhatItWritesAndNothingElse) {
  SetManifest manifest;
  manifest.files[0] = {132, 2, 1234567890123, 0xfedcba9876543210ull, true};
  manifest.files[1] = {4096, 0, 0, 7, true};
  manifest.files[3] = {64, 0, 0, 0, false};
  const std::string text = manifest.Encode();
  ASSERT_EQ(SetManifest::Decode(text), manifest);

  std::string changed_digit = text;
  changed_digit[text.find("4096")] = '5';
  const std::string cases[] = {
      "",
      text.substr(0, text.size() - 1),                 // cut before its last line end
      text.substr(0, text.find("END")),                // no end line
      changed_digit,                                   // the end line no longer matches
      text + "MORE 1 2 3 4 new\n",                     // a line too many
      "TXT KEY MAP IDX ",                              // an older marker
      std::string(5000, 'x'),
  };
  for (const std::string& garbage : cases) {
    EXPECT_FALSE(SetManifest::Decode(garbage).has_value()) << garbage.substr(0, 60);
  }
}

// A folder in the middle of a commit: the old set in place, the new files
// written and synced, the marker naming them; the commit then stopped
// after `renames` renames.
struct Interrupted {
  testing::MemoryFileSystem files;
  Files old_set, new_set;
};

void Interrupt(Interrupted* at, int renames) {
  WriteSet(at->files, MakeRecords(30, 1));
  at->old_set = at->files.AllFiles();
  // The new set, written as far as its commit and no further.
  testing::MemoryFileSystem scratch;
  WriteSet(scratch, MakeRecords(40, 2));
  at->new_set = scratch.AllFiles();
  for (std::string_view extension : kSetExtensions) {
    if (!scratch.Exists(FinalName("T", extension))) continue;  // a set without a companion
    at->files.SetFile(NewName("T", extension), scratch.Contents(FinalName("T", extension)));
  }
  at->files.SetFile(CommitMarkerName("T"), scratch.Contents(ManifestName("T")));
  for (int i = 0; i < renames; ++i) {
    ASSERT_EQ(at->files.Rename(NewName("T", kSetExtensions[i]), FinalName("T", kSetExtensions[i])), 0);
  }
}

TEST(CommitTest, AMarkerIsCompletedOnlyWhenEveryFileItNamesMatches) {
  struct Case {
    const char* what;
    int renames;
    std::function<void(testing::MemoryFileSystem&)> tamper;
    bool completed;  // the new set, or else the old one
  };
  const Case cases[] = {
      {"stopped before the first rename", 0, nullptr, true},
      {"stopped after two renames", 2, nullptr, true},
      {"stopped after every rename", 4, nullptr, true},
      {"a new file missing", 0, [](auto& f) { f.Remove("T.NEW.IDX"); }, false},
      {"a new file that does not match",
       0, [](auto& f) { f.SetFile("T.NEW.KEY", f.Contents("T.NEW.KEY").substr(1) + "x"); }, false},
      {"a new player file of another list of the same size",
       0, [](auto& f) { f.SetFile("T.NEW.TXT", MakeRecords(40, 3)); }, false},
      {"a marker of an older writer naming only the player file",
       0, [](auto& f) { f.SetFile("T.NEW.OK", "TXT "); }, false},
      {"a marker naming other names", 0, [](auto& f) { f.SetFile("T.NEW.OK", "../X ../Y"); }, false},
      {"a marker cut short",
       0, [](auto& f) { f.SetFile("T.NEW.OK", f.Contents("T.NEW.OK").substr(0, 40)); }, false},
      {"a marker that is not a file", 0, [](auto& f) { f.SetNonRegular("T.NEW.OK"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Interrupted at;
    Interrupt(&at, c.renames);
    if (c.tamper) c.tamper(at.files);
    bool found = false;
    EXPECT_TRUE(CompleteInterruptedCommit(at.files, "T", &found).ok());
    EXPECT_TRUE(found);
    EXPECT_EQ(at.files.AllFiles(), c.completed ? at.new_set : at.old_set);
    EXPECT_FALSE(at.files.Exists("T.NEW.OK"));
    EXPECT_TRUE(CheckSet(at.files, "T").problem.ok());
  }
}

TEST(CommitTest, AFailedFirstRenameWithdrawsTheMarkerALaterOneLeavesItToComplete) {
  for (int failing : {0, 1}) {
    SCOPED_TRACE(failing == 0 ? "first rename" : "second rename");
    testing::MemoryFileSystem files;
    WriteSet(files, MakeRecords(30, 1));
    const Files old_set = files.AllFiles();
    files.FailRename(EACCES, failing);
    Records source(MakeRecords(40, 2));
    WriteOptions options;
    options.write_player_file = true;
    WriteResult written = WriteArchiveSet(files, "T", source, options);
    files.ClearFaults();
    if (failing == 0) {
      EXPECT_EQ(written.problem.kind(), ProblemKind::kNotReplaced);
      EXPECT_EQ(written.problem.file(), "T.TXT");
      EXPECT_EQ(files.AllFiles(), old_set);
    } else {
      EXPECT_EQ(written.problem.kind(), ProblemKind::kPartlyReplaced);
      EXPECT_EQ(written.problem.file(), "T.KEY");
      // Until the next opening completes it, the check does not trust it.
      EXPECT_EQ(CheckSet(files, "T").problem.kind(), ProblemKind::kInterruptedCommit);
      EXPECT_TRUE(CompleteInterruptedCommit(files, "T").ok());
      EXPECT_EQ(files.Contents("T.SET"), written.manifest.Encode());
    }
    EXPECT_TRUE(CheckSet(files, "T").problem.ok());
  }
}

TEST(CheckSetTest, TrustsTheSetExactlyWhenItsFilesAreTheOnesWritten) {
  const std::string records = MakeRecords(30, 1);
  struct Case {
    const char* what;
    std::function<void(testing::MemoryFileSystem&)> change;
    ProblemKind verdict;
    bool reads_player_file;
  };
  const Case cases[] = {
      {"unchanged", nullptr, ProblemKind::kNone, false},
      {"touched", [](auto& f) { f.Touch("T.TXT"); }, ProblemKind::kNone, true},
      {"copied without its times",
       [&](auto& f) { f.SetFile("T.TXT", f.Contents("T.TXT")); }, ProblemKind::kNone, true},
      {"an end-of-file byte appended",
       [](auto& f) { f.SetFile("T.TXT", f.Contents("T.TXT") + "\x1a"); }, ProblemKind::kNone, true},
      {"one rating edited in place",
       [](auto& f) {
         std::string edited = f.Contents("T.TXT");
         edited[kPlayerRecordSize * 7 + kRatingField.offset] = '9';
         f.SetFile("T.TXT", edited);
       },
       ProblemKind::kEdited, true},
      {"another list of the same size",
       [](auto& f) { f.SetFile("T.TXT", MakeRecords(30, 5)); }, ProblemKind::kEdited, true},
      {"a record more", [&](auto& f) { f.SetFile("T.TXT", f.Contents("T.TXT") + records.substr(0, 66)); },
       ProblemKind::kCountMismatch, false},
      {"two end-of-file bytes",
       [](auto& f) { f.SetFile("T.TXT", f.Contents("T.TXT") + "\x1a\x1a"); }, ProblemKind::kDamaged,
       false},
      {"the node file missing", [](auto& f) { f.Remove("T.KEY"); }, ProblemKind::kMissing, false},
      {"the ID index of another set",
       [](auto& f) { f.SetFile("T.IDX", f.Contents("T.IDX") + std::string(12, '\0')); },
       ProblemKind::kMixedSet, false},
      {"the node file of another set",
       [](auto& f) { f.SetFile("T.KEY", f.Contents("T.KEY") + std::string(1024, '\0')); },
       ProblemKind::kMixedSet, false},
      {"no player file", [](auto& f) { f.Remove("T.TXT"); }, ProblemKind::kMissing, false},
      {"an empty folder",
       [](auto& f) {
         for (const auto& [name, bytes] : f.AllFiles()) f.Remove(name);
       },
       ProblemKind::kEmpty, false},
      // A commit not completed (a folder the reader cannot write): the old
      // set is answered from while it is whole, and not once a file moved.
      {"a marker, the old set whole", [](auto& f) { f.SetFile("T.NEW.OK", "x"); },
       ProblemKind::kNone, false},
      {"a marker, the node file replaced",
       [](auto& f) {
         f.SetFile("T.NEW.OK", "x");
         f.SetFile("T.KEY", f.Contents("T.KEY") + std::string(1024, '\0'));
       },
       ProblemKind::kInterruptedCommit, false},
      // An archive of an older version has no manifest: its ID index tells.
      {"no manifest", [](auto& f) { f.Remove("T.SET"); }, ProblemKind::kNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MemoryFileSystem files;
    WriteSet(files, records);
    if (c.change) c.change(files);
    files.ResetReadCounts();
    SetCheck check = CheckSet(files, "T");
    EXPECT_EQ(check.problem.kind(), c.verdict) << check.problem.file();
    // Size and time unchanged: not a byte of the records is read.
    EXPECT_EQ(files.ReadCount("T.TXT") > 0, c.reads_player_file);
  }
}

}  // namespace
}  // namespace tabula::archive
