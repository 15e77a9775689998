// tabula side by side with SQLite on the same generated list.
//
//   compare FOLDER [runs [players]]
//
// prepares FOLDER once (a list of 2,000,000 invented players made by genlist,
// its key files made by FPI, an SQLite database of the same records with an
// index on the name and one on the rating (one on the code is added for the
// rows of the answers for scripts), and the same players in the official
// list layout for the import), then measures each row of the
// table below, both sides in the same run, alternating, and prints one table
// of medians and ratios (SQLite's time over tabula's).
//
// The SQLite side works through its C API with prepared statements and does
// the same work as the program: the same tests on every row, the same lines
// formatted by the same code and written to the same kind of file or console.
// The database holds every field as the text the player file holds, blanks
// included, so both sides compare and show the very same bytes; the rowid is
// the record number.
//
// A row is a function that measures both sides and answers the cells of its
// line (see Row and TimedRow); rows for further commands are added to Rows().
//
//   compare --walk-probe FOLDER players
//
// runs one whole absolute ranking walk in FOLDER and prints its peak memory;
// the comparison starts it as a process of its own, so that the figure holds
// the walk alone.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/bytes.h"
#include "archive/key_sort.h"
#include "archive/player_keys.h"
#include "archive/player_file.h"
#include "console/console.h"
#include "consult/consultation.h"
#include "consult/result_list.h"
#include "import/list_reader.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "rankings/ranking_file.h"
#include "rankings/ranking_walk.h"

namespace tabula::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The size of the list; smaller ones make a quick trial of the comparison.
std::uint32_t players = 2'000'000;
constexpr std::uint64_t kSeed = 2026;
constexpr int kPrefixes = 1000;
constexpr const char* kDatabase = "players.db";
constexpr const char* kSqliteRankingFile = "ASS-SQLITE.TXT";
constexpr const char* kOfficialList = "official.txt";  // the same players, official layout
constexpr const char* kImportFolder = "import";
constexpr const char* kImportDatabase = "import.db";
const std::string kBlanks36(36, ' ');

// ---------------------------------------------------------------- helpers

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "compare: %s\n", what.c_str());
  std::exit(1);
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One timed piece of work: its wall time and the processor time it took
// (the machine is shared, so the wall time holds waits for the processor).
struct Sample {
  double wall = 0;
  double cpu = 0;
};

// Times `work` in this process.
template <typename Work>
Sample Time(Work&& work) {
  double cpu = ProcessCpuSeconds();
  Clock::time_point start = Clock::now();
  work();
  return {SecondsSince(start), ProcessCpuSeconds() - cpu};
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Duration(double seconds) {
  if (seconds >= 1) return Format("%.2f s", seconds);
  if (seconds >= 1e-3) return Format("%.0f ms", seconds * 1e3);
  return Format("%.1f µs", seconds * 1e6);
}

std::string Ratio(double tabula, double sqlite) {
  return tabula > 0 ? Format("%.1f×", sqlite / tabula) : "?";
}

// Medians of the samples, each cell "wall (processor)".
struct Medians {
  double wall;
  double cpu;
};
Medians MediansOf(const std::vector<Sample>& samples) {
  std::vector<double> wall, cpu;
  for (const Sample& sample : samples) {
    wall.push_back(sample.wall);
    cpu.push_back(sample.cpu);
  }
  return {Median(wall), Median(cpu)};
}

struct ProcessRun {
  Sample time;
  long peak_kb = 0;
};

// Runs `argv` in `folder` with its standard output thrown away; fails the
// comparison when the command fails.
ProcessRun RunProcess(const fs::path& folder, const std::vector<std::string>& argv) {
  Clock::time_point start = Clock::now();
  pid_t pid = ::fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  ProcessRun run{{SecondsSince(start), seconds(usage.ru_utime) + seconds(usage.ru_stime)},
                 usage.ru_maxrss};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the command " + argv[0] + " failed");
  return run;
}

// The standard output of a command run in `folder`.
std::string CommandOutput(const fs::path& folder, const std::string& command) {
  std::string full = "cd '" + folder.string() + "' && " + command;
  std::FILE* pipe = ::popen(full.c_str(), "r");
  if (pipe == nullptr) Fail("cannot run " + command);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (::pclose(pipe) != 0) Fail("the command failed: " + command);
  return output;
}

std::string FileContents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// ---------------------------------------------------------------- SQLite

class Database {
 public:
  explicit Database(const fs::path& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("cannot open " + path.string());
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      Fail("SQLite: " + message + " in " + sql);
    }
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      Fail(std::string("SQLite: ") + sqlite3_errmsg(db_) + " in " + sql);
    }
    return statement;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The columns of the players table, in the order of the record's fields.
struct Column {
  const char* name;
  std::size_t offset;
  std::size_t width;
};
constexpr Column kColumns[] = {{"code", 0, 8},       {"name", 8, 32},      {"title", 40, 2},
                               {"federation", 42, 3}, {"rating", 45, 4},    {"games", 49, 3},
                               {"birthDate", 52, 8},  {"flag", 60, 2}};

std::string ColumnList() {
  std::string list;
  for (const Column& column : kColumns) list += std::string(list.empty() ? "" : ", ") + column.name;
  return list;
}

// Like with like: tabula's rebuild writes the ID index beside the two keys,
// so SQLite's side indexes the FIDE ID too.
constexpr const char* kCreateIndexes =
    "CREATE INDEX players_name ON players(name);"
    "CREATE INDEX players_rating ON players(rating);"
    "CREATE INDEX players_code ON players(code);";

// The record back from a row selected with ColumnList(), as the program's
// code wants it.
void RecordFromRow(sqlite3_stmt* row, archive::PlayerRecord* record) {
  record->raw.fill(' ');
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    const Column& column = kColumns[i];
    const void* text = sqlite3_column_text(row, i);
    std::size_t size = std::min<std::size_t>(column.width, sqlite3_column_bytes(row, i));
    std::memcpy(record->raw.data() + column.offset, text, size);
  }
}

