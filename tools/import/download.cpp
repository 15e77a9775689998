/*
 * Fetches one rating list over HTTP or HTTPS with libcurl into a file, and keeps the small text
 * file that remembers what was last fetched. Download creates the body file and sends
 * If-None-Match and If-Modified-Since when the request carries usable validators. libcurl then
 * streams the answer through OnBody into the file, while OnHeader collects the ETag and
 * Last-Modified and OnProgress reports progress; the three callbacks share one Transfer.
 * Afterwards the file is synced and closed, the outcome is chosen, and the file is removed unless
 * the list was fetched. ReadRemembered and WriteRemembered handle the remembered values as "name
 * value" lines.
 */
#include "import/download.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/translation.h"

namespace tabula::import {

using platform::Format;
using platform::Tr;
namespace {

// State shared by Download and the libcurl callbacks through their user pointer. It lives on
// Download's stack for the length of curl_easy_perform.
struct Transfer {
  platform::WritableFile* body = nullptr;
  // Holds the first error Append returned; once it is set, nothing more is written.
  int write_error = 0;
  bool too_long = false;
  std::uint64_t bytes = 0;
  std::string etag;
  std::string last_modified;
  const DownloadRequest* request = nullptr;
};

// Strips leading blanks and tabs and the trailing line end and blanks from a header value. For
// example, a leading blank, then "v1" in quotes, then CR LF gives "v1" in quotes.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// Matches a header line's name against name without regard to case. name must be given in lower
// case, and a colon must follow it at once: "ETag: x" matches "etag", but "ETagX: x" does not. The
// size check keeps line[name.size()] in range.
bool HeaderIs(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  return true;
}

// Returning a count other than n makes libcurl stop the transfer with an error. Download then
// tells the cause apart through the Transfer flags.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // The cap is checked before writing, so the file never holds more than most_bytes.
  if (transfer->bytes + n > transfer->request->most_bytes) {
    transfer->too_long = true;
    return 0;  // ends the transfer
  }
  if (transfer->write_error == 0) {
    transfer->write_error = transfer->body->Append(std::string_view(data, n));
  }
  if (transfer->write_error != 0) return 0;  // ends the transfer
  // bytes counts only what reached the file.
  transfer->bytes += n;
  return n;
}

// Headers of every response come through here, redirects included: a new
// status line forgets what the previous response said.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // A new status line starts a new response, for example after a redirect, so the validators of
  // the earlier response are dropped.
  if (line.starts_with("HTTP/")) {
    transfer->etag.clear();
    transfer->last_modified.clear();
  } else if (HeaderIs(line, "etag")) {
    // substr(5) skips "etag:" and substr(14) skips "last-modified:". Only their lengths are used,
    // so the case of the header name in the line does not matter.
    transfer->etag = Trimmed(line.substr(5));
  } else if (HeaderIs(line, "last-modified")) {
    transfer->last_modified = Trimmed(line.substr(14));
  }
  // Returning the whole size lets the transfer go on.
  return size * count;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  // libcurl also calls this before any data arrives; those calls with now 0 are not passed on.
  // total stays 0 while the size is unknown.
  if (transfer->request->progress && now > 0) {
    transfer->request->progress(static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(total));
  }
  return 0;
}

// Builds a fresh result, so a failure carries no ETag, Last-Modified or byte count, only the
// message and the status.
DownloadResult Failed(std::string message, long status = 0) {
  DownloadResult result;
  result.outcome = DownloadResult::Outcome::kFailed;
  result.message = std::move(message);
  result.http_status = status;
  return result;
}

}  // namespace

