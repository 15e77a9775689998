#include "cli/answers.h"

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
#include "archive/radix_sort.h"
#include "archive/id_index.h"
#include "archive/player_file.h"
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
constexpr platform::KnownOption kOptions[] = {{"--dir", true},   {"--fed", true}, {"--count", true},
                                             {"--rating", true}, {"--csv"},       {"--all"},
                                             {"--full"}};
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
  const std::vector<std::string>& words = read->words;
  if (words.empty()) return Tr("missing command");
  request->command = words[0];
  if (request->command != "find" && request->command != "id" && request->command != "top" &&
      request->command != "card") {
    return Format(Tr("unknown command %s"), {request->command});
  }
  if (words.size() != 2) return Format(Tr("%s needs one argument"), {request->command});
  request->argument = words[1];
  if (request->command != "top" && (request->all || request->count)) {
    return Tr("--all and --count apply only to top");
  }
  if ((request->command == "id" || request->command == "card") && request->fed) {
    return Format(Tr("--fed does not apply to %s"), {request->command});
  }
  if (request->rating && request->command != "top") return Tr("--rating applies only to top");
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

  // A card, as lines or as a CSV row.
  void Card(const PlayerRecord& record, const archive::CompanionPlayer& player,
            const consult::CardRanks& ranks, int current_year) {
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

// The records of the players with FIDE ID `id`, from the set opened as one
// step: through the companion when the set has one (every ID, nine digits
// included), else through the ID index (the record's code, 8 digits at
// most). `player_file` and `companion` stay open on that set.
std::vector<std::uint32_t> FindById(const std::string& id, platform::FileSystem& files,
                                    platform::WritableFile& err, bool needs_companion,
                                    std::unique_ptr<platform::RandomAccessFile>* player_file,
                                    std::unique_ptr<archive::Companion>* companion) {
  std::optional<archive::IdIndex> index;
  int open_error = 0;
  archive::Problem companion_problem;
  const archive::ReadSetResult opened = archive::ReadSet(
      files, std::string(archive::kArchiveBase), [](int) { return true; }, [&] {
        open_error = files.OpenForReading(archive::kPlayerFileName, player_file);
        companion_problem = archive::Companion::Open(files, std::string(archive::kArchiveBase), companion);
        if (open_error == 0 && !*companion) {
          index.emplace(files, archive::kIdIndexFileName, **player_file);
        }
      });
  Trust(opened, err);
  if (open_error != 0) throw Unusable{archive::kPlayerFileName, SystemWords(open_error)};
  if (!*companion && (needs_companion || id.size() > archive::kIdLength)) {
    if (companion_problem.kind() == archive::ProblemKind::kMissing) {
      throw Unusable{"TABULA.REC", NeedsFreshImport()};
    }
    throw Words(companion_problem);
  }
  if (*companion) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (error != std::errc() || value == 0 || value > UINT32_MAX) return {};
    return (*companion)->FindId(static_cast<std::uint32_t>(value));
  }
  std::vector<std::uint32_t> records = index->Find(id);
  if (index->state() != archive::IdIndex::State::kUsable) throw Words(index->problem());
  return records;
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
  std::unique_ptr<platform::RandomAccessFile> player_file;
  std::unique_ptr<archive::Companion> companion;
  const std::vector<std::uint32_t> records =
      FindById(id, files, err, request.full, &player_file, &companion);
  if (request.full) printer.SetCompanion(companion.get());
  std::string line;
  for (std::uint32_t number : records) {
    const PlayerRecord record = ReadRecord(*player_file, number);
    archive::FormatListingLine(record.code(), record, &line);
    printer.Player(record, line, 0, 0, number);
  }
  return records.empty() ? kNothingMatched : kPrinted;
}

int Card(const Request& request, platform::FileSystem& files, Printer& printer,
         const std::string& current_year, std::string* usage_problem, platform::WritableFile& err) {
  const std::string& id = request.argument;
  if (!IsFideId(id, usage_problem)) return kUsageError;
  std::unique_ptr<platform::RandomAccessFile> player_file;
  std::unique_ptr<archive::Companion> companion;
  const std::vector<std::uint32_t> records =
      FindById(id, files, err, true, &player_file, &companion);
  for (std::uint32_t number : records) {
    const PlayerRecord record = ReadRecord(*player_file, number);
    archive::CompanionPlayer player;
    consult::CardRanks ranks;
    if (!companion->Read(number, &player) ||
        !consult::RankPlayer(*companion, number, player.row, &ranks)) {
      throw Unusable{"TABULA.REC", Tr("unreadable")};
    }
    printer.Card(record, player, ranks, std::stoi(current_year));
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

int Top(const Request& request, platform::FileSystem& files, Printer& printer,
        const std::string& current_year, std::string* usage_problem, platform::WritableFile& err) {
  const rankings::RankingKind* kind = rankings::FindRankingKind(request.argument);
  if (kind == nullptr) {
    *usage_problem = Format(Tr("unknown ranking %s"), {request.argument});
    return kUsageError;
  }
  std::uint64_t count = UINT64_MAX;
  if (request.count) {
    const std::string& text = *request.count;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count == 0) {
      *usage_problem = Tr("--count takes a number from 1 up");
      return kUsageError;
    }
  }
  // The ranking menu's default is Italy; a federation is its three letters
  // exactly as the record holds them.
  std::optional<std::string> federation = InCodePage(request.fed.value_or("ITA"), usage_problem,
                                                     Tr("the federation"));
  if (!federation) return kUsageError;
  if (federation->empty() || federation->size() > 3) {
    *usage_problem = Tr("the federation has 1 to 3 characters");
    return kUsageError;
  }
  federation->resize(3, ' ');
  if (request.all) federation->clear();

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
    return arg == "find" || arg == "id" || arg == "top" || arg == "card";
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
      status = Card(request, *files, printer, current_year, &problem, devices.err);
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