void BuildDatabase(const fs::path& folder) {
  Database db(folder / kDatabase);
  std::string columns;
  for (const Column& column : kColumns) {
    columns += std::string(columns.empty() ? "" : ", ") + column.name + " TEXT NOT NULL";
  }
  db.Execute("CREATE TABLE players (" + columns + ")");
  db.Execute("BEGIN");
  sqlite3_stmt* insert =
      db.Prepare("INSERT INTO players (rowid, " + ColumnList() + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  std::ifstream in(folder / archive::kPlayerFileName, std::ios::binary);
  archive::PlayerRecord record;
  for (std::int64_t number = 1; in.read(record.raw.data(), record.raw.size()); ++number) {
    sqlite3_bind_int64(insert, 1, number);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
      sqlite3_bind_text(insert, i + 2, record.raw.data() + kColumns[i].offset,
                        static_cast<int>(kColumns[i].width), SQLITE_STATIC);
    }
    if (sqlite3_step(insert) != SQLITE_DONE) Fail("SQLite insert failed");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  db.Execute("COMMIT");
  db.Execute(kCreateIndexes);
}

// ---------------------------------------------------------------- the data

struct Setup {
  fs::path folder;      // the list, its keys and the database
  fs::path tools;       // FPI, genlist and the program
  int runs = 5;         // timed runs of each side of a row
};

// Makes the folder's files unless a finished preparation left them.
void Prepare(const Setup& setup) {
  const fs::path stamp = setup.folder / "READY";
  const std::string prepared = "players " + std::to_string(players) + ", official list\n";
  if (FileContents(stamp) == prepared) return;
  std::fprintf(stderr, "preparing %s (once)...\n", setup.folder.c_str());
  fs::remove_all(setup.folder);
  fs::create_directories(setup.folder);
  RunProcess(setup.folder, {(setup.tools / "genlist").string(), std::to_string(players),
                            std::to_string(kSeed), archive::kPlayerFileName});
  RunProcess(setup.folder, {(setup.tools / "FPI").string(), "0,1,TABULA"});
  BuildDatabase(setup.folder);
  RunProcess(setup.folder, {(setup.tools / "genlist").string(), "--official",
                            std::to_string(players), std::to_string(kSeed), kOfficialList});
  fs::create_directories(setup.folder / kImportFolder);
  std::ofstream(stamp) << prepared;
}

// ---------------------------------------------------------------- rows

// One line of the table.
struct Row {
  std::string work;
  std::string tabula;
  std::string sqlite;
  std::string ratio;
  // The bare form of the same work on the same records, and tabula's time
  // over it: how far from the floor of its work tabula stands on this
  // machine in this run.
  std::string floor;
  std::string over_floor;
};

// The cells of a row of times: "wall (processor)" each, and their ratios.
Row TimesRow(std::string work, Medians tabula, Medians sqlite) {
  return {std::move(work), Duration(tabula.wall) + " (" + Duration(tabula.cpu) + ")",
          Duration(sqlite.wall) + " (" + Duration(sqlite.cpu) + ")",
          Ratio(tabula.wall, sqlite.wall) + " (" + Ratio(tabula.cpu, sqlite.cpu) + ")", "", ""};
}

// A row timed by alternating the two sides `runs` times, and the floor of
// the work when there is one; the cells are their medians.
Row TimedRow(std::string work, int runs, const std::function<Sample()>& tabula,
             const std::function<Sample()>& sqlite,
             const std::function<Sample()>& floor = nullptr) {
  std::vector<Sample> ours, theirs, floors;
  for (int run = 0; run < runs; ++run) {
    ours.push_back(tabula());
    theirs.push_back(sqlite());
    if (floor) floors.push_back(floor());
  }
  Row row = TimesRow(std::move(work), MediansOf(ours), MediansOf(theirs));
  if (floor) {
    const Medians ours_median = MediansOf(ours), floor_median = MediansOf(floors);
    row.floor = Duration(floor_median.wall) + " (" + Duration(floor_median.cpu) + ")";
    row.over_floor = Ratio(floor_median.wall, ours_median.wall) + " (" +
                     Ratio(floor_median.cpu, ours_median.cpu) + ")";
  }
  return row;
}

// A row for two commands, each run as a process in the data folder, e.g.
// a subcommand of the program against the sqlite3 shell on players.db.
Row CommandRow(const Setup& setup, std::string work,
                                const std::vector<std::string>& tabula,
                                const std::vector<std::string>& sqlite) {
  return TimedRow(
      std::move(work), setup.runs, [&] { return RunProcess(setup.folder, tabula).time; },
      [&] { return RunProcess(setup.folder, sqlite).time; });
}

// The answers for scripts, each a whole process of the program against a
// whole process of the sqlite3 shell answering the same question from
// players.db, with an index on the name, the rating and the code. The
// player asked about stands in the middle of the list: his code, and the
// first four letters of his surname.
std::vector<Row> AnswerRows(const Setup& setup) {
  Database(setup.folder / kDatabase).Execute(
      "CREATE INDEX IF NOT EXISTS players_code ON players(code)");
  archive::PlayerRecord record;
  std::ifstream in(setup.folder / archive::kPlayerFileName, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(players / 2) * archive::kPlayerRecordSize);
  if (!in.read(record.raw.data(), record.raw.size())) Fail("cannot read a record of the list");
  const std::string code(record.code());  // as stored: 8 characters, blanks after
  std::string id = code.substr(0, code.find(' '));
  std::string prefix(record.name().substr(0, 4));
  std::string after = prefix;
  ++after.back();
  const std::string tabula = (setup.tools / "tabula").string();
  const std::string select = "SELECT " + ColumnList() + " FROM players";
  std::vector<Row> rows;
  rows.push_back(CommandRow(
      setup, "`tabula find " + prefix + "`: every player whose name starts with it, against a "
             "range on the name index",
      {tabula, "find", prefix},
      {"sqlite3", kDatabase,
       select + " WHERE name >= '" + prefix + "' AND name < '" + after + "' ORDER BY name, rowid"}));
  rows.push_back(CommandRow(setup, "`tabula id " + id + "`, against the code index",
                            {tabula, "id", id},
                            {"sqlite3", kDatabase, select + " WHERE code = '" + code + "'"}));
  rows.push_back(CommandRow(
      setup, "`tabula top assoluta --all --count 100`, against ORDER BY rating DESC, rowid DESC "
             "LIMIT 100",
      {tabula, "top", "assoluta", "--all", "--count", "100"},
      {"sqlite3", kDatabase, select + " ORDER BY rating DESC, rowid DESC LIMIT 100"}));
  rows.push_back(CommandRow(
      setup, "`tabula top femminile --fed NOR` (the whole walk, ranks among all women), against "
             "row_number() over the women by rating, then the federation",
      {tabula, "top", "femminile", "--fed", "NOR"},
      {"sqlite3", kDatabase,
       "SELECT * FROM (SELECT row_number() OVER (ORDER BY rating DESC, rowid DESC) AS world, " +
           ColumnList() + " FROM players WHERE substr(flag, 1, 1) = 'w') WHERE federation = 'NOR'"}));
  return rows;
}

long fpi_peak_kb = 0;  // the largest FPI run of the rebuild row

// The floor of the rebuild: the player file read, both key texts of every
// record taken, sorted (by the rebuild's own sorts) and written one after
// another in key order; no tree, nothing checked, nothing synced.
void BareRebuild(const fs::path& folder) {
  std::unique_ptr<platform::RandomAccessFile> file;
  if (platform::PosixFileSystem().OpenForReading((folder / archive::kPlayerFileName).string(),
                                                  &file) != 0) {
    Fail("cannot open the player file");
  }
  archive::PlayerKeys keys;
  keys.name_length = archive::NameKeyLengthFor(players);
  archive::SizeLargeBuffer(&keys.names, std::size_t{players} * keys.name_length);
  archive::SizeLargeBuffer(&keys.ratings, players);
  constexpr std::size_t kRecordsPerRead = 32768;
  std::vector<std::uint8_t> chunk(kRecordsPerRead * archive::kPlayerRecordSize);
  for (std::uint64_t first = 0; first < players; first += kRecordsPerRead) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerRead, players - first));
    std::span<std::uint8_t> bytes(chunk.data(), n * archive::kPlayerRecordSize);
    if (file->ReadAt(first * archive::kPlayerRecordSize, bytes).bytes != bytes.size()) {
      Fail("short read of the player file");
    }
    archive::TakeKeys(bytes, first, &keys);
  }
  std::vector<archive::NameItem> names = archive::SortNames(keys);
  std::vector<std::uint64_t> ratings = archive::SortRatings(keys.ratings);
  std::unique_ptr<platform::WritableFile> out;
  if (platform::PosixFileSystem().Create((folder / "BARE.KEYS").string(), &out) != 0) {
    Fail("cannot create BARE.KEYS");
  }
  std::string block;
  block.reserve(1 << 20);
  auto add = [&](const void* key, std::size_t size) {
    block.append(static_cast<const char*>(key), size);
    if (block.size() >= (1 << 20) - 64) {
      out->Append(block);
      block.clear();
    }
  };
  for (const archive::NameItem& item : names) add(keys.Name(item.record), keys.name_length);
  for (std::uint64_t item : ratings) add(&item, sizeof item);
  out->Append(block);
  out->Close();
}

