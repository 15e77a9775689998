/*
 * Fetches a rating list into a temporary file in the archive folder, checks that it is a zip
 * holding a list, imports it with ImportList and removes the file. DownloadAndImport does this for
 * one list, and DownloadPastLists does it for each month and rating of a range, into the history
 * alone. Both take an exclusive hold on the folder first and keep it until they return, so each
 * import runs with hold_folder turned off. DownloadAndImport sends TABULA.WEB's validators only
 * while the archive they belong to is still there, and writes the new ones back after a successful
 * import.
 */
#include "import/download_import.h"

#include <algorithm>
#include <memory>

#include "archive/archive_set.h"
#include "archive/folder_hold.h"
#include "archive/history.h"
#include "import/summary.h"
#include "import/list_source.h"
#include "platform/translation.h"

namespace tabula::import {
namespace {

// An empty folder or "." gives the bare name, and a trailing slash is not doubled: both "fide" and
// "fide/" with "TABULA.WEB" give "fide/TABULA.WEB".
std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.empty() || folder == "." ? name
                                         : folder + (folder.back() == '/' ? "" : "/") + name;
}

// The outcome stays the default kFailed; the message is one line ending in "; nothing replaced".
DownloadImportResult Failed(std::string message) {
  DownloadImportResult result;
  result.message = "tabula-import: " + platform::Format(platform::Tr("%s; nothing replaced"), {message});
  return result;
}

// The import's options as TABULA.WEB keeps them.
std::string OptionsText(const ImportOptions& options) {
  // Any rating but rapid or blitz is written as standard. This text is compared byte for byte with
  // the options in TABULA.WEB, so changing its wording makes the next request unconditional.
  const char* rating = options.rating == kRapid ? "rapid" : options.rating == kBlitz ? "blitz"
                                                                                   : "standard";
  return std::string("rating=") + rating + " rated-only=" + (options.rated_only ? "yes" : "no");
}

// The form is "records:digest", for example "300:12345" for a player file of 300 records with
// digest 12345; TABULA.WEB's archive field holds the same form.
std::string IdentityText(const archive::SetManifest& manifest) {
  const archive::SetFile& player_file = manifest.player_file();
  return std::to_string(player_file.records) + ":" + std::to_string(player_file.digest);
}

// The identity of the archive in FOLDER when it is there and trusted.
std::string TrustedArchive(platform::FileSystem& files, const std::string& folder) {
  // Gives "" when the manifest cannot be read or CheckSet finds a problem. Because a remembered
  // archive must be non-empty, "" never matches it.
  const std::string base = InFolder(folder, std::string(archive::kArchiveBase));
  std::optional<archive::SetManifest> manifest =
      archive::ReadManifest(files, archive::ManifestName(base));
  if (!manifest || !archive::CheckSet(files, base).problem.ok()) return "";
  return IdentityText(*manifest);
}

// What came must be a zip holding a list before an import may begin: ""
// when it is, else what it is not, the body then removed.
std::string FetchedListProblem(platform::FileSystem& files, const std::string& body_path) {
  // A source that opens but is not a zip, such as a plain text list, is refused here. The source
  // is released before the body is removed.
  std::unique_ptr<ListSource> source;
  std::string problem = OpenListSource(files, body_path, &source);
  if (problem.empty() && std::string_view(source->Kind()) != "zip") {
    problem = platform::Tr("the answer is not a zip file");
  }
  source.reset();
  if (!problem.empty()) files.Remove(body_path);
  return problem;
}

}  // namespace

// For the folder "fide" the tests expect "fide/TABULA.NEW.ZIP".
std::string DownloadFileName(const std::string& folder) {
  return archive::NewName(InFolder(folder, std::string(archive::kArchiveBase)), "ZIP");
}

// The download body is added so that a stopped run removes it along with the set's new files.
std::vector<std::string> ImportTemporaryFileNames(const std::string& folder) {
  std::vector<std::string> names = TemporaryFileNames(folder);
  names.push_back(DownloadFileName(folder));
  return names;
}

