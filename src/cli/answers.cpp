#include "cli/answers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "archive/archive.h"
#include "archive/archive_set.h"
#include "archive/companion.h"
#include "archive/history.h"
#include "archive/radix_sort.h"
#include "archive/id_index.h"
#include "archive/player_file.h"
#include "chart/rating_chart.h"
#include "cli/rating_history.h"
#include "consult/match_walk.h"
#include "consult/player_card.h"
#include "platform/arguments.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/translation.h"
#include "rankings/ranking_walk.h"
#include "shell/command_line.h"
#include "shell/failure_words.h"
#include "shell/rebuild_command.h"

namespace tabula::cli {
namespace {

using archive::IndexStatus;
using archive::PlayerRecord;

constexpr std::string_view kCsvHeader = "fide_id,name,title,federation,rating,games,birth_year,flags";
constexpr std::uint64_t kFewLines = 1000;
constexpr const char* kHistoryFileName = "TABULA.HIS";
// The rows of the history's chart on the terminal: 14 rows give the line 56
// braille dots of height, enough to tell a change of a few points in a
// career of hundreds, and leave the table above it in view.
constexpr int kHistoryChartRows = 14;
constexpr platform::KnownOption kOptions[] = {{"--dir", true},   {"--fed", true}, {"--count", true},
                                             {"--rating", true}, {"--csv"},       {"--all"},
                                             {"--full"},        {"--since", true}, {"--svg", true}};
constexpr std::string_view kFullCsvFields =
    ",fide_id_full,standard,standard_games,standard_k,rapid,rapid_games,rapid_k,blitz,"
    "blitz_games,blitz_k";
constexpr std::string_view kCardCsvHeader =
    "fide_id,name,federation,sex,birth_year,title,women_title,other_titles,foa_title,woman,"
    "inactive,standard,standard_games,standard_k,standard_world_rank,standard_federation_rank,"
    "rapid,rapid_games,rapid_k,rapid_world_rank,rapid_federation_rank,blitz,blitz_games,blitz_k,"
    "blitz_world_rank,blitz_federation_rank";

using platform::Format;
using platform::Tr;
using platform::TrN;

std::string NeedsFreshImport() {
  return Tr("missing: the list must be imported again with tabula-import (the archive does not "
            "hold the players' whole FIDE card)");
}

struct Request {
  std::string command;  // find, id, top
  std::string argument;
  std::optional<std::string> dir;
  std::optional<std::string> fed;
  std::optional<std::string> count;
  std::optional<std::string> rating;  // top: standard, rapid or blitz
  bool csv = false;
  bool all = false;
  bool full = false;  // the CSV rows with every rating of the companion
  std::optional<std::string> since;  // top gainers: the earlier month
  std::optional<std::string> svg;    // history: the file of the chart
};

std::string ProblemWords(const platform::ArgumentProblem& problem) {
  using Kind = platform::ArgumentProblem::Kind;
  if (problem.kind == Kind::kMissingValue) return Format(Tr("%s needs a value"), {problem.option});
  if (problem.kind == Kind::kUnwantedValue) return Format(Tr("%s takes no value"), {problem.option});
  if (problem.kind == Kind::kRepeated) return Format(Tr("%s repeated"), {problem.option});
  return Format(Tr("unknown option %s"), {problem.option});
}

// Splits the arguments into a Request; "" or what is wrong with them.
std::string Parse(const std::vector<std::string>& args, Request* request) {
  platform::ArgumentProblem problem;
  std::optional<platform::Arguments> read = platform::ReadArguments(args, kOptions, &problem);
  if (!read) return ProblemWords(problem);
  request->dir = read->Value("--dir");
  request->fed = read->Value("--fed");
  request->count = read->Value("--count");
  request->csv = read->Has("--csv");
  request->all = read->Has("--all");
  request->rating = read->Value("--rating");
  request->full = read->Has("--full");
  request->since = read->Value("--since");
  request->svg = read->Value("--svg");
  const std::vector<std::string>& words = read->words;
  if (words.empty()) return Tr("missing command");
  request->command = words[0];
  if (request->command != "find" && request->command != "id" && request->command != "top" &&
      request->command != "card" && request->command != "history") {
    return Format(Tr("unknown command %s"), {request->command});
  }
  if (words.size() != 2) return Format(Tr("%s needs one argument"), {request->command});
  request->argument = words[1];
  if (request->command != "top" && (request->all || request->count)) {
    return Tr("--all and --count apply only to top");
  }
  if ((request->command == "id" || request->command == "card" || request->command == "history") &&
      request->fed) {
    return Format(Tr("--fed does not apply to %s"), {request->command});
  }
  const bool gainers = request->command == "top" && request->argument == "gainers";
  if (request->rating && request->command != "top" && request->command != "history") {
    return Tr("--rating applies only to top and history");
  }
  if (request->since && !gainers) return Tr("--since applies only to top gainers");
  if (request->svg && request->command != "history") return Tr("--svg applies only to history");
  if (request->svg && request->svg->empty()) return Tr("--svg needs a file");
  if (request->full && (gainers || request->command == "history")) {
    return Tr("--full applies with --csv to find, id and top");
  }
  if (request->rating && *request->rating != "standard" && *request->rating != "rapid" &&
      *request->rating != "blitz") {
    return Tr("--rating takes standard, rapid or blitz");
  }
  if (request->full && (!request->csv || request->command == "card")) {
    return Tr("--full applies with --csv to find, id and top");
  }
  if (request->all && request->fed) return Tr("--fed and --all together");
  return "";
}

// One CSV field as RFC 4180 writes it: quoted when it holds a comma, a
// quote or a line break, with each quote doubled.
void AppendCsvField(std::string* line, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    *line += field;
    return;
  }
  *line += '"';
  for (char c : field) {
    if (c == '"') *line += '"';
    *line += c;
  }
  *line += '"';
}

// Thrown when the archive cannot give the answer: the file and the trouble.
struct Unusable {
  std::string file;
  std::string problem;
};

// Where the answer goes: aligned lines or CSV rows on standard output.
class Printer {
 public:
  Printer(platform::WritableFile& out, bool csv, bool ranked, std::string current_year)
      : out_(out), csv_(csv), ranked_(ranked), current_year_(std::move(current_year)) {}