Row RebuildRow(const Setup& setup) {
  Database db(setup.folder / kDatabase);
  return TimedRow(
      "rebuild: FPI (both keys, their check and sync, the ID index) against the three "
      "CREATE INDEX (name, rating, code)",
      setup.runs,
      [&] {
        ProcessRun run = RunProcess(setup.folder, {(setup.tools / "FPI").string(), "0,1,TABULA"});
        fpi_peak_kb = std::max(fpi_peak_kb, run.peak_kb);
        return run.time;
      },
      [&] {
        db.Execute("DROP INDEX IF EXISTS players_name; DROP INDEX IF EXISTS players_rating;"
                   " DROP INDEX IF EXISTS players_code;");
        return Time([&] { db.Execute(kCreateIndexes); });
      },
      [&] { return Time([&] { BareRebuild(setup.folder); }); });
}

class NullTerminal : public platform::Terminal {
 public:
  void Show(const platform::Grid&, const platform::CursorState&) override {}
  std::uint8_t WaitKey() override { throw platform::InputClosed(); }
  std::optional<std::uint8_t> PollKey() override { return std::nullopt; }
};

// Surname prefixes as a user types them: the surname of a random player (up
// to its comma or blank), cut to 1 to 8 characters, capitalised.
std::vector<std::string> Prefixes(const fs::path& folder) {
  std::ifstream in(folder / archive::kPlayerFileName, std::ios::binary);
  std::mt19937_64 random(kSeed);
  std::vector<std::string> prefixes;
  for (int i = 0; i < kPrefixes; ++i) {
    std::uint64_t record = random() % players;
    char field[32];
    in.seekg(static_cast<std::streamoff>(record * archive::kPlayerRecordSize + 8));
    in.read(field, sizeof field);
    std::string_view name(field, sizeof field);
    std::size_t end = std::min({name.find(','), name.find(' '), std::size_t{8}});
    if (end == 0 || end == std::string_view::npos) end = 8;
    std::size_t length = 1 + random() % end;
    prefixes.push_back(consult::normaliseSurname(name.substr(0, length)));
  }
  return prefixes;
}

