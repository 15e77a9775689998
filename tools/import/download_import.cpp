#include "import/download_import.h"

#include <memory>

#include "import/list_source.h"

namespace tabula::import {
namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.empty() || folder == "." ? name
                                         : folder + (folder.back() == '/' ? "" : "/") + name;
}

DownloadImportResult Failed(std::string message) {
  DownloadImportResult result;
  result.message = "tabula-import: " + std::move(message) + "; nothing replaced";
  return result;
}

bool Exists(platform::FileSystem& files, const std::string& path) {
  std::unique_ptr<platform::RandomAccessFile> file;
  return files.OpenForReading(path, &file) == 0;
}

}  // namespace

std::string DownloadFileName(const std::string& folder) {
  return InFolder(folder, "TABULA.NEW.ZIP");
}

DownloadImportResult DownloadAndImport(platform::FileSystem& files, DownloadRequest request,
                                       const std::string& folder, bool force,
                                       platform::Progress* progress, const ImportOptions& options) {
  const std::string remembered_path = InFolder(folder, kRememberedFileName);
  // Asked conditionally only about the list this archive was made from, and
  // only when the archive is there to keep.
  std::optional<Remembered> remembered = ReadRemembered(files, remembered_path);
  if (!force && remembered && remembered->url == request.url &&
      Exists(files, InFolder(folder, "TABULA.TXT"))) {
    request.if_none_match = remembered->etag;
    request.if_modified_since = remembered->last_modified;
  }
  request.body_path = DownloadFileName(folder);

  DownloadResult fetched = Download(files, request);
  DownloadImportResult result;
  switch (fetched.outcome) {
    case DownloadResult::Outcome::kNotModified:
      result.outcome = DownloadImportResult::Outcome::kAlreadyCurrent;
      return result;
    case DownloadResult::Outcome::kFailed:
      return Failed(request.url + ": " + fetched.message);
    case DownloadResult::Outcome::kFetched:
      break;
  }

  // What came must be a zip holding a list before the import may begin.
  std::unique_ptr<ListSource> source;
  std::string problem = OpenListSource(files, request.body_path, &source);
  if (problem.empty() && std::string_view(source->Kind()) != "zip") {
    problem = "the answer is not a zip file";
  }
  source.reset();
  if (!problem.empty()) {
    files.Remove(request.body_path);
    return Failed(request.url + ": " + problem);
  }
  result.import = ImportList(files, request.body_path, folder, progress, options);
  files.Remove(request.body_path);
  switch (result.import.outcome) {
    case ImportResult::Outcome::kDone:
      result.outcome = DownloadImportResult::Outcome::kImported;
      // A list imported but not remembered is only fetched again next time.
      WriteRemembered(files, remembered_path, {request.url, fetched.etag, fetched.last_modified});
      return result;
    case ImportResult::Outcome::kCancelled:
      result.outcome = DownloadImportResult::Outcome::kCancelled;
      return result;
    case ImportResult::Outcome::kFailed:
      result.message = result.import.message;
      return result;
  }
  return result;
}

}  // namespace tabula::import
