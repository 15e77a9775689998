// tabula-import --download: the official list fetched into a temporary file
// in FOLDER, checked to be a zip holding a rating list, imported exactly as
// `tabula-import LIST FOLDER` imports it, and removed. The ETag and
// Last-Modified of the list imported are remembered in FOLDER/TABULA.WEB and
// sent back with the next request, so that a list already imported is not
// fetched again (the server answers 304) unless `force`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "import/download.h"
#include "import/importer.h"

namespace tabula::import {

struct DownloadImportResult {
  enum class Outcome { kImported, kAlreadyCurrent, kFailed, kCancelled };
  Outcome outcome = Outcome::kFailed;
  std::string message;  // kFailed: one line for standard error
  ImportResult import;  // kImported
};

// The temporary file the body goes to.
std::string DownloadFileName(const std::string& folder);

// Every file a stopped tabula-import may leave in FOLDER, for the signal
// handler to remove: the set's new files and the download's body.
std::vector<std::string> ImportTemporaryFileNames(const std::string& folder);

// `request` gives the URL, the timeouts and the progress; its body path and
// conditional headers are filled in here.
DownloadImportResult DownloadAndImport(platform::FileSystem& files, DownloadRequest request,
                                       const std::string& folder, bool force,
                                       platform::Progress* progress, const ImportOptions& options);

// The address of a past month's single list of `kind` under `base`:
// "BASE" + "standard_aug25frl.zip".
std::string PastListUrl(const std::string& base, RatingKind kind, platform::MonthNumber month);

struct PastListsResult {
  enum class Outcome { kDone, kFailed, kCancelled };
  Outcome outcome = Outcome::kFailed;
  std::string message;  // kFailed: one line for standard error
  int added = 0;        // lists that changed the history
  int held = 0;         // lists the history held already, not fetched
  int missing = 0;      // lists the server does not have (HTTP 404)
};

// tabula-import --download --month FROM --to TO: the standard, rapid and
// blitz lists of each month from FROM to TO fetched from `base_url` and
// added to FOLDER's history alone, one at a time, skipping those it holds;
// a list the server does not have is said and skipped. `say` gets a line
// for each list. `request` gives the timeouts and the progress.
PastListsResult DownloadPastLists(platform::FileSystem& files, DownloadRequest request,
                                  const std::string& base_url, platform::MonthNumber from,
                                  platform::MonthNumber to, const std::string& folder,
                                  platform::Progress* progress, const ImportOptions& options,
                                  const std::function<void(const std::string&)>& say);

}  // namespace tabula::import