// The first page of the result list, as showResults writes it.
int TabulaPage(archive::Archive& archive, console::Console& console,
               const consult::SearchRequest& request) {
  console.MoveTo(consult::kListFirstRow, 1);
  consult::ListWalk walk;
  if (!consult::FindFirstEntry(archive, request)) return 0;
  consult::WalkForward(archive, console, request, walk, /*examine_current=*/true);
  return walk.LineCount;
}

// The same page from SQLite: the rows whose name starts with the prefix, in
// name order, at most twenty, each tested and written as examineEntry does.
int SqlitePage(sqlite3_stmt* query, console::Console& console, const consult::SearchRequest& request) {
  console.MoveTo(consult::kListFirstRow, 1);
  std::string upper = request.SearchKey;
  upper.back() = static_cast<char>(upper.back() + 1);
  sqlite3_bind_text(query, 1, request.SearchKey.data(), static_cast<int>(request.SearchKey.size()),
                    SQLITE_STATIC);
  sqlite3_bind_text(query, 2, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
  int lines = 0;
  archive::PlayerRecord record;
  while (lines < consult::kPageLines && sqlite3_step(query) == SQLITE_ROW) {
    RecordFromRow(query, &record);
    std::string_view name = record.name();
    if (!name.starts_with(request.SearchKey)) break;
    if (!record.federation().starts_with(request.NationFilter)) continue;
    if (!request.NameHint.empty() &&
        name.find(request.NameHint, request.SearchKey.size()) == std::string_view::npos) {
      continue;
    }
    ++lines;
    console.WriteLine(archive::FormatListingLine(record.code(), record));
  }
  sqlite3_reset(query);
  return lines;
}

Row PageRow(const Setup& setup) {
  std::vector<consult::SearchRequest> requests;
  for (const std::string& prefix : Prefixes(setup.folder)) requests.push_back({prefix, "", ""});
  NullTerminal terminal;
  console::Console console(terminal);
  archive::Archive archive(platform::PosixFileSystem());
  archive.OpenArchive();
  Database db(setup.folder / kDatabase);
  sqlite3_stmt* query = db.Prepare("SELECT " + ColumnList() +
                                   " FROM players WHERE name >= ?1 AND name < ?2"
                                   " ORDER BY name LIMIT 20");
  // Each prefix's time is its median over the runs; the cell is the median
  // over the prefixes.
  std::vector<std::vector<Sample>> ours(requests.size()), theirs(requests.size());
  std::uint64_t our_lines = 0, their_lines = 0;
  for (int run = 0; run < setup.runs; ++run) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      ours[i].push_back(Time([&] { our_lines += TabulaPage(archive, console, requests[i]); }));
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
      theirs[i].push_back(Time([&] { their_lines += SqlitePage(query, console, requests[i]); }));
    }
  }
  sqlite3_finalize(query);
  if (our_lines != their_lines) Fail("the two sides showed different numbers of lines");
  auto median_page = [](const std::vector<std::vector<Sample>>& pages) {
    std::vector<Sample> page_medians;
    for (const auto& samples : pages) {
      Medians m = MediansOf(samples);
      page_medians.push_back({m.wall, m.cpu});
    }
    return MediansOf(page_medians);
  };
  return TimesRow("one result page: get, up to 20 steps, records read, tested, formatted "
                  "(median of 1,000 prefixes) against a prepared range query LIMIT 20",
                  median_page(ours), median_page(theirs));
}