  // With --full: the companion that gives every rating of each row.
  void SetCompanion(archive::Companion* companion) { companion_ = companion; }

  // The screens' listing line (first column included), or the CSV row.
  // `record_number` finds the player in the companion.
  void Player(const PlayerRecord& record, std::string_view listing_line, std::uint64_t rank = 0,
              std::uint64_t world_rank = 0, std::uint32_t record_number = 0) {
    if (printed_ == 0 && csv_) {
      if (ranked_) Write("rank,world_rank,");
      Write(kCsvHeader);
      if (companion_ != nullptr) Write(kFullCsvFields);
      Write("\r\n");
    }
    ++printed_;
    if (!csv_) {
      std::string_view line = listing_line;
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      Write(platform::Cp437ToUtf8(line));
      Write("\n");
      return;
    }
    std::string row;
    if (ranked_) row += std::to_string(rank) + "," + std::to_string(world_rank) + ",";
    using archive::TrimmedField;
    const std::string fields[] = {
        std::string(TrimmedField(record.code())),
        std::string(TrimmedField(record.name())),
        std::string(TrimmedField(record.title())),
        std::string(TrimmedField(record.federation())),
        std::string(TrimmedField(record.rating())),
        std::string(TrimmedField(record.games())),
        TrimmedField(record.birthDate()).empty()
            ? ""
            : rankings::BirthYear(record.birthDate(), current_year_),
        std::string(TrimmedField(record.flag())),
    };
    for (const std::string& field : fields) {
      if (&field != &fields[0]) row += ',';
      AppendCsvField(&row, platform::Cp437ToUtf8(field));
    }
    if (companion_ != nullptr) {
      archive::CompanionPlayer player;
      if (!companion_->Read(record_number, &player)) {
        throw Unusable{"TABULA.REC", Tr("unreadable")};
      }
      row += "," + (player.row.id == 0 ? std::string() : std::to_string(player.row.id));
      for (int kind = 0; kind < 3; ++kind) {
        auto number = [](std::uint32_t n) { return n == 0 ? std::string() : std::to_string(n); };
        row += "," + number(player.row.rating[kind]) + "," +
               number(player.row.rating[kind] ? player.row.games[kind] : 0) + "," +
               number(player.row.k[kind]);
      }
    }
    row += "\r\n";
    Write(row);
  }

  // Text of an answer of its own, written as it is.
  void Text(std::string_view text) {
    Write(text);
    ++printed_;
  }

  // A card, as lines or as a CSV row; the lines end with `history_line`
  // (UTF-8) when it is not empty.
  void Card(const PlayerRecord& record, const archive::CompanionPlayer& player,
            const consult::CardRanks& ranks, int current_year, const std::string& history_line) {
    if (csv_) {
      if (printed_ == 0) {
        Write(kCardCsvHeader);
        Write("\r\n");
      }
      auto number = [](std::uint64_t n) { return n == 0 ? std::string() : std::to_string(n); };
      std::vector<std::string> fields = {
          number(player.row.id),
          platform::Cp437ToUtf8(std::string(archive::TrimmedField(record.name()))),
          std::string(player.row.federation.data(), 3),
          player.sex() == archive::Sex::kFemale ? "F" : player.sex() == archive::Sex::kMale ? "M" : "",
          number(player.row.birth_year),
          player.title,
          player.women_title,
          player.other_titles,
          player.foa_title,
          player.woman() ? "1" : "0",
          player.inactive() ? "1" : "0"};
      for (int kind = 0; kind < 3; ++kind) {
        fields.push_back(number(player.row.rating[kind]));
        fields.push_back(number(player.row.rating[kind] ? player.row.games[kind] : 0));
        fields.push_back(number(player.row.k[kind]));
        fields.push_back(number(ranks.world[kind]));
        fields.push_back(number(ranks.federation[kind]));
      }
      std::string row;
      for (const std::string& field : fields) {
        if (!row.empty() || &field != &fields[0]) row += ',';
        AppendCsvField(&row, field);
      }
      Write(row + "\r\n");
    } else {
      if (printed_ > 0) Write("\n");
      for (const std::string& line : consult::CardLines(record, player, ranks, current_year)) {
        std::string_view text = line;
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        Write(platform::Cp437ToUtf8(text));
        Write("\n");
      }
      if (!history_line.empty()) Write(history_line + "\n");
    }
    ++printed_;
  }

  std::uint64_t printed() const { return printed_; }
  // 0, or the errno of the first failed write.
  int Finish() {
    if (error_ == 0) error_ = out_.Flush();
    return error_;
  }

 private:
  void Write(std::string_view text) {
    if (error_ == 0) error_ = out_.Append(text);
  }