DownloadImportResult DownloadAndImport(platform::FileSystem& files, DownloadRequest request,
                                       const std::string& folder, bool force,
                                       platform::Progress* progress, const ImportOptions& options) {
  // The folder is this run's from the download to the commit.
  std::unique_ptr<platform::FolderLock> hold;
  // An empty folder is held as ".". A cancelled wait gives kCancelled with no message, and any
  // other problem gives kFailed with the hold's words.
  if (archive::Problem held = archive::HoldFolder(files, folder.empty() ? "." : folder,
                                                  platform::LockMode::kExclusive,
                                                  options.keep_waiting, &hold);
      !held.ok()) {
    DownloadImportResult result;
    if (held.kind() == archive::ProblemKind::kCancelled) {
      result.outcome = DownloadImportResult::Outcome::kCancelled;
    } else {
      result.message = "tabula-import: " + HoldProblemWords(held, folder.empty() ? "." : folder);
    }
    return result;
  }
  const std::string remembered_path = InFolder(folder, kRememberedFileName);
  // Asked conditionally only about the list this archive was made from, with
  // the options it was made with, and only while that archive is there,
  // whole and trusted.
  std::optional<Remembered> remembered = ReadRemembered(files, remembered_path);
  // All five conditions must hold, and force skips them all. Any other address, other options, a
  // missing or changed archive, or no remembered archive sends the request unconditionally.
  if (!force && remembered && remembered->url == request.url &&
      remembered->options == OptionsText(options) && !remembered->archive.empty() &&
      remembered->archive == TrustedArchive(files, folder)) {
    request.if_none_match = remembered->etag;
    request.if_modified_since = remembered->last_modified;
  }
  // Whatever body path the caller set is replaced.
  request.body_path = DownloadFileName(folder);

  DownloadResult fetched = Download(files, request);
  DownloadImportResult result;
  // kNotModified leaves both the archive and TABULA.WEB untouched.
  switch (fetched.outcome) {
    case DownloadResult::Outcome::kNotModified:
      result.outcome = DownloadImportResult::Outcome::kAlreadyCurrent;
      return result;
    case DownloadResult::Outcome::kFailed:
      return Failed(request.url + ": " + fetched.message);
    case DownloadResult::Outcome::kFetched:
      break;
  }

  // A body that is not a zip list is removed before the failure is reported.
  if (std::string problem = FetchedListProblem(files, request.body_path); !problem.empty()) {
    return Failed(request.url + ": " + problem);
  }
  ImportOptions held_options = options;
  held_options.hold_folder = false;
  result.import = ImportList(files, request.body_path, folder, progress, held_options);
  // The body is removed whatever the import's outcome.
  files.Remove(request.body_path);
  switch (result.import.outcome) {
    case ImportResult::Outcome::kDone:
      // The validators stored are those fetched reports, which the tests show are the list's own
      // and not a redirect's. The identity comes from the new manifest, which is what
      // TrustedArchive compares on the next run.
      result.outcome = DownloadImportResult::Outcome::kImported;
      // A list imported but not remembered is only fetched again next time.
      WriteRemembered(files, remembered_path,
                      {request.url, fetched.etag, fetched.last_modified, OptionsText(options),
                       IdentityText(result.import.manifest)});
      return result;
    case ImportResult::Outcome::kCancelled:
      result.outcome = DownloadImportResult::Outcome::kCancelled;
      return result;
    // Nothing is remembered, so TABULA.WEB keeps describing the archive that is still there.
    case ImportResult::Outcome::kFailed:
      result.message = result.import.message;
      return result;
  }
  return result;
}

// kKinds is indexed by kind, so standard, rapid and blitz are taken as 0, 1 and 2. For example,
// base "/past/" with rapid and July 2025 gives "/past/rapid_jul25frl.zip", taking "25" from the
// "2025-07" of MonthText.
std::string PastListUrl(const std::string& base, RatingKind kind, platform::MonthNumber month) {
  static constexpr const char* kKinds[] = {"standard", "rapid", "blitz"};
  const std::string text = platform::MonthText(month);  // "2025-08"
  return base + (base.empty() || base.back() == '/' ? "" : "/") + kKinds[kind] + "_" +
         std::string(platform::kMonthAbbreviations[month % 12]) + text.substr(2, 2) + "frl.zip";
}