// The whole absolute ranking, all federations, its file written: what
// RunRankingListing does less the screen.
std::uint64_t TabulaWalk(archive::Archive& archive) {
  const rankings::RankingKind& kind = *rankings::FindRankingKind(1);
  rankings::RankingFile file(platform::PosixFileSystem(), std::string(kind.file_name));
  file.WriteLine(std::string(kind.title) + "tutti");
  file.WriteLine("");
  file.WriteLine(kind.header);
  rankings::RankingWalk walk(archive, kind, 1, "2026", kBlanks36);
  std::uint64_t lines = 0;
  for (bool more = walk.Start(); more; more = walk.Advance()) {
    if (walk.TakeRecord() == rankings::RankingWalk::Step::kListed) {
      file.WriteLine(walk.line());
      ++lines;
    }
  }
  file.Close();
  return lines;
}

// The same ranking from SQLite, in the order of the rating index read
// backwards, each row tested, counted and written as RankingWalk does.
std::uint64_t SqliteWalk(sqlite3_stmt* query) {
  const rankings::RankingKind& kind = *rankings::FindRankingKind(1);
  rankings::RankingFile file(platform::PosixFileSystem(), kSqliteRankingFile);
  file.WriteLine(std::string(kind.title) + "tutti");
  file.WriteLine("");
  file.WriteLine(kind.header);
  rankings::CategoryTest in_category(kind.category, "2026");
  archive::PlayerRecord record;
  std::string rank_buffer, line;
  std::uint64_t rank = 0;
  while (sqlite3_step(query) == SQLITE_ROW) {
    RecordFromRow(query, &record);
    if (!in_category(record)) continue;
    ++rank;
    archive::FormatListingLine(rankings::RankText(rank, kBlanks36, &rank_buffer), record, &line);
    file.WriteLine(line);
  }
  sqlite3_reset(query);
  file.Close();
  return rank;
}

// The floor of the walk: the records read from a memory map of the player
// file in the ranking's order, taken from a plain array of record numbers
// made beforehand (no index at all), each line tested and formatted by hand
// and written in blocks of a megabyte.
class BareWalk {
 public:
  explicit BareWalk(const fs::path& folder) : folder_(folder) {
    std::string records = FileContents(folder / archive::kPlayerFileName);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> by_rating;  // rating, record
    for (std::uint32_t n = 0; n < players; ++n) {
      std::uint32_t rating = 0;
      archive::ReadBe32(archive::AsBytes(records), std::size_t{n} * archive::kPlayerRecordSize +
                                                       archive::kRatingField.offset, &rating);
      by_rating.emplace_back(rating, n + 1);
    }
    std::sort(by_rating.begin(), by_rating.end(), std::greater<>());
    for (const auto& [rating, record] : by_rating) order_.push_back(record);
  }