  platform::WritableFile& out_;
  bool csv_;
  bool ranked_;
  std::string current_year_;
  archive::Companion* companion_ = nullptr;
  std::uint64_t printed_ = 0;
  int error_ = 0;
};


std::string RebuildHint() { return Format(Tr("rebuild the keys (%s)"), {shell::kRebuildCommand}); }

std::string SystemWords(int error) {
  return error == ENOENT ? Tr("missing") : platform::ErrorText(error);
}

std::string StatusProblem(IndexStatus status) {
  return Format(Tr("unusable (status %s): %s"),
                {std::to_string(static_cast<int>(status)), RebuildHint()});
}

// Why the set cannot be trusted, in the program's words.
Unusable Words(const archive::Problem& problem, std::uint64_t records = 0) {
  const std::string& file = problem.file();
  switch (problem.kind()) {
    case archive::ProblemKind::kEmpty:
      return {file, Tr("missing: the folder holds no archive")};
    case archive::ProblemKind::kMissing:
      return {file, archive::IsSetFile(file, archive::kPlayerFileExtension) ? std::string(Tr("missing"))
                                           : Format(Tr("missing: %s"), {RebuildHint()})};
    case archive::ProblemKind::kUnreadable:
      return {file, SystemWords(problem.system_error())};
    case archive::ProblemKind::kDamaged:
      if (archive::IsSetFile(file, archive::kPlayerFileExtension)) {
        return {file, Format(Tr("%s bytes after the last record: damaged file"), {problem.detail()})};
      }
      if (archive::IsSetFile(file, archive::kIdIndexExtension)) {
        const std::string& d = problem.detail();
        return {file, d == "order"    ? Tr("entries out of order")
                      : d == "record" ? Tr("record number outside the player file")
                                      : Tr("not a valid index of FIDE IDs")};
      }
      return {file, Format(Tr("damaged (%s): %s"), {problem.detail(), RebuildHint()})};
    case archive::ProblemKind::kCountMismatch:
      return {"TABULA.KEY", Format(Tr("indexes %s records, TABULA.TXT has %s: %s"),
                                   {problem.detail(), std::to_string(records), RebuildHint()})};
    case archive::ProblemKind::kOtherList:
      if (archive::IsSetFile(file, archive::kIdIndexExtension)) return {file, Format(Tr("does not match TABULA.TXT: %s"), {RebuildHint()})};
      return {file, Format(Tr("not the list TABULA.IDX was built from, which is rebuilt with the "
                              "keys: %s"),
                           {RebuildHint()})};
    case archive::ProblemKind::kEdited:
      return {file, Format(Tr("changed after the keys were built: %s"), {RebuildHint()})};
    case archive::ProblemKind::kMixedSet:
      return {file, Format(Tr("not of the same archive as TABULA.TXT: %s"), {RebuildHint()})};
    case archive::ProblemKind::kInterruptedCommit:
      return {file, Format(Tr("update interrupted, cannot be completed here%s: run tabula-import "
                              "or FPI again in a writable folder"),
                           {problem.system_error() != 0
                                ? " (" + platform::ErrorText(problem.system_error()) + ")"
                                : std::string()})};
    default:
      return {file, Tr("unusable")};
  }
}

// Why the rating history cannot give the answer.
Unusable HistoryWords(const archive::Problem& problem) {
  switch (problem.kind()) {
    case archive::ProblemKind::kMissing:
      return {problem.file(),
              Tr("missing: the folder has no rating history; fill it with tabula-import --history "
                 "FOLDER FILES... or tabula-import --download --month YYYY-MM --to YYYY-MM FOLDER")};
    case archive::ProblemKind::kUnreadable:
      return {problem.file(), SystemWords(problem.system_error())};
    case archive::ProblemKind::kDamaged:
      return {problem.file(), Format(Tr("damaged rating history (%s)"), {problem.detail()})};
    default:
      return {problem.file(), Tr("unusable")};
  }
}

// An untrusted set ends the answer with its reason; a commit that could not
// be completed, with the set in place still whole, is said on standard
// error and answered from.
void Trust(const archive::ReadSetResult& opened, platform::WritableFile& err) {
  const archive::SetCheck& check = opened.check;
  if (!check.problem.ok()) {
    throw Words(check.problem.kind() == archive::ProblemKind::kInterruptedCommit &&
                        !opened.completion.ok()
                    ? opened.completion
                    : check.problem,
                check.records);
  }
  if (opened.interrupted_commit) {
    Unusable note = Words(opened.completion.ok() ? archive::Problem(
                                                       archive::ProblemKind::kInterruptedCommit,
                                                       archive::CommitMarkerName("TABULA"))
                                                 : opened.completion);
    err.Append("tabula: " +
               Format(Tr("%s: %s; answered from the previous archive"), {note.file, note.problem}) +
               "\n");
  }
}

// Opens the key file pair and the player file as the screens do, as one
// set, and trusts it only as the one check says.
void OpenArchive(archive::Archive& archive, platform::WritableFile& err) {
  archive.OpenArchive();
  Trust(archive.CheckArchive(), err);
  if (archive.status() != IndexStatus::kOk) {
    throw Unusable{"TABULA.KEY", archive.status() == IndexStatus::kOpenFailed
                                     ? Format(Tr("missing or cannot be opened: %s"), {RebuildHint()})
                                     : StatusProblem(archive.status())};
  }
}

// The statuses with which a get or a step leaves the key file usable.
void CheckWalkStatus(IndexStatus status) {
  switch (status) {
    case IndexStatus::kOk:
    case IndexStatus::kBetween:
    case IndexStatus::kBeforeFirst:
    case IndexStatus::kAfterLast:
    case IndexStatus::kNoRecords:
      return;
    default:
      throw Unusable{"TABULA.KEY", StatusProblem(status)};
  }
}

std::optional<std::string> InCodePage(const std::string& text, std::string* problem,
                                      std::string_view what) {
  std::optional<std::string> converted = platform::Utf8ToCp437(text);
  if (!converted) *problem = Format(Tr("%s has characters that the archive does not hold"), {what});
  return converted;
}

// The companion of the set that `archive` opened; a line and exit 3 when it
// has none.
std::unique_ptr<archive::Companion> OpenCompanion(platform::FileSystem& files,
                                                  archive::Archive& archive) {
  std::unique_ptr<archive::Companion> companion;
  const auto& manifest = archive.CheckArchive().manifest;
  archive::Problem problem =
      manifest ? archive::Companion::Open(files, std::string(archive::kArchiveBase), &companion,
                                          &*manifest)
               : archive::Problem(archive::ProblemKind::kMissing, "TABULA.REC");
  if (problem.kind() == archive::ProblemKind::kMissing) {
    throw Unusable{"TABULA.REC", NeedsFreshImport()};
  }
  if (!problem.ok()) throw Words(problem);
  return companion;
}

std::unique_ptr<archive::Companion> FullCompanion(const Request& request,
                                                  platform::FileSystem& files,
                                                  archive::Archive& archive) {
  return request.full ? OpenCompanion(files, archive) : nullptr;
}

int Find(const Request& request, platform::FileSystem& files, Printer& printer,
         std::string* usage_problem, platform::WritableFile& err) {
  std::optional<std::string> surname = InCodePage(request.argument, usage_problem, Tr("the surname"));
  std::optional<std::string> nation =
      InCodePage(request.fed.value_or(""), usage_problem, Tr("the federation"));
  if (!surname || !nation) return kUsageError;
  // The limits of the search screen's two fields.
  if (surname->empty() || surname->size() > static_cast<std::size_t>(consult::kSurnameWidth) ||
      surname->front() == ' ') {
    *usage_problem = Tr("the surname has 1 to 8 characters and does not start with a space");
    return kUsageError;
  }
  if (nation->size() > static_cast<std::size_t>(consult::kNationWidth)) {
    *usage_problem = Tr("the federation has 3 characters at most");
    return kUsageError;
  }
  archive::Archive archive(files);
  OpenArchive(archive, err);
  std::unique_ptr<archive::Companion> companion = FullCompanion(request, files, archive);
  printer.SetCompanion(companion.get());
  const consult::SearchRequest search = consult::MakeSearchRequest(*surname, *nation);
  const bool found = consult::FindFirstEntry(archive, search);
  CheckWalkStatus(archive.status());
  if (!found) return kNothingMatched;
  std::string line;
  const consult::WalkEnd end = consult::WalkMatchesForward(archive, true, [&] {
    PlayerRecord record;
    const consult::Outcome outcome = consult::ExamineCurrentEntry(archive, search, &record);
    if (outcome == consult::Outcome::Shown) {
      archive::FormatListingLine(record.code(), record, &line);
      printer.Player(record, line, 0, 0, archive.RecordNumber());
    }
    return consult::Examination{outcome};
  });
  if (end == consult::WalkEnd::kKeyEnded) CheckWalkStatus(archive.status());
  return printer.printed() > 0 ? kPrinted : kNothingMatched;
}

// The set opened as one step for lookups by FIDE ID: the player file, and
// the companion when the set has one, else the ID index.
struct IdLookup {
  std::unique_ptr<platform::RandomAccessFile> player_file;
  std::unique_ptr<archive::Companion> companion;
  std::optional<archive::IdIndex> index;
  archive::Problem companion_problem;
};

// Opens `lookup` (not yet opened); a set that cannot be trusted ends the
// answer.
void OpenIdLookup(platform::FileSystem& files, platform::WritableFile& err, IdLookup* lookup) {
  int open_error = 0;
  const archive::ReadSetResult opened = archive::ReadSet(
      files, std::string(archive::kArchiveBase), [](int) { return true; }, [&] {
        open_error = files.OpenForReading(archive::kPlayerFileName, &lookup->player_file);
        lookup->companion_problem = archive::Companion::Open(
            files, std::string(archive::kArchiveBase), &lookup->companion);
        if (open_error == 0 && !lookup->companion) {
          lookup->index.emplace(files, archive::kIdIndexFileName, *lookup->player_file);
        }
      });
  Trust(opened, err);
  if (open_error != 0) throw Unusable{archive::kPlayerFileName, SystemWords(open_error)};
}

// The records of the players with FIDE ID `id` (digits without leading
// zeros): through the companion when the set has one (every ID, nine digits
// included), else through the ID index (the record's code, 8 digits at
// most). Without the companion, `needs_companion` or a longer ID ends the
// answer.
std::vector<std::uint32_t> FindInLookup(IdLookup& lookup, const std::string& id,
                                        bool needs_companion) {
  if (!lookup.companion && (needs_companion || id.size() > archive::kIdLength)) {
    if (lookup.companion_problem.kind() == archive::ProblemKind::kMissing) {
      throw Unusable{"TABULA.REC", NeedsFreshImport()};
    }
    throw Words(lookup.companion_problem);
  }
  if (lookup.companion) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (error != std::errc() || value == 0 || value > UINT32_MAX) return {};
    return lookup.companion->FindId(static_cast<std::uint32_t>(value));
  }
  std::vector<std::uint32_t> records = lookup.index->Find(id);
  if (lookup.index->state() != archive::IdIndex::State::kUsable) throw Words(lookup.index->problem());
  return records;
}