DownloadResult Download(platform::FileSystem& files, const DownloadRequest& request) {
  // The static runs curl_global_init once, on the first call, and keeps its result; if that result
  // was an error, every later call fails too.
  static const CURLcode kGlobal = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (kGlobal != CURLE_OK) return Failed(Tr("the HTTP library cannot start"));
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Failed(Tr("the HTTP library cannot start"));

  std::unique_ptr<platform::WritableFile> body;
  // The body file is created before anything is sent, so a file that cannot be created fails the
  // call before any network traffic.
  if (int e = files.Create(request.body_path, &body)) {
    return Failed(Format(Tr("%s: cannot be created (%s)"), {request.body_path, platform::ErrorText(e)}));
  }
  Transfer transfer;
  transfer.body = body.get();
  transfer.request = &request;

  // Validators that could not have come from a server are not sent back.
  std::vector<std::string> header_lines;
  if (!request.if_none_match.empty() && IsSafeHeaderValue(request.if_none_match)) {
    header_lines.push_back("If-None-Match: " + request.if_none_match);
  }
  if (!request.if_modified_since.empty() && IsSafeHeaderValue(request.if_modified_since)) {
    header_lines.push_back("If-Modified-Since: " + request.if_modified_since);
  }
  // Only a request that sent a validator may take a 304 as "unchanged".
  const bool conditional = !header_lines.empty();
  curl_slist* headers = nullptr;
  // The list is freed through header_list when Download returns, after the transfer has used it;
  // curl_slist_append keeps its own copies of the strings.
  for (const std::string& line : header_lines) headers = curl_slist_append(headers, line.c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, curl_slist_free_all);

  // libcurl writes its own message here on failure. The buffer is a local of Download, so it
  // outlives curl_easy_perform.
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Only HTTP and HTTPS are allowed, both for the first address and for every redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.max_redirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_seconds);
  // Less than one byte a second for stall_seconds: the server has stopped.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.stall_seconds);
  // Keeps libcurl from using signals for its timeouts.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "tabula-import");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // libcurl leaves the progress callback off by default; 0 here turns it on.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(c);
  // Called whatever the outcome, before the result is worked out.
  if (request.finished) request.finished();
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Sync first, then Close. A close error is reported only when the sync went well, so the first
  // error wins.
  int file_error = body->Sync();
  const int close_error = body->Close();
  if (file_error == 0) file_error = close_error;

  DownloadResult result;
  result.http_status = status;
  result.etag = transfer.etag;
  result.last_modified = transfer.last_modified;
  result.bytes = transfer.bytes;
  // The order of the checks matters. A stop by OnBody also makes libcurl fail with a write error,
  // so too_long and write_error come before the libcurl code, and a file error counts only when
  // libcurl itself succeeded.
  if (transfer.too_long) {
    result = Failed(Format(Tr("the answer passed %s bytes, far more than any rating list: stopped"),
                           {std::to_string(request.most_bytes)}),
                    status);
  } else if (transfer.write_error != 0 || (code == CURLE_OK && file_error != 0)) {
    result = Failed(Format(Tr("%s: cannot be written (%s)"),
                           {request.body_path,
                            platform::ErrorText(transfer.write_error != 0 ? transfer.write_error
                                                                          : file_error)}),
                    status);
  } else if (code != CURLE_OK) {
    std::string what = error[0] != '\0' ? error : curl_easy_strerror(code);
    // A stall past stall_seconds and a cut-off answer get their own wording. Other failures keep
    // libcurl's message, with the HTTP status added when one arrived.
    if (code == CURLE_OPERATION_TIMEDOUT) what = Format(Tr("no data for %s s (%s)"), {std::to_string(request.stall_seconds), what});
    if (code == CURLE_PARTIAL_FILE) what = Format(Tr("the answer was cut off after %s bytes"), {std::to_string(transfer.bytes)});
    result = Failed(what + (status != 0 ? " (HTTP " + std::to_string(status) + ")" : ""), status);
  } else if (status == 304 && conditional) {
    result.outcome = DownloadResult::Outcome::kNotModified;
  } else if (status == 304) {
    result = Failed(Tr("HTTP 304 Not Modified to a request that asked for the whole list"), status);
  } else if (status != 200) {
    // Any other status fails with its number; a 404, for example, gives "HTTP 404".
    result = Failed("HTTP " + std::to_string(status), status);
  } else {
    result.outcome = DownloadResult::Outcome::kFetched;
  }
  // Only a fetched list keeps its body file; a 304 or a failure leaves no file behind.
  if (result.outcome != DownloadResult::Outcome::kFetched) files.Remove(request.body_path);
  return result;
}

std::optional<Remembered> ReadRemembered(platform::FileSystem& files, const std::string& path) {
  std::unique_ptr<platform::RandomAccessFile> file;
  if (files.OpenForReading(path, &file) != 0) return std::nullopt;
  std::uint64_t size = 0;
  // A file over 4096 bytes, or one that cannot be read whole, gives nothing, as a missing file
  // does.
  if (file->Size(&size) != 0 || size > 4096) return std::nullopt;
  std::string text(size, '\0');
  platform::ReadResult read =
      file->ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  if (read.error != 0 || read.bytes != size) return std::nullopt;
  Remembered what;
  std::size_t start = 0;
  // Each line is "name value". Unknown names are skipped, a name seen twice keeps its last value,
  // names not seen stay empty, and a last line without a line end is still read.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    for (auto [name, field] : {std::pair<std::string_view, std::string*>{"url ", &what.url},
                               {"etag ", &what.etag},
                               {"last-modified ", &what.last_modified},
                               {"options ", &what.options},
                               {"archive ", &what.archive}}) {
      if (line.starts_with(name)) *field = std::string(line.substr(name.size()));
    }
    start = end + 1;
  }
  return what;
}

bool IsSafeHeaderValue(std::string_view value) {
  // Allows printable ASCII and tab only, at most 256 characters, so no CR or LF can end the header
  // line early.
  if (value.size() > 256) return false;
  for (char c : value) {
    if (c != '\t' && (c < ' ' || c > '~')) return false;
  }
  return true;
}

int WriteRemembered(platform::FileSystem& files, const std::string& path, const Remembered& what) {
  // A value containing a line break is written as empty, so the file stays one line per name and
  // ReadRemembered reads each value back under its own name.
  auto one_line = [](const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos ? text : std::string();
  };
  const std::string text = "url " + one_line(what.url) + "\netag " + one_line(what.etag) +
                           "\nlast-modified " + one_line(what.last_modified) + "\noptions " +
                           one_line(what.options) + "\narchive " + one_line(what.archive) + "\n";
  // The text goes to path.NEW and reaches path only by the rename, after a sync and a close
  // without error. On any error the temporary is removed and the first error is returned.
  const std::string temporary = path + ".NEW";
  std::unique_ptr<platform::WritableFile> file;
  if (int e = files.Create(temporary, &file)) return e;
  int error = file->Append(text);
  if (error == 0) error = file->Sync();
  const int close_error = file->Close();
  if (error == 0) error = close_error;
  if (error == 0) error = files.Rename(temporary, path);
  if (error != 0) files.Remove(temporary);
  return error;
}

std::string ProgressText(std::uint64_t got, std::uint64_t total) {
  // A total of 0 means the size is unknown, so only the bytes received so far are shown.
  if (total == 0) {
    return "tabula-import: " + Format(Tr("downloading: %s bytes"), {std::to_string(got)});
  }
  // The percentage is rounded down: 1500 of 4000 bytes gives 37.
  return "tabula-import: " + Format(Tr("downloading: %s bytes of %s (%s%%)"),
                                    {std::to_string(got), std::to_string(total),
                                     std::to_string(got * 100 / total)});
}

}  // namespace tabula::import