  std::uint64_t Run() {
    const rankings::RankingKind& kind = *rankings::FindRankingKind(1);
    std::unique_ptr<platform::RandomAccessFile> file;
    platform::PosixFileSystem().OpenForReading((folder_ / archive::kPlayerFileName).string(), &file);
    std::unique_ptr<platform::WritableFile> out;
    platform::PosixFileSystem().Create((folder_ / "ASS-BARE.TXT").string(), &out);
    std::string block = std::string(kind.title) + "tutti\r\n\r\n" + std::string(kind.header) + "\r\n";
    rankings::CategoryTest in_category(kind.category, "2026");
    archive::PlayerRecord record;
    std::string rank_buffer, line;
    std::uint64_t rank = 0;
    for (std::uint32_t number : order_) {
      std::span bytes(reinterpret_cast<std::uint8_t*>(record.raw.data()), record.raw.size());
      file->ReadAt(std::uint64_t{number - 1} * archive::kPlayerRecordSize, bytes);
      if (!in_category(record)) continue;
      ++rank;
      archive::FormatListingLine(rankings::RankText(rank, kBlanks36, &rank_buffer), record, &line);
      block += line;
      block += "\r\n";
      if (block.size() >= (1 << 20)) {
        out->Append(block);
        block.clear();
      }
    }
    out->Append(block);
    out->Close();
    file->Close();
    return rank;
  }

 private:
  fs::path folder_;
  std::vector<std::uint32_t> order_;
};

Row WalkRow(const Setup& setup) {
  archive::Archive archive(platform::PosixFileSystem());
  archive.OpenArchive();
  Database db(setup.folder / kDatabase);
  sqlite3_stmt* query =
      db.Prepare("SELECT " + ColumnList() + " FROM players ORDER BY rating DESC, rowid DESC");
  BareWalk bare(setup.folder);
  std::uint64_t our_lines = 0, their_lines = 0, bare_lines = 0;
  Row row = TimedRow(
      "whole absolute ranking walk over every player, its file written, against "
      "ORDER BY rating DESC, rowid DESC with the lines written",
      setup.runs, [&] { return Time([&] { our_lines = TabulaWalk(archive); }); },
      [&] { return Time([&] { their_lines = SqliteWalk(query); }); },
      [&] { return Time([&] { bare_lines = bare.Run(); }); });
  if (bare_lines != players) Fail("the bare walk did not list every player");
  sqlite3_finalize(query);
  if (our_lines != players || their_lines != players) Fail("a walk did not list every player");
  if (FileContents(setup.folder / "ASS.TXT") != FileContents(setup.folder / kSqliteRankingFile)) {
    Fail("the two ranking files differ");
  }
  if (FileContents(setup.folder / "ASS.TXT") != FileContents(setup.folder / "ASS-BARE.TXT")) {
    Fail("the bare walk's file differs from the ranking file");
  }
  return row;
}