// The records of the players with FIDE ID `id`, from the set opened as one
// step (FindInLookup). `lookup` stays open on that set.
std::vector<std::uint32_t> FindById(const std::string& id, platform::FileSystem& files,
                                    platform::WritableFile& err, bool needs_companion,
                                    IdLookup* lookup) {
  OpenIdLookup(files, err, lookup);
  return FindInLookup(*lookup, id, needs_companion);
}

PlayerRecord ReadRecord(platform::RandomAccessFile& player_file, std::uint32_t number) {
  PlayerRecord record;
  std::span bytes(reinterpret_cast<std::uint8_t*>(record.raw.data()), record.raw.size());
  platform::ReadResult read =
      player_file.ReadAt(std::uint64_t{number - 1} * archive::kPlayerRecordSize, bytes);
  if (read.error != 0 || read.bytes != bytes.size()) {
    throw Unusable{archive::kPlayerFileName, platform::ErrorText(read.error != 0 ? read.error : EIO)};
  }
  return record;
}

bool IsFideId(const std::string& id, std::string* usage_problem) {
  if (id.empty() || id.size() > 10 || id.find_first_not_of("0123456789") != std::string::npos) {
    *usage_problem = Tr("the FIDE ID is made of digits (10 at most)");
    return false;
  }
  return true;
}

