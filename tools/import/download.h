// Fetching the official list over HTTP with libcurl: TLS certificates
// checked, a few redirects followed, a connect and a stall timeout, the body
// written through the platform's file system, and conditional requests with
// the ETag and Last-Modified of the list last imported, remembered beside
// the archive in TABULA.WEB.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace tabula::import {

inline constexpr const char* kOfficialListUrl = "https://ratings.fide.com/download/players_list.zip";
inline constexpr const char* kRememberedFileName = "TABULA.WEB";
// Where the lists of past months are, one zip a rating and month:
// standard_aug25frl.zip, rapid_aug25frl.zip, blitz_aug25frl.zip.
inline constexpr const char* kPastListsUrl = "https://ratings.fide.com/download/";

struct DownloadRequest {
  std::string url;
  std::string body_path;          // where the body goes; replaced
  std::string if_none_match;      // an ETag, "" for none
  std::string if_modified_since;  // a Last-Modified date, "" for none
  long connect_timeout_seconds = 30;
  long stall_seconds = 60;  // ends the transfer when no byte came for this long
  long max_redirects = 5;
  // A body longer than this is no rating list: the transfer stops there
  // (the zip has about 50 MB, the text in it 320 MB).
  std::uint64_t most_bytes = std::uint64_t{512} << 20;
  // Bytes received and the total, 0 when not known; called as they arrive.
  std::function<void(std::uint64_t got, std::uint64_t total)> progress;
  // Called once when the transfer has ended, whatever its outcome.
  std::function<void()> finished;
};

struct DownloadResult {
  enum class Outcome { kFetched, kNotModified, kFailed };
  Outcome outcome = Outcome::kFailed;
  long http_status = 0;  // 0 when no answer came
  std::string message;   // kFailed: what happened, one line
  std::string etag;
  std::string last_modified;
  std::uint64_t bytes = 0;
};

// Fetches request.url into request.body_path. On kFailed and kNotModified
// the body file is removed.
DownloadResult Download(platform::FileSystem& files, const DownloadRequest& request);

// What TABULA.WEB remembers of the list the archive was imported from: the
// address, the server's validators, the options of that import and the
// identity of the archive it made, so that a conditional request is only
// sent for the archive that list made, with those options.
struct Remembered {
  std::string url;
  std::string etag;
  std::string last_modified;
  std::string options;  // such as "rating=standard rated-only=no"
  std::string archive;  // the player file's records and digest, as the set's manifest has them
};

// Whether `value` may go out as the value of a request header: printable
// ASCII and blanks only, nothing that ends a line, at most 256 characters.
bool IsSafeHeaderValue(std::string_view value);

// Reads FOLDER's TABULA.WEB; nothing when it is missing or unreadable.
std::optional<Remembered> ReadRemembered(platform::FileSystem& files, const std::string& path);
// Writes it anew (through a temporary file renamed into place). Gives 0 or
// an errno.
int WriteRemembered(platform::FileSystem& files, const std::string& path, const Remembered& what);

// The progress line on standard error: bytes, and the percentage when the
// size is known.
std::string ProgressText(std::uint64_t got, std::uint64_t total);

}  // namespace tabula::import
