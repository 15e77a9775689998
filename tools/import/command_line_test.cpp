// tabula-import's command line outside --download (the download's own
// options are in download_test.cpp): the list and the folder, the rating,
// the flags, --help and --version, and what is refused.
#include "import/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tabula::import {
namespace {

// Prepends a program name, since ParseImportCommand skips argv[0], so each case lists only the
// arguments under test.
std::optional<ImportCommand> Parse(const std::vector<const char*>& args) {
  std::vector<const char*> argv = {"tabula-import"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ParseImportCommand(static_cast<int>(argv.size()), argv.data());
}

// Wraps each argument in brackets for the trace, so an empty argument shows as "[]" and {"a b"}
// reads differently from {"a", "b"}.
std::string Shown(const std::vector<const char*>& args) {
  std::string shown;
  for (const char* arg : args) shown += std::string("[") + arg + "]";
  return shown;
}

// Each case gives the arguments and the command expected, or nothing when the line must be
// refused. Only the plain import form's fields are compared.
TEST(ImportCommandLine, ListFolderRatingAndFlags) {
  using Kind = ImportCommand::Kind;
  // The fields of ImportCommand that a plain import sets.
  struct Expected {
    Kind kind;
    std::string list, folder;
    RatingKind rating;
    bool rated_only, force, no_wait;
  };
  const Kind I = Kind::kImport;
  const struct {
    std::vector<const char*> args;
    std::optional<Expected> expected;  // nothing: refused
  } cases[] = {
      {{"list.zip"}, Expected{I, "list.zip", ".", kStandard, false, false, false}},
      {{"list.zip", "fide"}, Expected{I, "list.zip", "fide", kStandard, false, false, false}},
      {{"--rating", "rapid", "list.txt"}, Expected{I, "list.txt", ".", kRapid, false, false, false}},
      {{"list.txt", "--rating=blitz", "fide"},
       Expected{I, "list.txt", "fide", kBlitz, false, false, false}},
      {{"--rating=standard", "list.txt"}, Expected{I, "list.txt", ".", kStandard, false, false, false}},
      {{"--rated-only", "--no-wait", "list.txt", "--force"},
       Expected{I, "list.txt", ".", kStandard, true, true, true}},
      {{"-", "fide"}, Expected{I, "-", "fide", kStandard, false, false, false}},
      {{"--help"}, Expected{Kind::kHelp, "", ".", kStandard, false, false, false}},
      {{"--version"}, Expected{Kind::kVersion, "", ".", kStandard, false, false, false}},
      {{}, std::nullopt},
      {{""}, std::nullopt},
      {{"list.txt", "fide", "more"}, std::nullopt},
      {{"--rating", "fast", "list.txt"}, std::nullopt},
      {{"list.txt", "--rating"}, std::nullopt},
      {{"--rated-only=yes", "list.txt"}, std::nullopt},
      {{"--force", "--force", "list.txt"}, std::nullopt},
      {{"--colour", "list.txt"}, std::nullopt},
      {{"-x", "list.txt"}, std::nullopt},
      {{"--help", "list.txt"}, std::nullopt},
      {{"--help", "--version"}, std::nullopt},
      {{"--url", "http://x/l.zip", "list.txt"}, std::nullopt},  // a URL without --download
  };
  // SCOPED_TRACE names the failing case in any assertion inside the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    std::optional<ImportCommand> command = Parse(c.args);
    // Refused and accepted must agree before any field is compared. The ASSERT stops the case, so
    // an empty expectation is never dereferenced.
    ASSERT_EQ(command.has_value(), c.expected.has_value());
    if (!command) continue;
    EXPECT_EQ(command->kind, c.expected->kind);
    // Help and version carry only their kind; their other fields are not checked.
    if (command->kind != Kind::kImport) continue;
    EXPECT_EQ(command->list, c.expected->list);
    EXPECT_EQ(command->folder, c.expected->folder);
    EXPECT_EQ(command->rating, c.expected->rating);
    EXPECT_EQ(command->rated_only, c.expected->rated_only);
    EXPECT_EQ(command->force, c.expected->force);
    EXPECT_EQ(command->no_wait, c.expected->no_wait);
    // None of these cases downloads, so download must stay false and no URL may be set.
    EXPECT_FALSE(command->download);
    EXPECT_EQ(command->url, "");
  }
}

// The history's options: --month, --history FOLDER LIST..., and the past
// months fetched with --download --month [--to] [--base-url].
TEST(ImportCommandLine, HistoryOptions) {
  using platform::MakeMonth;
  // The fields the history options touch. list and lists tell the plain import apart from the
  // --history form.
  struct Expected {
    bool history, download;
    std::optional<platform::MonthNumber> month, to;
    std::string folder, base_url;
    std::vector<std::string> lists;
    std::string list;
  };
  // The base URL expected when --download --month is given without --base-url.
  const std::string official = "https://ratings.fide.com/download/";
  const struct {
    std::vector<const char*> args;
    std::optional<Expected> expected;
  } cases[] = {
      {{"--month", "2026-11", "list.zip", "fide"},
       Expected{false, false, MakeMonth(2026, 11), std::nullopt, "fide", "", {}, "list.zip"}},
      {{"--history", "fide", "a.zip", "b.txt"},
       Expected{true, false, std::nullopt, std::nullopt, "fide", "", {"a.zip", "b.txt"}, ""}},
      {{"--download", "--month", "2016-01", "--to", "2025-12", "fide"},
       Expected{false, true, MakeMonth(2016, 1), MakeMonth(2025, 12), "fide", official, {}, ""}},
      {{"--download", "--month=2025-08", "--base-url", "http://mirror/fide/"},
       Expected{false, true, MakeMonth(2025, 8), MakeMonth(2025, 8), ".", "http://mirror/fide/", {}, ""}},
      {{"--history", "fide"}, std::nullopt},                       // no list
      {{"--history", "--download", "fide", "a.zip"}, std::nullopt},
      {{"--history", "--month", "2025-01", "fide", "a.zip"},
       Expected{true, false, MakeMonth(2025, 1), std::nullopt, "fide", "", {"a.zip"}, ""}},
      {{"--download", "--month", "2025-13"}, std::nullopt},
      {{"--download", "--month", "2025-08", "--to", "2025-07"}, std::nullopt},  // backwards
      {{"--download", "--month", "2025-08", "--url", "http://x/l.zip"}, std::nullopt},
      {{"--to", "2025-08", "list.zip"}, std::nullopt},
      {{"--base-url", "http://x/", "list.zip"}, std::nullopt},
      {{"--download", "--base-url", "http://x/"}, std::nullopt},  // a base without a month
  };
  // Same pattern as the first test: accepted or refused first, then each field, including a --to
  // filled in from --month.
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    std::optional<ImportCommand> command = Parse(c.args);
    ASSERT_EQ(command.has_value(), c.expected.has_value());
    if (!command) continue;
    EXPECT_EQ(command->history, c.expected->history);
    EXPECT_EQ(command->download, c.expected->download);
    // Months compare as optionals, so a --to that was not given must be nullopt rather than any
    // value.
    EXPECT_EQ(command->month, c.expected->month);
    EXPECT_EQ(command->to, c.expected->to);
    EXPECT_EQ(command->folder, c.expected->folder);
    EXPECT_EQ(command->base_url, c.expected->base_url);
    EXPECT_EQ(command->lists, c.expected->lists);
    EXPECT_EQ(command->list, c.expected->list);
  }
}

}  // namespace
}  // namespace tabula::import