int Id(const Request& request, platform::FileSystem& files, Printer& printer,
       std::string* usage_problem, platform::WritableFile& err) {
  const std::string& id = request.argument;
  if (!IsFideId(id, usage_problem)) return kUsageError;
  IdLookup lookup;
  const std::vector<std::uint32_t> records = FindById(id, files, err, request.full, &lookup);
  if (request.full) printer.SetCompanion(lookup.companion.get());
  std::string line;
  for (std::uint32_t number : records) {
    const PlayerRecord record = ReadRecord(*lookup.player_file, number);
    archive::FormatListingLine(record.code(), record, &line);
    printer.Player(record, line, 0, 0, number);
  }
  return records.empty() ? kNothingMatched : kPrinted;
}

// The history opened for an answer; a missing, unreadable or damaged one
// ends it (one line naming the file and how to fill it).
std::unique_ptr<archive::History> OpenHistory(platform::FileSystem& files) {
  std::unique_ptr<archive::History> history;
  const archive::Problem problem =
      archive::History::Open(files, std::string(archive::kArchiveBase), &history);
  if (problem.ok()) return history;
  throw HistoryWords(problem);
}

// The card's line of the rating history, in the characters the terminal
// shows: UTF-8 blocks under a UTF-8 locale, else the screen's code page 437
// heights as the rest of the card. "" without a history; a history that
// cannot be read is said on standard error and leaves the card without it.
std::string CardHistoryLine(platform::FileSystem& files, std::uint32_t id,
                            const platform::OutputTerminal& terminal, platform::WritableFile& err) {
  std::unique_ptr<archive::History> history;
  const archive::Problem problem =
      archive::History::Open(files, std::string(archive::kArchiveBase), &history);
  if (problem.kind() == archive::ProblemKind::kMissing || id == 0) return "";
  std::string line;
  if (!problem.ok() ||
      !consult::HistoryLine(*history, id,
                            terminal.utf8 ? chart::Glyphs::kBlocks : chart::Glyphs::kCp437, &line)) {
    const Unusable words = problem.ok() ? Unusable{kHistoryFileName, Tr("damaged rating history")}
                                        : HistoryWords(problem);
    err.Append("tabula: " + words.file + ": " + words.problem + "\n");
    return "";
  }
  return terminal.utf8 ? line : platform::Cp437ToUtf8(line);
}

int Card(const Request& request, platform::FileSystem& files, Printer& printer,
         const std::string& current_year, std::string* usage_problem, platform::WritableFile& err,
         const platform::OutputTerminal& terminal) {
  const std::string& id = request.argument;
  if (!IsFideId(id, usage_problem)) return kUsageError;
  IdLookup lookup;
  const std::vector<std::uint32_t> records = FindById(id, files, err, true, &lookup);
  for (std::uint32_t number : records) {
    const PlayerRecord record = ReadRecord(*lookup.player_file, number);
    archive::CompanionPlayer player;
    consult::CardRanks ranks;
    if (!lookup.companion->Read(number, &player) ||
        !consult::RankPlayer(*lookup.companion, number, player.row, &ranks)) {
      throw Unusable{"TABULA.REC", Tr("unreadable")};
    }
    const std::string history_line =
        request.csv ? "" : CardHistoryLine(files, player.row.id, terminal, err);
    printer.Card(record, player, ranks, std::stoi(current_year), history_line);
  }
  return records.empty() ? kNothingMatched : kPrinted;
}