PastListsResult DownloadPastLists(platform::FileSystem& files, DownloadRequest request,
                                  const std::string& base_url, platform::MonthNumber from,
                                  platform::MonthNumber to, const std::string& folder,
                                  platform::Progress* progress, const ImportOptions& options,
                                  const std::function<void(const std::string&)>& say) {
  using platform::Format;
  using platform::Tr;
  PastListsResult result;
  const std::string shown_folder = folder.empty() ? "." : folder;
  std::unique_ptr<platform::FolderLock> hold;
  if (archive::Problem held = archive::HoldFolder(files, shown_folder, platform::LockMode::kExclusive,
                                                  options.keep_waiting, &hold);
      !held.ok()) {
    if (held.kind() == archive::ProblemKind::kCancelled) {
      result.outcome = PastListsResult::Outcome::kCancelled;
    } else {
      result.message = "tabula-import: " + HoldProblemWords(held, shown_folder);
    }
    return result;
  }
  const std::string base = InFolder(folder, std::string(archive::kArchiveBase));
  // The same temporary file serves every list; each one is removed after its import.
  request.body_path = DownloadFileName(folder);
  // The order is month first, then standard, rapid and blitz, with cancellation checked before
  // each list.
  for (platform::MonthNumber month = from; month <= to; ++month) {
    for (RatingKind kind : {kStandard, kRapid, kBlitz}) {
      if (options.cancelled && options.cancelled()) {
        result.outcome = PastListsResult::Outcome::kCancelled;
        return result;
      }
      request.url = PastListUrl(base_url, kind, month);
      std::unique_ptr<archive::History> history;
      // The history is opened anew for each list because every import may add to it. When it
      // cannot be opened, as before the first past list, the list is fetched. It is released
      // before the download and import.
      if (archive::History::Open(files, base, &history).ok()) {
        const auto& months = history->months();
        const auto it = std::find_if(months.begin(), months.end(),
                                     [month](const archive::HistoryMonth& m) { return m.month == month; });
        if (it != months.end() && it->Holds(kind)) {
          ++result.held;
          say(Format(Tr("%s: already in the history"), {request.url}));
          continue;
        }
      }
      history.reset();
      DownloadResult fetched = Download(files, request);
      // Only a 404 is counted as missing and skipped. Any other outcome that is not kFetched ends
      // the whole run with kFailed, and the months already added stay.
      if (fetched.outcome != DownloadResult::Outcome::kFetched) {
        if (fetched.http_status == 404) {
          ++result.missing;
          say(Format(Tr("%s: not on the server (HTTP 404); skipped"), {request.url}));
          continue;
        }
        result.message = "tabula-import: " + request.url + ": " + fetched.message;
        return result;
      }
      if (std::string problem = FetchedListProblem(files, request.body_path); !problem.empty()) {
        result.message = "tabula-import: " + request.url + ": " + problem;
        return result;
      }
      // Each list is imported into the history alone, for the month and the single rating its
      // address names.
      ImportOptions past = options;
      past.hold_folder = false;
      past.history_only = true;
      past.month = month;
      past.single_rating = kind;
      ImportResult imported = ImportList(files, request.body_path, folder, progress, past);
      files.Remove(request.body_path);
      if (imported.outcome == ImportResult::Outcome::kCancelled) {
        result.outcome = PastListsResult::Outcome::kCancelled;
        return result;
      }
      if (imported.outcome != ImportResult::Outcome::kDone) {
        result.message = imported.message + " (" + request.url + ")";
        return result;
      }
      // A list that imported but changed nothing counts in neither added nor held.
      result.added += imported.history.changed ? 1 : 0;
      say(request.url + ": " + HistoryLine(imported, folder));
    }
  }
  // The result is kDone even when every list was missing or already held.
  result.outcome = PastListsResult::Outcome::kDone;
  return result;
}

}  // namespace tabula::import
