// The commit of new archive files and its completion by the next opening.
#include "archive/commit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testing/memory_file_system.h"

namespace tabula::archive {
namespace {

using Files = std::map<std::string, std::string>;

// Each case fills an in-memory folder, runs the completion for base "T" and compares the whole
// file map. The result must be true exactly when T.NEW.OK was present.
TEST(CommitTest, AnInterruptedCommitIsCompletedAsItsMarkerSays) {
  struct Case {
    const char* what;
    Files before;
    Files after;
  };
  // The cases cover a stop between, before and after the renames, no marker at all, and a marker
  // with only unknown words. T.NEW.TXT in the second case stays because that marker does not name
  // TXT.
  const Case cases[] = {
      {"killed between the renames",
       {{"T.NEW.OK", "KEY MAP "}, {"T.KEY", "new key"}, {"T.MAP", "old map"},
        {"T.NEW.MAP", "new map"}},
       {{"T.KEY", "new key"}, {"T.MAP", "new map"}}},
      {"killed before the first rename, a stray player file beside it",
       {{"T.NEW.OK", "KEY MAP "}, {"T.KEY", "old key"}, {"T.MAP", "old map"},
        {"T.NEW.KEY", "new key"}, {"T.NEW.MAP", "new map"}, {"T.NEW.TXT", "stray"}},
       {{"T.KEY", "new key"}, {"T.MAP", "new map"}, {"T.NEW.TXT", "stray"}}},
      {"killed after the renames",
       {{"T.NEW.OK", "TXT KEY MAP "}, {"T.TXT", "new"}, {"T.KEY", "new"}, {"T.MAP", "new"}},
       {{"T.TXT", "new"}, {"T.KEY", "new"}, {"T.MAP", "new"}}},
      {"no marker: new files are a writer's unfinished work, left alone",
       {{"T.KEY", "old key"}, {"T.MAP", "old map"}, {"T.NEW.MAP", "half written"}},
       {{"T.KEY", "old key"}, {"T.MAP", "old map"}, {"T.NEW.MAP", "half written"}}},
      {"a marker naming nothing known is dropped",
       {{"T.NEW.OK", "../X"}, {"T.KEY", "old"}, {"T.NEW.KEY", "new"}},
       {{"T.KEY", "old"}, {"T.NEW.KEY", "new"}}},
  };
  for (const Case& c : cases) {
    // Labels any failing expectation with the case's description.
    SCOPED_TRACE(c.what);
    testing::MemoryFileSystem files;
    for (const auto& [name, bytes] : c.before) files.SetFile(name, bytes);
    // Each case gets a fresh folder, so no state carries over between cases.
    EXPECT_EQ(CompleteInterruptedCommit(files, "T"), c.before.count("T.NEW.OK") == 1);
    EXPECT_EQ(files.AllFiles(), c.after);
  }
}

// The expectations show the second rename, of MAP, failing with EACCES. KEY has already been
// renamed, MAP is left as T.NEW.MAP, failed is 1 and no marker remains.
TEST(CommitTest, AFailedRenameWithdrawsTheMarker) {
  testing::MemoryFileSystem files;
  files.SetFile("T.NEW.KEY", "new key");
  files.SetFile("T.NEW.MAP", "new map");
  files.FailRename(EACCES, 1);
  static constexpr std::string_view kExtensions[] = {"KEY", "MAP"};
  int failed = -1;
  EXPECT_EQ(CommitNewFiles(files, "T", kExtensions, &failed), EACCES);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(files.AllFiles(), (Files{{"T.KEY", "new key"}, {"T.NEW.MAP", "new map"}}));
}

}  // namespace
}  // namespace tabula::archive