// A ranking by the rapid or the blitz rating, which only the companion
// holds: the players in the order of that rating, then of record number
// from the last, as the walk of the standard rating goes, with the ranking
// screens' category test, ranks and federation test; each line shows that
// rating and its games.
int TopByCompanion(archive::Companion& companion, int rating_kind,
                   const rankings::RankingKind& kind, const std::string& federation,
                   const std::string& current_year, std::uint64_t count, archive::Archive& archive,
                   Printer& printer) {
  // The ranking's rating and games, read a column at a time.
  std::vector<std::uint16_t> ratings, games;
  if (!companion.Column16(rating_kind, &ratings) || !companion.Column16(4 + rating_kind, &games)) {
    throw Unusable{"TABULA.REC", Tr("unreadable")};
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order;  // rating, record
  order.reserve(ratings.size());
  for (std::uint32_t i = 0; i < ratings.size(); ++i) order.emplace_back(ratings[i], i + 1);
  archive::StableSortByKey32(order, [](const auto& item) { return item.first; });
  const rankings::CategoryTest in_category(kind.category, current_year);
  const std::string blanks36(36, ' ');
  std::string rank_buffer, line;
  std::uint64_t rank = 0;
  for (auto it = order.rbegin(); it != order.rend() && printer.printed() < count; ++it) {
    const std::uint32_t number = it->second;
    PlayerRecord record = archive.ReadPlayerRecord(number);
    // The line shows the rating of the ranking, and its games.
    const std::uint16_t rating = ratings[number - 1];
    archive::RecordBuilder(record.raw.data())
        .Number(archive::kRatingField, std::min<std::uint16_t>(rating, 9999), true)
        .Number(archive::kGamesField,
                rating == 0 ? 0 : std::min<std::uint16_t>(games[number - 1], 999), true);
    if (!in_category(record)) continue;
    ++rank;
    if (!federation.empty() && record.federation() != federation) continue;
    archive::FormatListingLine(rankings::RankText(rank, blanks36, &rank_buffer), record, &line);
    printer.Player(record, line, printer.printed() + 1, rank, number);
  }
  return printer.printed() > 0 ? kPrinted : kNothingMatched;
}

// The archive's names by FIDE ID, for the answers from the history, which
// name a player when the archive has him: none when the folder holds no
// usable archive or the archive lacks him (an ID of nine digits needs the
// companion).
class NameBook {
 public:
  NameBook(platform::FileSystem& files, platform::WritableFile& err) {
    try {
      OpenIdLookup(files, err, &lookup_);
      usable_ = true;
    } catch (const Unusable&) {
    }
  }

  // The name in UTF-8, "" when there is none.
  std::string Name(std::uint32_t id) {
    if (!usable_ || id == 0) return "";
    const std::string digits = std::to_string(id);
    if (!lookup_.companion && digits.size() > archive::kIdLength) return "";
    try {
      const std::vector<std::uint32_t> records = FindInLookup(lookup_, digits, false);
      if (records.empty()) return "";
      const PlayerRecord record = ReadRecord(*lookup_.player_file, records.front());
      return platform::Cp437ToUtf8(archive::TrimmedField(record.name()));
    } catch (const Unusable&) {
      usable_ = false;
      return "";
    }
  }

 private:
  IdLookup lookup_;
  bool usable_ = false;
};

int RatingKind(const Request& request) {
  return !request.rating || *request.rating == "standard" ? 0 : *request.rating == "rapid" ? 1 : 2;
}

std::size_t CodePoints(std::string_view utf8) {
  std::size_t points = 0;
  for (unsigned char c : utf8) points += (c & 0xC0) != 0x80;
  return points;
}

// `text` padded with blanks to `width` code points (UTF-8), on the left
// when `right`.
std::string Pad(std::string text, std::size_t width, bool right = false) {
  const std::size_t points = CodePoints(text);
  if (points >= width) return text;
  const std::string blanks(width - points, ' ');
  return right ? blanks + text : text + blanks;
}

// `tabula history ID`: the player's months from the first he was listed,
// as CSV, or as a heading, a table and a chart of one rating; --svg writes
// that chart as a picture too.
int HistoryAnswer(const Request& request, platform::FileSystem& files, platform::FileSystem& here,
                  Printer& printer, std::string* usage_problem, platform::WritableFile& err,
                  const platform::OutputTerminal& terminal) {
  if (!IsFideId(request.argument, usage_problem)) return kUsageError;
  std::uint64_t value = 0;
  std::from_chars(request.argument.data(), request.argument.data() + request.argument.size(), value);
  if (value == 0 || value > UINT32_MAX) {
    *usage_problem = Tr("the FIDE ID is a number from 1 to 4294967295");
    return kUsageError;
  }
  const std::uint32_t id = static_cast<std::uint32_t>(value);
  const int kind = RatingKind(request);
  std::unique_ptr<archive::History> history = OpenHistory(files);
  std::vector<archive::PlayerMonth> all;
  if (!history->Player(id, &all)) throw Unusable{kHistoryFileName, Tr("damaged rating history")};
  const std::vector<archive::PlayerMonth> months = consult::FromFirstListed(std::move(all));
  if (months.empty()) {
    err.Append("tabula: " +
               Format(Tr("FIDE ID %s is not in the rating history"), {std::to_string(id)}) + "\n");
    return kNothingMatched;
  }
  const std::vector<chart::MonthlyRating> series = consult::RatingSeries(months, kind);
  const std::string name = NameBook(files, err).Name(id);
  const std::string id_text = std::to_string(id);
  const std::string kind_name = Tr(kRatingKindNames[kind]);

  if (request.csv) {
    printer.Text(HistoryCsv(months));
  } else {
    const std::array<char, 3>& fed = months.back().federation;
    std::string federation(fed.data(), 3);
    while (!federation.empty() && federation.back() == ' ') federation.pop_back();
    if (federation.empty()) federation = "-";
    std::string text =
        (name.empty() ? Format(Tr("FIDE ID %1$s, federation %2$s"), {id_text, federation})
                      : Format(Tr("%1$s, FIDE ID %2$s, federation %3$s"), {name, id_text, federation})) +
        "\n\n";
    // The table: a month a line, a dash for no rating, the federation of
    // the months he was listed in.
    const std::string headers[] = {Tr("month"), Tr("standard"), Tr("rapid"), Tr("blitz"),
                                   Tr("federation")};
    std::size_t widths[5];
    std::string line;
    for (int c = 0; c < 5; ++c) {
      widths[c] = std::max<std::size_t>(CodePoints(headers[c]), 7);
      if (c > 0) line += "  ";
      line += Pad(headers[c], widths[c], c > 0 && c < 4);
    }
    text += line + "\n";
    for (const archive::PlayerMonth& month : months) {
      line = Pad(platform::MonthText(month.month), widths[0]);
      for (int k = 0; k < 3; ++k) {
        line += "  " + Pad(month.rating[k] == 0 ? "-" : std::to_string(month.rating[k]),
                           widths[k + 1], true);
      }
      line += "  " + (month.listed ? std::string(month.federation.data(), 3) : std::string("-"));
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\n";
    }
    // The chart: braille, the finest line, where the locale reads UTF-8;
    // elsewhere the filled blocks, whose few characters more fonts hold.
    text += "\n" + Format(Tr("%s rating"), {kind_name}) + "\n";
    for (std::string row : chart::DrawChart(series, terminal.columns, kHistoryChartRows,
                                            terminal.utf8 ? chart::Glyphs::kBraille
                                                          : chart::Glyphs::kBlocks)) {
      while (!row.empty() && row.back() == ' ') row.pop_back();
      text += row + "\n";
    }
    printer.Text(text);
  }

  if (request.svg) {
    const std::string title =
        name.empty() ? Format(Tr("FIDE ID %1$s, %2$s rating"), {id_text, kind_name})
                     : Format(Tr("%1$s (FIDE ID %2$s), %3$s rating"), {name, id_text, kind_name});
    const std::string svg = chart::ChartSvg(series, title);
    std::unique_ptr<platform::WritableFile> file;
    int error = here.Create(*request.svg, &file);
    if (error == 0) error = file->Append(svg);
    if (error == 0) error = file->Close();
    if (error != 0) throw Unusable{*request.svg, platform::ErrorText(error)};
    const std::string said = Format(Tr("chart written to %s"), {*request.svg}) + "\n";
    if (request.csv) {
      err.Append("tabula: " + said);
    } else {
      printer.Text(said);
    }
  }
  return kPrinted;
}

// --count N into `count` (left as it is without one); false, saying why,
// for anything but a number from 1 up.
bool ReadCount(const Request& request, std::uint64_t* count, std::string* usage_problem) {
  if (!request.count) return true;
  const std::string& text = *request.count;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *count);
  if (error != std::errc() || end != text.data() + text.size() || *count == 0) {
    *usage_problem = Tr("--count takes a number from 1 up");
    return false;
  }
  return true;
}