// The official list loaded into a new SQLite database: every line read by
// the importer's own reader, one row a player in one transaction, and one
// row of the month's history (the three ratings and the federation by ID,
// as tabula-import adds the month to TABULA.HIS), then the index on the
// name, the one on the rating, the one on the ID and the history's on the
// ID and month.
void SqliteImport(const fs::path& folder) {
  fs::remove(folder / kImportDatabase);
  Database db(folder / kImportDatabase);
  db.Execute(
      "CREATE TABLE players (id INTEGER NOT NULL, name TEXT NOT NULL, federation TEXT, sex TEXT,"
      " title TEXT, women_title TEXT, rating INTEGER, games INTEGER, birth INTEGER, flag TEXT)");
  db.Execute(
      "CREATE TABLE history (id INTEGER NOT NULL, month INTEGER NOT NULL, standard INTEGER,"
      " rapid INTEGER, blitz INTEGER, federation TEXT)");
  db.Execute("BEGIN");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO players VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  sqlite3_stmt* month = db.Prepare("INSERT INTO history VALUES (?, ?, ?, ?, ?, ?)");
  auto text = [&](int column, std::string_view value) {
    sqlite3_bind_text(insert, column, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  };
  std::FILE* in = std::fopen((folder / kOfficialList).c_str(), "rb");
  if (in == nullptr) Fail("cannot open the official list");
  import::ListColumns columns;
  import::ListPlayer player;
  bool header = true;
  std::string pending;
  std::vector<char> chunk(1 << 20);
  auto take_line = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (header) {
      if (!import::ReadHeader(line, &columns).empty()) Fail("the official list's header");
      header = false;
      return;
    }
    if (!import::ReadPlayerLine(columns, line, &player).empty()) return;
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(player.id));
    text(2, player.name);
    text(3, player.federation);
    text(4, player.sex);
    text(5, player.title);
    text(6, player.women_title);
    sqlite3_bind_int(insert, 7, static_cast<int>(player.rating[import::kStandard]));
    sqlite3_bind_int(insert, 8, static_cast<int>(player.games[import::kStandard]));
    sqlite3_bind_int(insert, 9, static_cast<int>(player.birth_year));
    text(10, player.flag);
    if (sqlite3_step(insert) != SQLITE_DONE) Fail("SQLite insert failed");
    sqlite3_reset(insert);
    sqlite3_bind_int64(month, 1, static_cast<sqlite3_int64>(player.id));
    sqlite3_bind_int(month, 2, 2026 * 12);
    for (int kind = 0; kind < 3; ++kind) {
      sqlite3_bind_int(month, 3 + kind, static_cast<int>(player.rating[kind]));
    }
    sqlite3_bind_text(month, 6, player.federation.data(), static_cast<int>(player.federation.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(month) != SQLITE_DONE) Fail("SQLite insert failed");
    sqlite3_reset(month);
  };
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;) {
    std::string_view rest(chunk.data(), n);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
      if (pending.empty()) {
        take_line(rest.substr(0, end));
      } else {
        pending.append(rest.substr(0, end));
        take_line(pending);
        pending.clear();
      }
      rest.remove_prefix(end + 1);
    }
    pending.append(rest);
  }
  if (!pending.empty()) take_line(pending);
  std::fclose(in);
  sqlite3_finalize(insert);
  sqlite3_finalize(month);
  db.Execute("COMMIT");
  db.Execute("CREATE INDEX players_name ON players(name);"
             "CREATE INDEX players_rating ON players(rating);"
             "CREATE INDEX players_id ON players(id);"
             "CREATE INDEX history_id ON history(id, month);");
}

long import_peak_kb = 0;

Row ImportRow(const Setup& setup) {
  return TimedRow(
      "tabula-import of the official-layout list (read, sorted, written, indexed, its month "
      "kept in the history) against the same lines read into a new database with a history "
      "row each, and its four CREATE INDEX (name, rating, ID; the history's ID and month)",
      setup.runs,
      [&] {
        ProcessRun run = RunProcess(setup.folder, {(setup.tools / "tabula-import").string(),
                                                   kOfficialList, kImportFolder});
        import_peak_kb = std::max(import_peak_kb, run.peak_kb);
        return run.time;
      },
      [&] { return Time([&] { SqliteImport(setup.folder); }); });
}

// ---------------------------------------------------------------- memory

// The largest value of a "Name:  N kB" line of /proc/self/status.
long StatusKb(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  std::size_t length = std::strlen(name);
  while (std::getline(in, line)) {
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':') {
      return std::atol(line.c_str() + length + 1);
    }
  }
  return 0;
}

// Resident kB of the memory maps of the list and the node file.
long MappedDataKb() {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool data = false;
  long kb = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find(' ') != std::string::npos && line.find('-') < line.find(' ')) {
      data = line.ends_with("/TABULA.TXT") || line.ends_with("/TABULA.KEY");
    } else if (data && line.starts_with("Rss:")) {
      kb += std::atol(line.c_str() + 4);
    }
  }
  return kb;
}

