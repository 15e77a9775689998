// tabula-import --download against a small HTTP server that the test starts
// on the loopback interface: a list fetched and imported, a list already
// imported (304), --force, and the ways a download fails, each leaving the
// archive as it was. No test reaches beyond this machine.
#include "import/download_import.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "genlist/official_list.h"
#include "archive/history.h"
#include "import/command_line.h"
#include "import/list_test_support.h"
#include "import/zip_test_support.h"
#include "testing/memory_file_system.h"

namespace tabula::import {
namespace {

using testing::MemoryFileSystem;
using Outcome = DownloadImportResult::Outcome;

// What the server does with one request.
struct Reply {
  enum class How { kWhole, kCutInHalf, kSilent };
  std::string head;  // status line and headers, without the empty line
  std::string body;
  How how = How::kWhole;
};

// An HTTP server on 127.0.0.1 and a port of the system's choice, answering
// each connection's one request with what `answer` says, on a thread of its
// own.
class LocalServer {
 public:
  explicit LocalServer(std::function<Reply(const std::string& request)> answer)
      : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LocalServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  bool Wait(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stop_) {
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  void Serve() {
    while (Wait(listener_)) {
      int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos && Wait(connection)) {
        ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      Reply reply = answer_(request);
      if (reply.how == Reply::How::kSilent) {
        // Accepted and then nothing, until the client gives up.
        pollfd p{connection, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 50) == 0) {
        }
      } else {
        std::string bytes = reply.head + "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                            "\r\nConnection: close\r\n\r\n";
        bytes += reply.how == Reply::How::kCutInHalf ? reply.body.substr(0, reply.body.size() / 2)
                                                     : reply.body;
        for (std::size_t done = 0; done < bytes.size();) {
          ssize_t n = ::write(connection, bytes.data() + done, bytes.size() - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
      }
      ::close(connection);
    }
  }

  std::function<Reply(const std::string&)> answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// The official list as a zip.
std::string ListZip(std::uint64_t seed) {
  return ZipOf({{"players_list_foa.txt", genlist::GenerateOfficialList(seed, 300)}});
}

bool Asks(const std::string& request, const std::string& header) {
  return request.find("\r\n" + header) != std::string::npos;
}

struct DownloadTest : ::testing::Test {
  const std::string zip_v1 = ListZip(1);
  const std::string zip_v2 = ListZip(2);
  std::string served = zip_v1;
  std::string etag = "\"v1\"";
  std::string modified = "Sat, 01 Nov 2026 10:00:00 GMT";  // of /dated
  MemoryFileSystem files;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::uint64_t most_bytes = DownloadRequest().most_bytes;

  // The official address's stand-in, and the ways a server goes wrong.
  LocalServer server{[this](const std::string& request) {
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    if (path == "/list.zip") {
      if (Asks(request, "If-None-Match: " + etag)) return Reply{"HTTP/1.1 304 Not Modified", ""};
      return Reply{"HTTP/1.1 200 OK\r\nETag: " + etag +
                       "\r\nLast-Modified: Sat, 01 Nov 2026 10:00:00 GMT",
                   served};
    }
    if (path == "/moved") return Reply{"HTTP/1.1 302 Found\r\nLocation: /list.zip", ""};
    if (path == "/moved-tagged") {
      return Reply{"HTTP/1.1 302 Found\r\nETag: \"redirect\"\r\nLast-Modified: Mon, 01 Jan 2024 "
                   "00:00:00 GMT\r\nLocation: /dated",
                   ""};
    }
    if (path == "/dated") {  // no ETag: the date alone says whether it changed
      if (Asks(request, "If-Modified-Since: " + modified)) {
        return Reply{"HTTP/1.1 304 Not Modified", ""};
      }
      return Reply{"HTTP/1.1 200 OK\r\nLast-Modified: " + modified, served};
    }
    if (path == "/always304") return Reply{"HTTP/1.1 304 Not Modified", ""};
    if (path == "/cut") return Reply{"HTTP/1.1 200 OK", served, Reply::How::kCutInHalf};
    if (path == "/text") return Reply{"HTTP/1.1 200 OK", "<html>Not here</html>"};
    if (path == "/silent") return Reply{"", "", Reply::How::kSilent};
    return Reply{"HTTP/1.1 404 Not Found", "no such file"};
  }};

  DownloadImportResult Fetch(const std::string& path, bool force = false,
                             const ImportOptions& options = {}) {
    DownloadRequest request;
    request.url = server.Url(path);
    request.stall_seconds = 1;
    request.connect_timeout_seconds = 5;
    request.most_bytes = most_bytes;
    request.progress = [this](std::uint64_t got, std::uint64_t total) {
      progress.emplace_back(got, total);
    };
    return DownloadAndImport(files, request, "fide", force, nullptr, options);
  }
};

TEST_F(DownloadTest, ImportsTheListAndThenAsksWhetherItChanged) {
  DownloadImportResult result = Fetch("/moved");  // a redirect to the list
  ASSERT_EQ(result.outcome, Outcome::kImported) << result.message;
  EXPECT_EQ(result.import.written, 300u);
  EXPECT_EQ(result.import.source_kind, "zip");
  for (const char* name : {"fide/TABULA.TXT", "fide/TABULA.KEY", "fide/TABULA.MAP", "fide/TABULA.IDX"}) {
    EXPECT_TRUE(files.Exists(name)) << name;
  }
  EXPECT_FALSE(files.Exists("fide/TABULA.NEW.ZIP"));
  EXPECT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t{zip_v1.size()}, std::uint64_t{zip_v1.size()}));
  const auto imported = files.AllFiles();

  // The same list again: asked with what was remembered, answered 304.
  result = Fetch("/moved");
  EXPECT_EQ(result.outcome, Outcome::kAlreadyCurrent);
  EXPECT_TRUE(Asks(server.requests().back(), "If-None-Match: \"v1\""));
  EXPECT_TRUE(Asks(server.requests().back(), "If-Modified-Since: Sat, 01 Nov 2026 10:00:00 GMT"));
  EXPECT_TRUE(files.AllFiles() == imported);

  // --force asks unconditionally and imports again.
  result = Fetch("/list.zip", /*force=*/true);
  EXPECT_EQ(result.outcome, Outcome::kImported) << result.message;
  EXPECT_FALSE(Asks(server.requests().back(), "If-None-Match"));

  // Next month's list comes with a new ETag.
  served = zip_v2;
  etag = "\"v2\"";
  result = Fetch("/list.zip");
  ASSERT_EQ(result.outcome, Outcome::kImported) << result.message;
  EXPECT_NE(files.Contents("fide/TABULA.TXT"), imported.at("fide/TABULA.TXT"));
  EXPECT_NE(files.Contents("fide/TABULA.WEB").find("etag \"v2\"\n"), std::string::npos);
}

// What is remembered is the list's own validators, only once it is
// imported: a Last-Modified alone serves, a redirect's own ETag does not
// count, and a list that fails to import leaves what was remembered.
TEST_F(DownloadTest, TheValidatorsRememberedAreThoseOfTheListImported) {
  ASSERT_EQ(Fetch("/dated").outcome, Outcome::kImported);
  DownloadImportResult result = Fetch("/dated");
  EXPECT_EQ(result.outcome, Outcome::kAlreadyCurrent) << result.message;
  EXPECT_FALSE(Asks(server.requests().back(), "If-None-Match"));

  // The redirect's validators are not the list's, which has no ETag.
  files = MemoryFileSystem{};
  ASSERT_EQ(Fetch("/moved-tagged").outcome, Outcome::kImported);
  const std::string web = files.Contents("fide/TABULA.WEB");
  EXPECT_NE(web.find("Sat, 01 Nov 2026 10:00:00 GMT"), std::string::npos) << web;
  EXPECT_EQ(web.find("redirect"), std::string::npos) << web;
  EXPECT_EQ(web.find("2024"), std::string::npos) << web;
  EXPECT_EQ(Fetch("/moved-tagged").outcome, Outcome::kAlreadyCurrent);

  // A new list that the import refuses (a third of the players): the old
  // archive stays, and so does what was remembered of it.
  const auto before = files.AllFiles();
  served = ZipOf({{"players_list_foa.txt", genlist::GenerateOfficialList(3, 100)}});
  modified = "Tue, 01 Dec 2026 10:00:00 GMT";
  result = Fetch("/moved-tagged");
  EXPECT_EQ(result.outcome, Outcome::kFailed) << result.message;
  EXPECT_TRUE(files.AllFiles() == before);
  modified = "Sat, 01 Nov 2026 10:00:00 GMT";
  served = zip_v1;
  EXPECT_EQ(Fetch("/moved-tagged").outcome, Outcome::kAlreadyCurrent);
  EXPECT_TRUE(Asks(server.requests().back(), "If-Modified-Since: Sat, 01 Nov 2026 10:00:00 GMT"));
}

TEST_F(DownloadTest, AFailedDownloadLeavesTheArchiveAsItWas) {
  ASSERT_EQ(Fetch("/list.zip").outcome, Outcome::kImported);
  const auto before = files.AllFiles();
  struct Case {
    const char* path;
    const char* says;
    std::uint64_t most_bytes = DownloadRequest().most_bytes;
  } cases[] = {
      {"/missing", "HTTP 404"},
      {"/cut", "cut off"},
      {"/text", "not a zip file"},
      {"/silent", "no data for 1 s"},
      // A body past the cap, here a small one, is stopped and removed.
      {"/list.zip", "the answer passed 1000 bytes, far more than any rating list: stopped", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    most_bytes = c.most_bytes;
    DownloadImportResult result = Fetch(c.path, /*force=*/true);
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
    EXPECT_TRUE(result.message.starts_with("tabula-import: " + server.Url(c.path) + ": "))
        << result.message;
    EXPECT_TRUE(result.message.ends_with("; nothing replaced")) << result.message;
    EXPECT_EQ(result.message.find('\n'), std::string::npos);
    EXPECT_TRUE(files.AllFiles() == before);
  }
}

TEST_F(DownloadTest, NoConditionalRequestWithoutAnArchiveOrForAnotherAddress) {
  ASSERT_EQ(Fetch("/list.zip").outcome, Outcome::kImported);
  // Another address: asked unconditionally.
  ASSERT_EQ(Fetch("/moved").outcome, Outcome::kImported);
  EXPECT_FALSE(Asks(server.requests().at(1), "If-None-Match"));
  // The archive gone (TABULA.WEB left behind): asked unconditionally.
  files.Remove("fide/TABULA.TXT");
  ASSERT_EQ(Fetch("/moved").outcome, Outcome::kImported);
  EXPECT_FALSE(Asks(server.requests().back(), "If-None-Match"));
  EXPECT_TRUE(files.Exists("fide/TABULA.TXT"));
}

// A 304 means "the list you have": trusted only for the archive that list
// made, with the options it was made with, still whole.
TEST_F(DownloadTest, ARemembered304IsTrustedOnlyForTheArchiveItMade) {
  ImportOptions rapid;
  rapid.rating = kRapid;
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> since;
    ImportOptions options;
    bool conditional;
  };
  const Case cases[] = {
      {"nothing changed", nullptr, {}, true},
      {"asked with another rating", nullptr, rapid, false},
      {"another list imported by hand since",
       [](MemoryFileSystem& f) {
         f.SetFile("hand.txt", genlist::GenerateOfficialList(7, 200));
         ASSERT_EQ(ImportList(f, "hand.txt", "fide", nullptr).outcome, ImportResult::Outcome::kDone);
       },
       {}, false},
      {"the player file edited",
       [](MemoryFileSystem& f) {
         std::string text = f.Contents("fide/TABULA.TXT");
         text[66 * 3 + 46] = text[66 * 3 + 46] == '9' ? '8' : '9';
         f.SetFile("fide/TABULA.TXT", text);
       },
       {}, false},
      {"a stored ETag with a line end inside",
       [](MemoryFileSystem& f) {
         std::string web = f.Contents("fide/TABULA.WEB");
         web.replace(web.find("etag \"v1\""), 9, "etag \"v1\"\rX-Evil: 1");
         f.SetFile("fide/TABULA.WEB", web);
       },
       {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files = MemoryFileSystem{};
    ASSERT_EQ(Fetch("/list.zip").outcome, Outcome::kImported);
    if (c.since) c.since(files);
    DownloadImportResult result = Fetch("/list.zip", false, c.options);
    const std::string request = server.requests().back();
    EXPECT_EQ(Asks(request, "If-Modified-Since"), c.conditional) << request;
    EXPECT_EQ(request.find("X-Evil"), std::string::npos);
    EXPECT_EQ(result.outcome, Asks(request, "If-None-Match: \"v1\"") ? Outcome::kAlreadyCurrent
                                                                      : Outcome::kImported)
        << result.message;
  }
  // A 304 to a request that asked for the whole list is no list at all.
  files = MemoryFileSystem{};
  for (bool force : {false, true}) {
    DownloadImportResult result = Fetch("/always304", force);
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_NE(result.message.find("HTTP 304"), std::string::npos) << result.message;
    EXPECT_FALSE(files.Exists("fide/TABULA.TXT"));
  }
}

TEST(DownloadCommandLine, FolderUrlAndForce) {
  struct Case {
    std::vector<const char*> args;
    bool valid;
    std::string url, folder;
    bool force;
  } cases[] = {
      {{"--download"}, true, kOfficialListUrl, ".", false},
      {{"--download", "/home/u/fide"}, true, kOfficialListUrl, "/home/u/fide", false},
      {{"--force", "fide", "--download", "--url", "http://x/l.zip"}, true, "http://x/l.zip", "fide", true},
      {{"--download", "--url=http://x/l.zip", "--rated-only"}, true, "http://x/l.zip", ".", false},
      {{"--download", "list.zip", "fide"}, false, "", "", false},  // a list and a download
      {{"--download", "--url"}, false, "", "", false},
      {{"--download", "--url="}, false, "", "", false},
      {{"--url", "http://x", "list.zip"}, false, "", "", false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tabula-import"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto command = ParseImportCommand(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(c.args.back());
    ASSERT_EQ(command.has_value(), c.valid);
    if (!command) continue;
    EXPECT_TRUE(command->download);
    EXPECT_EQ(command->url, c.url);
    EXPECT_EQ(command->folder, c.folder);
    EXPECT_EQ(command->force, c.force);
  }
  // Without --download, --force takes a list that looks cut short or small.
  const char* local[] = {"tabula-import", "--force", "list.zip", "fide"};
  auto command = ParseImportCommand(4, local);
  ASSERT_TRUE(command.has_value());
  EXPECT_FALSE(command->download);
  EXPECT_TRUE(command->force);
  EXPECT_EQ(command->list, "list.zip");
}

}  // namespace
}  // namespace tabula::import

namespace tabula::import {
namespace {

// The single list of `kind` for `month`, as the official site keeps past
// months: its rating column named after the month ("AUG25"), every line
// padded. Player i has a rating that moves with the month and kind; player
// 5 is missing from July 2025, player 7 plays for FRA from August 2025.
std::string PastList(RatingKind kind, platform::MonthNumber month, const std::string& word) {
  std::string header(kOfficialSingleHeader);
  header.replace(header.find("AUG26"), 5, word);
  std::string list = header + "\r\n";
  for (int i = 0; i < 30; ++i) {
    if (i == 5 && month == platform::MakeMonth(2025, 7)) continue;
    const std::string id = i == 0 ? "537001345" : std::to_string(1000 + i);
    const std::string fed = i == 7 && month >= platform::MakeMonth(2025, 8) ? "FRA" : "ITA";
    const int rating = 1500 + i * 10 + (month % 12) * 3 + kind * 7;
    list += Padded(PlaceValues(header, {{"ID", id}, {"Name", "Player " + std::to_string(i)},
                                        {"Fed", fed}, {word, std::to_string(rating)}}),
                   header.size()) +
            "\r\n";
  }
  return list;
}

std::string MonthWord(platform::MonthNumber month) {
  static const char* kWords[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  return kWords[month % 12] + platform::MonthText(month).substr(2, 2);
}

TEST(PastListsTest, AMonthRangeFillsTheHistoryInAnyOrderSkippingWhatItHolds) {
  const platform::MonthNumber june = platform::MakeMonth(2025, 6), september = platform::MakeMonth(2025, 9);
  std::map<std::string, std::string> served;
  for (platform::MonthNumber month = june; month <= september; ++month) {
    for (RatingKind kind : {kStandard, kRapid, kBlitz}) {
      if (kind == kRapid && month == june + 1) continue;  // never published
      const std::string url = PastListUrl("/past/", kind, month);
      const std::string name = url.substr(6, url.size() - 6 - 4) + ".txt";
      served[url] = ZipOf({{name, PastList(kind, month, MonthWord(month))}});
    }
  }
  // A list whose name says October and whose rating column says September.
  served[PastListUrl("/past/", kStandard, september + 1)] =
      ZipOf({{"standard_oct25frl.txt", PastList(kStandard, september, "SEP25")}});
  LocalServer server([&served](const std::string& request) {
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    auto it = served.find(path);
    return it == served.end() ? Reply{"HTTP/1.1 404 Not Found", "no such file"}
                              : Reply{"HTTP/1.1 200 OK", it->second};
  });
  MemoryFileSystem files;
  std::vector<std::string> said;
  auto fill = [&](platform::MonthNumber from, platform::MonthNumber to) {
    DownloadRequest request;
    request.stall_seconds = 1;
    request.connect_timeout_seconds = 5;
    return DownloadPastLists(files, request, server.Url("/past/"), from, to, "fide", nullptr, {},
                             [&said](const std::string& line) { said.push_back(line); });
  };
  struct Step {
    platform::MonthNumber from, to;
    int added, held, missing;
    std::size_t requests;  // made by this step
  };
  const Step steps[] = {
      {june + 2, september, 6, 0, 0, 6},  // the later months first
      {june, september, 5, 6, 1, 6},      // then all: the held ones are not fetched
      {june, september, 0, 11, 1, 1},     // again: only the missing one is asked for
  };
  std::size_t requests = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(platform::MonthText(step.from));
    PastListsResult result = fill(step.from, step.to);
    ASSERT_EQ(result.outcome, PastListsResult::Outcome::kDone) << result.message;
    EXPECT_EQ(result.added, step.added);
    EXPECT_EQ(result.held, step.held);
    EXPECT_EQ(result.missing, step.missing);
    EXPECT_EQ(server.requests().size() - requests, step.requests);
    requests = server.requests().size();
    EXPECT_FALSE(files.Exists("fide/TABULA.NEW.ZIP"));
    EXPECT_FALSE(files.Exists("fide/TABULA.TXT")) << "past lists go into the history alone";
  }
  EXPECT_NE(std::find(said.begin(), said.end(),
                      server.Url("/past/rapid_jul25frl.zip") + ": not on the server (HTTP 404); skipped"),
            said.end());

  std::unique_ptr<archive::History> history;
  ASSERT_TRUE(archive::History::Open(files, "fide/TABULA", &history).ok());
  ASSERT_EQ(history->months().size(), 4u);
  EXPECT_EQ(history->months()[1].kinds, (1 << kStandard) | (1 << kBlitz));
  for (int i : {0, 5, 7, 12}) {
    SCOPED_TRACE(i);
    std::vector<archive::PlayerMonth> months;
    ASSERT_TRUE(history->Player(i == 0 ? 537001345 : 1000 + i, &months));
    ASSERT_EQ(months.size(), 4u);
    for (const archive::PlayerMonth& month : months) {
      const bool absent = i == 5 && month.month == june + 1;
      EXPECT_EQ(month.listed, !absent);
      for (int kind = 0; kind < 3; ++kind) {
        const bool published = !(kind == kRapid && month.month == june + 1);
        const int expected = absent || !published ? 0 : 1500 + i * 10 + (month.month % 12) * 3 + kind * 7;
        EXPECT_EQ(month.rating[kind], expected) << platform::MonthText(month.month) << " " << kind;
      }
      const bool french = i == 7 && month.month >= june + 2;
      EXPECT_EQ(std::string(month.federation.data(), 3), french ? "FRA" : "ITA");
    }
  }

  // A list that is not of the month its address names is refused.
  PastListsResult wrong = fill(september + 1, september + 1);
  EXPECT_EQ(wrong.outcome, PastListsResult::Outcome::kFailed);
  EXPECT_NE(wrong.message.find("the list is of 2025-09 (its rating column), not of 2025-10"),
            std::string::npos)
      << wrong.message;
}

}  // namespace
}  // namespace tabula::import