// The federation of --fed (Italy unless given, as the ranking menu has it),
// its three characters exactly as the record holds them; empty for --all.
std::optional<std::string> ReadFederation(const Request& request, std::string* usage_problem) {
  std::optional<std::string> federation =
      InCodePage(request.fed.value_or("ITA"), usage_problem, Tr("the federation"));
  if (!federation) return std::nullopt;
  if (federation->empty() || federation->size() > 3) {
    *usage_problem = Tr("the federation has 1 to 3 characters");
    return std::nullopt;
  }
  federation->resize(3, ' ');
  if (request.all) federation->clear();
  return federation;
}

// `tabula top gainers`: the players whose rating of one kind moved most
// between two months of the history that hold that kind.
int GainersAnswer(const Request& request, platform::FileSystem& files, Printer& printer,
                  std::string* usage_problem, platform::WritableFile& err) {
  // Who gained most, as a bulletin prints it: a short list unless asked.
  std::uint64_t count = kGainersShown;
  if (!ReadCount(request, &count, usage_problem)) return kUsageError;
  std::optional<std::string> federation = ReadFederation(request, usage_problem);
  if (!federation) return kUsageError;
  std::optional<platform::MonthNumber> since;
  if (request.since) {
    since = platform::ParseMonth(*request.since);
    if (!since) {
      *usage_problem = Tr("--since takes a month as YYYY-MM");
      return kUsageError;
    }
  }
  const int kind = RatingKind(request);
  const std::string kind_name = Tr(kRatingKindNames[kind]);
  std::unique_ptr<archive::History> history = OpenHistory(files);
  const std::vector<platform::MonthNumber> held = MonthsHolding(history->months(), kind);
  if (held.size() < 2) {
    err.Append("tabula: " +
               Format(TrN("the rating history holds %s month of %s ratings: two are needed",
                          "the rating history holds %s months of %s ratings: two are needed",
                          held.size()),
                      {std::to_string(held.size()), kind_name}) +
               "\n");
    return kNothingMatched;
  }
  const platform::MonthNumber later = held.back();
  platform::MonthNumber earlier = held[held.size() - 2];
  if (since) {
    if (*since >= later || std::find(held.begin(), held.end(), *since) == held.end()) {
      err.Append("tabula: " +
                 Format(Tr("--since %1$s: the rating history holds %2$s ratings of months from %3$s "
                           "to %4$s, and --since takes one before the last"),
                        {platform::MonthText(*since), kind_name, platform::MonthText(held.front()),
                         platform::MonthText(later)}) +
                 "\n");
      return kNothingMatched;
    }
    earlier = *since;
  }
  std::vector<Gain> gains;
  if (!Gainers(*history, kind, earlier, later, *federation, count, &gains)) {
    throw Unusable{kHistoryFileName, Tr("damaged rating history")};
  }
  if (gains.empty()) return kNothingMatched;
  NameBook names(files, err);
  const std::string from = platform::MonthText(earlier), to = platform::MonthText(later);
  std::string text;
  if (request.csv) {
    text = std::string(kGainersCsvHeader) + "\r\n";
  } else {
    text = Format(Tr("%1$s rating, %2$s to %3$s"), {kind_name, from, to}) + "\n";
  }
  std::uint64_t rank = 0;
  for (const Gain& gain : gains) {
    if (rank == count) break;
    ++rank;
    const std::string name = names.Name(gain.id);
    std::string fed(gain.federation.data(), 3);
    while (!fed.empty() && fed.back() == ' ') fed.pop_back();
    if (request.csv) {
      std::string row = std::to_string(rank) + "," + std::to_string(gain.id) + ",";
      AppendCsvField(&row, name);
      row += "," + fed + "," + from + "," + std::to_string(gain.earlier) + "," + to + "," +
             std::to_string(gain.later) + "," + std::to_string(gain.change()) + "\r\n";
      text += row;
    } else {
      std::string line = Pad(std::to_string(rank), 5, true) + "  " +
                         Pad(std::to_string(gain.id), 10, true) + "  " + Pad(name, 32) + "  " +
                         Pad(fed, 3) + "  " + Pad(std::to_string(gain.earlier), 4, true) + "  " +
                         Pad(std::to_string(gain.later), 4, true) + "  " +
                         Pad(SignedChange(gain.change()), 5, true);
      text += line + "\n";
    }
  }
  printer.Text(text);
  return kPrinted;
}

