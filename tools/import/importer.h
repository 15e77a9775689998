// tabula-import's work: an official rating list (zip or text) made into a
// player file FOLDER/TABULA.TXT, name-sorted, with its key file pair and ID
// index.
//
// The list is parsed, the players chosen and sorted by name once, and their
// records handed in memory to the archive writer (archive/archive_writer.h),
// which writes the new set and commits it as one step. A failure or a stop
// before the commit leaves the old archive as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "archive/folder_hold.h"
#include "archive/history.h"
#include "import/list_reader.h"
#include "import/monthly_change.h"
#include "import/name_text.h"
#include "platform/file.h"
#include "platform/month.h"
#include "platform/progress.h"

namespace tabula::import {

struct ImportOptions {
  // The folder is held exclusively for the whole import
  // (archive/folder_hold.h); while another writer holds it, this is called
  // (null: the import fails at once, saying so). A caller that holds the
  // folder already sets `hold_folder` false.
  archive::KeepWaiting keep_waiting;
  bool hold_folder = true;
  // The rating of the combined list that the archive shows.
  RatingKind rating = kStandard;
  // Leave out the players without that rating.
  bool rated_only = false;
  // The most players the archive can index; 0 takes the archive's own
  // limit (archive::MaxPlayers). Lets the tests see the leave-out rule on
  // small lists.
  std::uint32_t capacity = 0;
  // Polled between pieces of work; true stops the import, which then
  // removes its new files and answers kCancelled.
  std::function<bool()> cancelled;
  // Called right before the renames and right after them.
  std::function<void()> begin_commit;
  std::function<void()> end_commit;
  // Check the new key pair before it goes into place.
  bool verify = true;
  // Take a list that looks cut short (its last line without a line end, or
  // shorter than the others of a padded list) or that has fewer than half
  // the players of the archive it replaces; both are refused otherwise.
  bool force = false;
  // The most players a list may have before it is refused as no rating
  // list; 0 takes kMostListedPlayers. Lets the tests see the bound.
  std::uint64_t most_listed = 0;

  // The rating history (archive/history.h). Every list imported adds its
  // month to it. A combined list does not say its month: it is `month`
  // (--month, or the day of the download), or else the month of the list
  // file's modification date. A single or older list's month is the one
  // its rating column is named after, and a different `month` refuses it.
  std::optional<platform::MonthNumber> month;
  // `month` is the download's date, not a month asked for: a single list
  // keeps its own.
  bool month_is_date = false;
  // The rating a single list holds, when known from elsewhere (the address
  // it was fetched from); otherwise its file name tells ("standard_...",
  // "rapid_...", "blitz_..."), or, failing that, --rating when given, or
  // else it is taken for the standard one. An older list is standard.
  std::optional<RatingKind> single_rating;
  bool rating_given = false;
  // Add the list to the history only; the archive stays as it is. A list
  // of a month older than the newest the history holds is added this way
  // in any case.
  bool history_only = false;
};

// Why the folder could not be held, in the importer's words (without the
// program's name).
std::string HoldProblemWords(const archive::Problem& problem, const std::string& folder);

// No rating list is longer than this: the current one has about 2 million
// players, and the archive indexes at most archive::MaxPlayers() of them.
// Bounds the importer's memory whatever the input: 66 bytes of record and 9
// of ID and ratings for each player read.
inline constexpr std::uint64_t kMostListedPlayers = 3000000;
// Nor has this many bytes of text (the current one has 317 MB).
inline constexpr std::uint64_t kMostListBytes = std::uint64_t{1} << 30;

// The rating an import keeps, as the messages name it: "standard rating",
// "rapid rating" or "blitz rating" of a combined list; a single-rating or
// older list has one rating only, whatever was chosen, so just "rating".
std::string RatingWords(Layout layout, RatingKind kind);

// Which players a list too long for the archive leaves out, from the least
// useful: first those without any rating, then those without the chosen
// one; refused when even the players with the chosen rating are too many.
// --rated-only leaves out those without the chosen rating in any case.
struct LeaveOut {
  bool unrated = false;         // players with no rating at all
  bool without_chosen = false;  // players without the chosen rating
  bool refused = false;
};
LeaveOut ChooseLeaveOut(std::uint64_t listed, std::uint64_t with_any_rating,
                        std::uint64_t with_chosen_rating, std::uint64_t capacity, bool rated_only);


struct ImportResult {
  enum class Outcome { kDone, kFailed, kCancelled };
  Outcome outcome = Outcome::kFailed;
  // kFailed: one line for standard error, without its line end.
  std::string message;

  std::string source_kind;  // "zip" or "text"
  Layout layout = Layout::kCombined;
  Encoding encoding = Encoding::kAscii;
  RatingKind rating = kStandard;
  std::uint64_t listed = 0;   // players in the list
  std::uint64_t written = 0;  // players in the new TABULA.TXT
  std::uint64_t long_ids = 0;  // written with a blank code: the ID has more than 8 digits
  std::uint64_t capacity = 0;  // the archive's limit that applied
  LeaveOut leave_out;
  std::uint64_t left_unrated = 0;
  std::uint64_t left_without_chosen = 0;
  // When FOLDER held an archive before: it against the new one.
  std::optional<MonthlyChange> change;
  int name_key_length = 0;
  archive::SetManifest manifest;  // of the set written

  // What the history was given: the list's month and where it came from,
  // its rating kinds (bits by RatingKind), and what adding it did.
  enum class MonthFrom { kList, kGiven, kFileDate, kDownloadDate };
  platform::MonthNumber month = 0;
  MonthFrom month_from = MonthFrom::kList;
  std::uint8_t history_kinds = 0;
  archive::HistoryAddition history;
  // The archive was left as it was: --history, or a month older than
  // `newest_month`, the newest the history held.
  bool history_only = false;
  std::optional<platform::MonthNumber> newest_month;
};

// Imports the list at `list_path` into `folder`, which must exist. Steps go
// to `progress` (may be null).
ImportResult ImportList(platform::FileSystem& files, const std::string& list_path,
                        const std::string& folder, platform::Progress* progress,
                        const ImportOptions& options = {});

// The files an import writes before renaming them into place, for a
// signal handler that must remove them.
std::vector<std::string> TemporaryFileNames(const std::string& folder);

}  // namespace tabula::import