// One walk in this process; prints "PEAK_KB LESS_MAPS_KB": the peak
// resident memory, and the peak of the resident memory less the resident
// pages of the data files' memory maps, sampled every 10 ms.
int WalkProbe(const fs::path& folder) {
  if (::chdir(folder.c_str()) != 0) Fail("cannot enter " + folder.string());
  std::atomic<bool> done{false};
  std::atomic<long> less_maps{0};
  std::thread sampler([&] {
    while (!done) {
      long value = StatusKb("VmRSS") - MappedDataKb();
      if (value > less_maps) less_maps = value;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  archive::Archive archive(platform::PosixFileSystem());
  archive.OpenArchive();
  std::uint64_t lines = TabulaWalk(archive);
  done = true;
  sampler.join();
  if (lines != players) Fail("the walk did not list every player");
  std::printf("%ld %ld\n", StatusKb("VmHWM"), less_maps.load());
  return 0;
}

Row MemoryRow(const Setup& setup, const std::string& self) {
  std::istringstream probe(CommandOutput(setup.folder, "'" + self + "' --walk-probe . " + std::to_string(players)));
  long peak_kb = 0, less_maps_kb = 0;
  probe >> peak_kb >> less_maps_kb;
  return {"peak resident memory: FPI; tabula-import; the program during a whole walk (in "
          "brackets: less the pages of the mapped list and node file)",
          Format("FPI %.0f MB; ", fpi_peak_kb / 1024.0) +
              Format("import %.0f MB; ", import_peak_kb / 1024.0) +
              Format("walk %.0f MB", peak_kb / 1024.0) + Format(" (%.0f MB)", less_maps_kb / 1024.0),
          "", "", "", ""};
}

// ---------------------------------------------------------------- report

// The value of the first "key : value" line of a /proc file that starts
// with `key`.
std::string ProcValue(const char* file, std::string_view key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key) && line.find(':') != std::string::npos) {
      std::string value = line.substr(line.find(':') + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  }
  return "?";
}

std::string Machine() {
  struct utsname name {};
  ::uname(&name);
  return ProcValue("/proc/cpuinfo", "model name") + " at " + ProcValue("/proc/cpuinfo", "cpu MHz") +
         " MHz, " + std::to_string(std::thread::hardware_concurrency()) + " cores, " +
         "memory " + ProcValue("/proc/meminfo", "MemTotal") + ", " + name.sysname + " " + name.release;
}

// The load averages: on a shared machine the wall times wait for the
// processor.
std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  return text;
}

int Compare(Setup setup, const std::string& self) {
  Prepare(setup);
  if (::chdir(setup.folder.c_str()) != 0) Fail("cannot enter " + setup.folder.string());
  setup.folder = fs::current_path();
  std::fprintf(stderr, "measuring, %d runs a side...\n", setup.runs);
  const std::string load_before = Load();

  std::vector<Row> rows;
  rows.push_back(RebuildRow(setup));
  rows.push_back(PageRow(setup));
  rows.push_back(WalkRow(setup));
  rows.push_back(ImportRow(setup));
  for (Row& row : AnswerRows(setup)) rows.push_back(std::move(row));
  rows.push_back(MemoryRow(setup, self));

  std::string report;
  auto add = [&report](const std::string& text) { report += text; };
  add("tabula against SQLite " + std::string(sqlite3_libversion()) + ", " +
      std::to_string(players) + " generated players, files in the page cache\n");
  add(Today() + "; " + Machine() + "; medians of " + std::to_string(setup.runs) +
      " runs a side\n");
  add("load average " + load_before + " before, " + Load() + " after\n");
  add("times: wall (processor); ratio: SQLite's time over tabula's; floor: the bare form of the "
      "same work, and tabula's time over it\n");
  const std::size_t table_start = report.size();
  add("\n| work | tabula | SQLite | ratio | floor | over the floor |\n|---|---|---|---|---|---|\n");
  for (const Row& row : rows) {
    add("| " + row.work + " | " + row.tabula + " | " + row.sqlite + " | " + row.ratio + " | " +
        row.floor + " | " + row.over_floor + " |\n");
  }
  std::fputs(report.c_str(), stdout);
  // The newest run first in bench/RESULTS.md, after its heading.
  const fs::path results = fs::path(TABULA_SOURCE_DIR) / "bench" / "RESULTS.md";
  std::string previous = FileContents(results);
  const std::size_t first_run = previous.find("\n## ");
  const std::string head = first_run == std::string::npos ? previous : previous.substr(0, first_run + 1);
  const std::string rest = first_run == std::string::npos ? "" : previous.substr(first_run + 1);
  std::ofstream(results, std::ios::binary | std::ios::trunc)
      << head << "## " << Today() << "\n\n```\n" << report.substr(0, table_start) << "```\n"
      << report.substr(table_start) << "\n" << rest;
  return 0;
}

}  // namespace
}  // namespace tabula::bench

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string self = fs::canonical("/proc/self/exe").string();
  if (argc == 4 && std::string_view(argv[1]) == "--walk-probe") {
    tabula::bench::players = static_cast<std::uint32_t>(std::atol(argv[3]));
    return tabula::bench::WalkProbe(argv[2]);
  }
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: compare FOLDER [runs [players]]\n");
    return 2;
  }
  tabula::bench::Setup setup;
  setup.folder = fs::absolute(argv[1]);
  setup.tools = fs::path(self).parent_path();
  if (argc >= 3) setup.runs = std::max(1, std::atoi(argv[2]));
  if (argc >= 4) tabula::bench::players = static_cast<std::uint32_t>(std::atol(argv[3]));
  return tabula::bench::Compare(setup, self);
}