int Top(const Request& request, platform::FileSystem& files, Printer& printer,
        const std::string& current_year, std::string* usage_problem, platform::WritableFile& err) {
  const rankings::RankingKind* kind = rankings::FindRankingKind(request.argument);
  if (kind == nullptr) {
    *usage_problem = Format(Tr("unknown ranking %s"), {request.argument});
    return kUsageError;
  }
  std::uint64_t count = UINT64_MAX;
  if (!ReadCount(request, &count, usage_problem)) return kUsageError;
  std::optional<std::string> federation = ReadFederation(request, usage_problem);
  if (!federation) return kUsageError;

  archive::Archive archive(files);
  OpenArchive(archive, err);
  const std::string blanks36(36, ' ');
  const int rating_kind = !request.rating || *request.rating == "standard" ? 0
                          : *request.rating == "rapid"                      ? 1
                                                                            : 2;
  std::unique_ptr<archive::Companion> companion =
      request.full || rating_kind != 0 ? OpenCompanion(files, archive) : nullptr;
  if (request.full) printer.SetCompanion(companion.get());
  if (rating_kind != 0) {
    return TopByCompanion(*companion, rating_kind, *kind, *federation, current_year, count,
                          archive, printer);
  }
  rankings::RankingWalk walk(archive, *kind, *federation, current_year, blanks36);
  bool more = walk.Start();
  for (; more && printer.printed() < count; more = walk.Advance()) {
    if (walk.TakeRecord() == rankings::RankingWalk::Step::kListed) {
      printer.Player(walk.record(), walk.line(), printer.printed() + 1, walk.rank_count(),
                     walk.record_number());
    }
  }
  if (!more) CheckWalkStatus(walk.end_status());
  return printer.printed() > 0 ? kPrinted : kNothingMatched;
}

// Whether the answer reads few records: a lookup by ID, a search by surname,
// the first lines of a ranking of all federations (a category holds at
// least a few percent of the players). A whole ranking, or one of a single
// federation, may walk the whole list.
bool ReadsFew(const Request& request) {
  if (request.command == "top" && request.argument == "gainers") return false;
  if (request.command != "top") return true;
  std::uint64_t count = 0;
  const std::string text = request.count.value_or("");
  std::from_chars(text.data(), text.data() + text.size(), count);
  return request.all && count > 0 && count <= kFewLines;
}

}  // namespace

bool NamesAnAnswer(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.starts_with("--")) {
      if (platform::TakesNextArgument(arg, kOptions)) ++i;
      continue;
    }
    return arg == "find" || arg == "id" || arg == "top" || arg == "card" || arg == "history";
  }
  return false;
}

std::string AnswersUsage() { return shell::AnswersUsage(); }

int RunAnswer(const std::vector<std::string>& args, const Devices& devices) {
  Request request;
  std::string problem = Parse(args, &request);
  std::unique_ptr<platform::FileSystem> folder;
  platform::FileSystem* files = ReadsFew(request) ? &devices.lookup_files : &devices.files;
  std::string place;  // how a file of the archive is named in a message
  if (problem.empty() && request.dir) {
    if (request.dir->empty()) {
      problem = Tr("--dir needs a folder");
    } else {
      folder = platform::FolderFileSystem(*files, *request.dir);
      files = folder.get();
      place = *request.dir + (request.dir->ends_with('/') ? "" : "/");
    }
  }
  const std::string current_year = platform::CurrentYearText(devices.clock.Year());
  Printer printer(devices.out, request.csv, request.command == "top", current_year);
  int status = kUsageError;
  try {
    if (!problem.empty()) {
      status = kUsageError;
    } else if (request.command == "find") {
      status = Find(request, *files, printer, &problem, devices.err);
    } else if (request.command == "id") {
      status = Id(request, *files, printer, &problem, devices.err);
    } else if (request.command == "card") {
      status = Card(request, *files, printer, current_year, &problem, devices.err,
                    devices.terminal);
    } else if (request.command == "history") {
      status = HistoryAnswer(request, *files, devices.files, printer, &problem, devices.err,
                             devices.terminal);
    } else if (request.command == "top" && request.argument == "gainers") {
      status = GainersAnswer(request, *files, printer, &problem, devices.err);
    } else {
      status = Top(request, *files, printer, current_year, &problem, devices.err);
    }
  } catch (const Unusable& unusable) {
    printer.Finish();
    devices.err.Append("tabula: " + place + unusable.file + ": " + unusable.problem + "\n");
    devices.err.Flush();
    return kArchiveUnusable;
  } catch (const platform::Failure& failure) {
    printer.Finish();
    // "tabula: FILE: ...", the file named inside the --dir folder.
    std::string line = shell::FailureLine(failure);
    constexpr std::string_view kProgram = "tabula: ";
    if (line.starts_with(kProgram)) line.insert(kProgram.size(), place);
    devices.err.Append(line + "\n");
    devices.err.Flush();
    return kArchiveUnusable;
  }
  if (status == kUsageError) {
    devices.err.Append("tabula: " + problem + "\n" + Tr("usage:") + "\n" + AnswersUsage());
    devices.err.Flush();
    return kUsageError;
  }
  if (int e = printer.Finish()) {
    devices.err.Append("tabula: " + Format(Tr("standard output: %s"), {platform::ErrorText(e)}) + "\n");
    devices.err.Flush();
    return kArchiveUnusable;
  }
  devices.err.Flush();
  return status;
}

}  // namespace tabula::cli
