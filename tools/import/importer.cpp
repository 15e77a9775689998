#include "import/importer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "archive/bytes.h"
#include "archive/archive_set.h"
#include "archive/archive_writer.h"
#include "archive/companion.h"
#include "archive/key_sort.h"
#include "archive/player_file.h"
#include "archive/player_keys.h"
#include "archive/radix_sort.h"
#include "import/list_source.h"
#include "import/player_record.h"
#include "import/summary.h"
#include "platform/memory.h"
#include "platform/translation.h"
#include "platform/utf8.h"

namespace tabula::import {

using platform::Format;
using platform::Tr;

namespace {

using archive::kPlayerRecordSize;

// Bytes of the list read at a time.
constexpr std::size_t kChunkSize = 8 << 20;
// No line of a rating list comes near this (they have 136 to 170 bytes);
// a longer one anywhere is refused.
constexpr std::size_t kLongestLine = 4096;
// Records handed to the file at a time.
constexpr std::size_t kRecordsPerWrite = 16384;

constexpr std::uint8_t kHasAnyRating = 1;
constexpr std::uint8_t kHasChosenRating = 2;

std::string SystemError(int error) { return platform::ErrorText(error); }

std::string Path(const std::string& folder, std::string_view name) {
  return (folder.empty() ? std::string(".") : folder) + "/" + std::string(name);
}

// The players of the list as records, in list order, with what the rest of
// the import needs of each.
struct Players {
  std::vector<char> records;  // kPlayerRecordSize each
  std::vector<std::uint32_t> ids;  // UINT32_MAX for an ID beyond any FIDE ID
  std::vector<std::uint8_t> ratings;  // kHasAnyRating | kHasChosenRating
  // What the records cannot hold of the combined list, for the companion:
  // a row a player, and the texts of their titles.
  std::vector<archive::CompanionRow> rows;
  std::string texts;
  // Names that are not plain ASCII wait for the file's encoding to be known.
  std::vector<std::pair<std::uint32_t, std::string>> pending_names;
  bool invalid_utf8 = false;
  std::uint64_t long_ids = 0;

  std::size_t size() const { return ids.size(); }
  // Room for `count` players in all. The companion's rows are made room for
  // by the first of them, once the layout is known.
  void Reserve(std::size_t count) {
    records.reserve(count * kPlayerRecordSize);
    ids.reserve(count);
    ratings.reserve(count);
    if (!rows.empty()) rows.reserve(count);
  }
  // Takes the players of `more`, which follow these in the list.
  void Append(Players&& more) {
    const auto offset = static_cast<std::uint32_t>(size());
    records.insert(records.end(), more.records.begin(), more.records.end());
    ids.insert(ids.end(), more.ids.begin(), more.ids.end());
    ratings.insert(ratings.end(), more.ratings.begin(), more.ratings.end());
    const auto text_offset = static_cast<std::uint32_t>(texts.size());
    for (archive::CompanionRow& row : more.rows) {
      if (row.text != archive::kNoText) row.text += text_offset;
      rows.push_back(row);
    }
    texts += more.texts;
    for (auto& [index, name] : more.pending_names) {
      pending_names.emplace_back(index + offset, std::move(name));
    }
    invalid_utf8 = invalid_utf8 || more.invalid_utf8;
    long_ids += more.long_ids;
  }
  char* Record(std::size_t i) { return records.data() + i * kPlayerRecordSize; }
  std::span<const std::uint8_t> RecordBytes(std::size_t i) const {
    return {reinterpret_cast<const std::uint8_t*>(records.data()) + i * kPlayerRecordSize,
            kPlayerRecordSize};
  }
};

// Reads the list line by line into Players.
class ListParser {
 public:
  // At most `limit` players go into `players`; a last line without its line
  // end is refused unless `accept_cut`.
  ListParser(RatingKind rating, Players* players, std::size_t limit, bool accept_cut)
      : rating_(rating), players_(players), limit_(limit), most_listed_(limit),
        accept_cut_(accept_cut) {}

  // A parser for lines further on in the same list, into `players`.
  ListParser(const ListParser& first, Players* players, std::size_t limit)
      : rating_(first.rating_), players_(players), limit_(limit),
        most_listed_(first.most_listed_), accept_cut_(first.accept_cut_), columns_(first.columns_),
        have_header_(first.have_header_) {}

  // Gives "" or the problem; line_number() is then the line's.
  std::string Line(std::string_view line, bool ended = true) {
    ++line_number_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kLongestLine) {
      return Format(Tr("longer than %s characters: not a rating list"),
                    {std::to_string(kLongestLine)});
    }
    if (line.find_first_not_of(" \t") == std::string_view::npos) return "";
    if (!ended && !accept_cut_) {
      return Tr("the list ends inside this line, without its line end: a list cut short "
                "(--force imports it anyway)");
    }
    std::string problem = have_header_ ? Player(line) : ReadHeader(line, &columns_);
    if (problem.empty() && have_header_) {
      ++players_read_;
      last_line_ = line_number_;
      last_length_ = line.size();
      short_lines_ += line.size() < columns_.width;
    }
    if (problem.empty()) have_header_ = true;
    return problem;
  }

  // The lines of `text` that end in a line end, or all of them when
  // `last`. Gives how many bytes were taken, and the first problem.
  std::size_t Lines(const char* text, std::size_t size, bool last, std::string* problem) {
    std::size_t at = 0;
    while (problem->empty()) {
      const char* newline = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
      if (newline == nullptr) break;
      std::size_t length = static_cast<std::size_t>(newline - text) - at;
      *problem = Line(std::string_view(text + at, length));
      at += length + 1;
    }
    if (last && problem->empty() && at < size) {
      *problem = Line(std::string_view(text + at, size - at), /*ended=*/false);
      at = size;
    }
    return at;
  }

  bool have_header() const { return have_header_; }
  void CountLines(std::uint64_t lines) { line_number_ += lines; }
  // Takes on what `later`, the parser of the lines after these, has seen.
  void Follow(const ListParser& later) {
    if (later.players_read_ > 0) {
      last_line_ = line_number_ + later.last_line_;
      last_length_ = later.last_length_;
    }
    line_number_ += later.line_number_;
    players_read_ += later.players_read_;
    short_lines_ += later.short_lines_;
    with_chosen_ += later.with_chosen_;
  }
  std::uint64_t with_chosen() const { return with_chosen_; }

  // In a list whose lines are padded to the header's width, the last line
  // alone shorter: a list cut short. "" or that, for "line N: ...".
  std::string CutShort() const {
    if (accept_cut_ || players_read_ < 2 || short_lines_ != 1 ||
        last_length_ >= columns_.width) {
      return "";
    }
    return Format(Tr("line %s: %s characters where every other line has %s: a list cut short "
                     "(--force imports it anyway)"),
                  {std::to_string(last_line_), std::to_string(last_length_),
                   std::to_string(columns_.width)});
  }

  std::string End() const {
    return have_header_ ? ""
                        : Tr("expected the header of a FIDE rating list, found an empty file");
  }

  const ListColumns& columns() const { return columns_; }
  std::uint64_t line_number() const { return line_number_; }

 private:
  std::string Player(std::string_view line) {
    ListPlayer player;
    if (std::string problem = ReadPlayerLine(columns_, line, &player); !problem.empty()) {
      return problem;
    }
    const std::size_t index = players_->size();
    if (index >= limit_) {
      return Format(Tr("more than %s players: longer than any rating list"),
                    {FormatCount(most_listed_)});
    }
    // Room grows with what was read, never past the limit.
    if (index == players_->ids.capacity()) {
      players_->Reserve(std::min(std::max<std::size_t>(index * 2, 16384), limit_));
    }
    players_->records.resize(players_->records.size() + kPlayerRecordSize);
    char buffer[archive::kNameField.width];
    std::string_view name;
    if (IsAscii(player.name)) {
      name = std::string_view(
          buffer, ToCp437(player.name, Encoding::kAscii, buffer, archive::kNameField.width));
    } else {
      players_->pending_names.emplace_back(static_cast<std::uint32_t>(index),
                                           std::string(player.name));
      if (!platform::IsValidUtf8(player.name)) players_->invalid_utf8 = true;
    }
    MakeRecord(player, rating_, name, players_->Record(index));
    players_->ids.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(player.id, UINT32_MAX)));
    if (!IdFitsCode(player.id)) ++players_->long_ids;
    std::uint8_t ratings = 0;
    if (player.rating[kStandard] || player.rating[kRapid] || player.rating[kBlitz]) {
      ratings |= kHasAnyRating;
    }
    if (player.rating[rating_]) {
      ratings |= kHasChosenRating;
      ++with_chosen_;
    }
    players_->ratings.push_back(ratings);
    if (columns_.layout == Layout::kCombined) AddRow(player);
    return "";
  }

  // The player's row of the companion: only the combined list has every
  // rating with its games and K apart.
  void AddRow(const ListPlayer& player) {
    archive::CompanionRow row;
    row.id = player.id <= UINT32_MAX ? static_cast<std::uint32_t>(player.id) : 0;
    for (int kind = 0; kind < 3; ++kind) {
      row.rating[kind] = static_cast<std::uint16_t>(std::min<std::uint32_t>(player.rating[kind], 65535));
      row.games[kind] = static_cast<std::uint16_t>(std::min<std::uint32_t>(player.games[kind], 65535));
      row.k[kind] = static_cast<std::uint8_t>(std::min<std::uint32_t>(player.factor[kind], 255));
    }
    const char sex = player.sex.empty() ? ' ' : player.sex[0];
    const archive::Sex kept_sex = sex == 'M' || sex == 'm'   ? archive::Sex::kMale
                                  : sex == 'F' || sex == 'f' ? archive::Sex::kFemale
                                                             : archive::Sex::kUnknown;
    row.sex_flags = archive::SexFlags(kept_sex, player.flag.find_first_of("wW") != std::string_view::npos,
                                      player.flag.find_first_of("iI") != std::string_view::npos);
    row.birth_year = static_cast<std::uint16_t>(player.birth_year);
    for (std::size_t i = 0; i < 3 && i < player.federation.size(); ++i) {
      row.federation[i] = player.federation[i];
    }
    const std::string titles = archive::TitlesText(player.title, player.women_title,
                                                   player.other_titles, player.foa_title);
    if (!titles.empty() && players_->texts.size() < UINT32_MAX - 256) {
      row.text = static_cast<std::uint32_t>(players_->texts.size());
      players_->texts += static_cast<char>(titles.size());
      players_->texts += titles;
    }
    // As much room as the records have, made once.
    if (players_->rows.capacity() < players_->ids.capacity()) {
      players_->rows.reserve(players_->ids.capacity());
    }
    players_->rows.push_back(row);
  }

  RatingKind rating_;
  Players* players_;
  std::size_t limit_;
  std::size_t most_listed_;
  bool accept_cut_;
  ListColumns columns_;
  bool have_header_ = false;
  std::uint64_t line_number_ = 0;
  // What tells a list cut short: the player lines, those shorter than the
  // header, and the last one.
  std::uint64_t players_read_ = 0;
  std::uint64_t short_lines_ = 0;
  std::uint64_t last_line_ = 0;
  std::size_t last_length_ = 0;
  std::uint64_t with_chosen_ = 0;
};

class Import {
 public:
  Import(platform::FileSystem& files, const std::string& list_path, const std::string& folder,
         platform::Progress* progress, const ImportOptions& options)
      : files_(files),
        list_path_(list_path),
        folder_(folder.empty() ? "." : folder),
        steps_(progress, options.cancelled),
        options_(options) {
    result_.rating = options.rating;
    result_.capacity = options.capacity != 0 ? options.capacity : archive::MaxPlayers();
  }

  ImportResult Run() {
    std::unique_ptr<platform::FolderLock> hold;
    if (options_.hold_folder) {
      archive::Problem held = archive::HoldFolder(files_, folder_, platform::LockMode::kExclusive,
                                                  options_.keep_waiting, &hold);
      if (held.kind() == archive::ProblemKind::kCancelled) {
        result_.outcome = ImportResult::Outcome::kCancelled;
        return result_;
      }
      if (!held.ok()) return Failed(HoldProblemWords(held, folder_));
    }
    // A commit that a killed run left half done is finished first.
    if (archive::Problem problem = archive::PrepareToWrite(files_, Path(folder_, archive::kArchiveBase));
        !problem.ok()) {
      return Failed(Format(Tr("%s: an earlier import was stopped halfway and cannot be completed "
                              "(%s); nothing replaced"),
                           {problem.file(), SystemError(problem.system_error())}));
    }
    if (!ReadList() || Cancelled() || !ChooseMonth()) return result_;
    // A past month's list goes into the history alone: it is not refused
    // for having fewer players than the archive, nor made the archive.
    // A history that cannot be read could not say whether the list is of
    // a past month: nothing is replaced until it is dealt with.
    bool older = false;
    if (!ReadNewestMonth(&older)) return result_;
    result_.history_only = options_.history_only || older;
    if (result_.history_only) {
      if (AddToTheHistory(HistoryRows(), /*after_archive=*/false)) {
        result_.outcome = ImportResult::Outcome::kDone;
      }
      return result_;
    }
    if (NotMuchSmallerThanTheArchive() && ChoosePlayers()) {
      // A combined list's month is added to the history while the keys are
      // built, and put in place once the set is; another list's after it.
      bool added = false;
      if (!players_.rows.empty()) {
        added = WriteArchive() && PutTheHistoryInPlace();
      } else {
        std::vector<archive::HistoryRow> rows = HistoryRows();
        added = WriteArchive() && AddToTheHistory(std::move(rows), /*after_archive=*/true);
      }
      if (added) result_.outcome = ImportResult::Outcome::kDone;
    }
    return result_;
  }

 private:
  ImportResult Failed(std::string message) {
    Fail(std::move(message));
    return result_;
  }
  bool Fail(std::string message) {
    result_.outcome = ImportResult::Outcome::kFailed;
    result_.message = "tabula-import: " + std::move(message);
    return false;
  }
  bool FailList(const std::string& problem) { return Fail(list_path_ + ": " + problem); }

  bool Cancelled() {
    if (!steps_.Cancelled()) return false;
    result_.outcome = ImportResult::Outcome::kCancelled;
    return true;
  }
  void Step(std::string_view what, std::uint64_t total) { steps_.Step(what, total); }
  void Advance(std::uint64_t done) { steps_.Advance(done); }

  // The list, read in chunks: the next chunk is read on a second thread
  // (unpacked, for a zip) while the lines of this one are parsed.
  bool ReadList() {
    std::unique_ptr<ListSource> source;
    if (std::string problem = OpenListSource(files_, list_path_, &source); !problem.empty()) {
      return FailList(problem);
    }
    result_.source_kind = source->Kind();
    if (source->Size() > kMostListBytes) {
      return FailList(Format(result_.source_kind == "zip"
                                 ? Tr("%s bytes unpacked, more than any rating list has: not a "
                                      "rating list")
                                 : Tr("%s bytes, more than any rating list has: not a rating list"),
                             {FormatCount(source->Size())}));
    }
    Step(Format(Tr("reading %s"), {list_path_}), source->Size());
    const std::size_t most_listed = static_cast<std::size_t>(
        options_.most_listed != 0 ? options_.most_listed : kMostListedPlayers);
    // Room for the players as the list's size promises (official lines are
    // about 160 bytes), never for more than a list can hold: the memory is
    // only reserved, and its pages are touched as players are read, so a
    // size that lies costs nothing. Past it, room grows as they are read.
    players_.Reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(source->Size() / 150 + 16, most_listed)));
    ListParser parser(options_.rating, &players_, most_listed, options_.force);
    auto line_problem = [&parser](const std::string& problem) {
      return Format(Tr("line %s: %s"), {std::to_string(parser.line_number()), problem});
    };
    // Two buffers: the next chunk is read into one while the lines of the
    // other are parsed. A chunk goes in after room for a line, where the
    // unfinished last line of the chunk before it is put.
    std::vector<char> buffers[2] = {std::vector<char>(kLongestLine + kChunkSize),
                                    std::vector<char>(kLongestLine + kChunkSize)};
    auto chunk = [&buffers](int b) { return std::span(buffers[b].data() + kLongestLine, kChunkSize); };
    int current = 0;
    std::size_t kept = 0, got = 0;
    std::uint64_t done = 0;
    std::string problem = source->Read(chunk(current), &got);
    while (true) {
      if (!problem.empty()) return FailList(problem);
      if (Cancelled()) return false;
      const char* text = buffers[current].data() + kLongestLine - kept;
      const std::size_t filled = kept + got;
      const bool end = got == 0;
      done += got;
      std::thread next;
      if (!end) next = std::thread([&, other = 1 - current] { problem = source->Read(chunk(other), &got); });
      std::string parse_problem;
      std::size_t at = ParseChunk(parser, text, filled, end, &parse_problem, most_listed);
      if (next.joinable()) next.join();
      if (!parse_problem.empty()) return FailList(line_problem(parse_problem));
      // A list that can no longer fit is not read to its end: with more to
      // come, the players with the chosen rating alone are too many.
      if (done > kMostListBytes) {
        return FailList(Format(Tr("more than %s bytes, more than any rating list has: not a "
                                  "rating list"),
                               {FormatCount(kMostListBytes)}));
      }
      if (!end && got != 0 && parser.with_chosen() > result_.capacity) {
        return Fail(list_path_ + ": " +
                    line_problem(Format(Tr("already %s players with a %s, more than the archive "
                                           "can index (%s); nothing replaced"),
                                        {FormatCount(parser.with_chosen()),
                                         RatingWords(parser.columns().layout, options_.rating),
                                         FormatCount(result_.capacity)})));
      }
      kept = filled - at;
      if (kept > kLongestLine) {
        parser.CountLines(1);
        return FailList(line_problem(Format(Tr("longer than %s characters: not a rating list"),
                                            {std::to_string(kLongestLine)})));
      }
      current = 1 - current;
      std::memcpy(buffers[current].data() + kLongestLine - kept, text + at, kept);
      Advance(done);
      if (end) break;
    }
    if (std::string end_problem = parser.End(); !end_problem.empty()) {
      parser.CountLines(1);
      return FailList(line_problem(end_problem));
    }
    if (players_.size() == 0) {
      return FailList(Tr("no player after the header: not a rating list"));
    }
    if (std::string cut = parser.CutShort(); !cut.empty()) return FailList(cut);
    result_.layout = parser.columns().layout;
    list_month_ = parser.columns().month;
    result_.listed = players_.size();
    result_.long_ids = players_.long_ids;
    ConvertPendingNames();
    return true;
  }

  // Parses the lines of a chunk; gives the bytes taken. Past the header,
  // a large chunk is parsed in two halves at once, the second half into
  // players of its own that then follow the first half's.
  std::size_t ParseChunk(ListParser& parser, const char* text, std::size_t size, bool last,
                         std::string* problem, std::size_t most_listed) {
    // The header first, on its own.
    std::size_t taken = 0;
    while (!parser.have_header() && problem->empty()) {
      const char* newline = static_cast<const char*>(std::memchr(text + taken, '\n', size - taken));
      if (newline == nullptr) return taken + parser.Lines(text + taken, size - taken, last, problem);
      taken += parser.Lines(text + taken, static_cast<std::size_t>(newline - text) + 1 - taken,
                            false, problem);
    }
    if (!problem->empty()) return taken;
    text += taken;
    size -= taken;
    constexpr std::size_t kHalvesFrom = 1 << 20;
    const char* middle = nullptr;
    if (size >= kHalvesFrom) {
      middle = static_cast<const char*>(std::memchr(text + size / 2, '\n', size - size / 2));
    }
    if (middle == nullptr) return taken + parser.Lines(text, size, last, problem);
    const std::size_t half = static_cast<std::size_t>(middle - text) + 1;
    Players second_players;
    second_players.records.reserve(half / 150 * kPlayerRecordSize * 2);
    // Each half holds no more than the list may still have.
    ListParser second(parser, &second_players, most_listed - std::min(most_listed, players_.size()));
    std::string second_problem;
    std::size_t second_taken = 0;
    std::thread other([&] {
      second_taken = second.Lines(text + half, size - half, last, &second_problem);
    });
    parser.Lines(text, half, false, problem);
    other.join();
    if (!problem->empty()) return taken;
    parser.Follow(second);
    if (!second_problem.empty()) {
      *problem = std::move(second_problem);
      return taken;
    }
    if (players_.size() + second_players.size() > most_listed) {
      *problem = Format(Tr("more than %s players: longer than any rating list"),
                        {FormatCount(most_listed)});
      return taken;
    }
    const std::size_t needed = players_.size() + second_players.size();
    if (players_.ids.capacity() < needed) {
      players_.Reserve(std::min(std::max(players_.size() * 2, needed), most_listed));
    }
    players_.Append(std::move(second_players));
    return taken + half + second_taken;
  }

  // The names that are not plain ASCII, now that the file's encoding is
  // known: UTF-8 unless some name is not valid UTF-8.
  void ConvertPendingNames() {
    if (players_.pending_names.empty()) {
      result_.encoding = Encoding::kAscii;
    } else {
      result_.encoding = players_.invalid_utf8 ? Encoding::kLatin1 : Encoding::kUtf8;
    }
    for (const auto& [index, raw] : players_.pending_names) {
      std::string name = ToCp437(raw, result_.encoding, archive::kNameField.width);
      name.resize(archive::kNameField.width, ' ');
      std::memcpy(players_.Record(index) + archive::kNameField.offset, name.data(), name.size());
    }
    platform::Release(players_.pending_names);
  }

  // The list's month and rating kinds, for the history.
  bool ChooseMonth() {
    if (result_.layout != Layout::kCombined && list_month_) {
      if (options_.month && !options_.month_is_date && *options_.month != *list_month_) {
        return FailList(Format(Tr("the list is of %s (its rating column), not of %s; nothing "
                                  "replaced"),
                               {platform::MonthText(*list_month_),
                                platform::MonthText(*options_.month)}));
      }
      result_.month = *list_month_;
      result_.month_from = ImportResult::MonthFrom::kList;
    } else if (options_.month) {
      result_.month = *options_.month;
      result_.month_from = options_.month_is_date ? ImportResult::MonthFrom::kDownloadDate
                                                  : ImportResult::MonthFrom::kGiven;
    } else {
      std::unique_ptr<platform::RandomAccessFile> file;
      platform::FileStamp stamp;
      int error = files_.OpenForReading(list_path_, &file);
      if (error == 0) error = file->Stamp(&stamp);
      if (error != 0) return FailList(SystemError(error));
      result_.month = platform::MonthOfTime(stamp.modified_ns);
      result_.month_from = ImportResult::MonthFrom::kFileDate;
    }
    switch (result_.layout) {
      case Layout::kCombined:
        result_.history_kinds = archive::kAllRatingKinds;
        break;
      case Layout::kOlder:
        result_.history_kinds = 1 << kStandard;
        break;
      case Layout::kSingle:
        result_.history_kinds = static_cast<std::uint8_t>(1 << SingleListRating());
        break;
    }
    return true;
  }

  // Which rating a single list holds: it does not say so itself.
  RatingKind SingleListRating() const {
    if (options_.single_rating) return *options_.single_rating;
    std::string name = list_path_.substr(list_path_.rfind('/') + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("rapid") != std::string::npos) return kRapid;
    if (name.find("blitz") != std::string::npos) return kBlitz;
    if (name.find("standard") != std::string::npos) return kStandard;
    return options_.rating_given ? options_.rating : kStandard;
  }

  // Whether the history holds a month newer than the list's.
  // Whether the history holds a month newer than the list's (*older); false,
  // failing the import, when there is a history that cannot be opened.
  bool ReadNewestMonth(bool* older) {
    *older = false;
    std::unique_ptr<archive::History> history;
    const archive::Problem problem =
        archive::History::Open(files_, Path(folder_, archive::kArchiveBase), &history);
    if (problem.kind() == archive::ProblemKind::kMissing) return true;
    if (!problem.ok()) return Fail(Format(Tr("%s; nothing replaced"), {HistoryProblemWords(problem)}));
    if (history->months().empty()) return true;
    result_.newest_month = history->months().back().month;
    *older = result_.month < *result_.newest_month;
    return true;
  }

  // The players as the history takes them: every ID, the list's ratings,
  // the federation.
  std::vector<archive::HistoryRow> HistoryRows() const {
    std::vector<archive::HistoryRow> rows(players_.size());
    const int kind = result_.layout == Layout::kSingle ? SingleListRating() : kStandard;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      archive::HistoryRow& row = rows[i];
      if (!players_.rows.empty()) {
        const archive::CompanionRow& full = players_.rows[i];
        row.id = full.id;
        row.rating = full.rating;
        row.federation = full.federation;
        continue;
      }
      row.id = players_.ids[i] == UINT32_MAX ? 0 : players_.ids[i];
      // The record holds the rating as digits.
      std::uint32_t rating = 0;
      for (std::size_t d = 0; d < archive::kRatingField.width; ++d) {
        const char c = players_.records[i * kPlayerRecordSize + archive::kRatingField.offset + d];
        if (c >= '0' && c <= '9') rating = rating * 10 + static_cast<std::uint32_t>(c - '0');
      }
      row.rating[kind] = static_cast<std::uint16_t>(rating);
      std::memcpy(row.federation.data(),
                  players_.RecordBytes(i).data() + archive::kFederationField.offset, 3);
    }
    return rows;
  }

  // A problem of the history in the importer's words.
  static std::string HistoryProblemWords(const archive::Problem& problem) {
    const std::string error = SystemError(problem.system_error());
    switch (problem.kind()) {
      case archive::ProblemKind::kDamaged:
        return Format(Tr("%s: damaged (%s); move it away to begin a new history"),
                      {problem.file(), problem.detail()});
      case archive::ProblemKind::kUnreadable:
        return Format(Tr("%s: cannot be read (%s)"), {problem.file(), error});
      case archive::ProblemKind::kNotDurable:
        return Format(Tr("%s: in place but not yet safe on disk (%s)"), {problem.file(), error});
      default:
        return Format(Tr("%s: cannot be written (%s)"), {problem.file(), error});
    }
  }

  // Adds the list's month to the history; after the archive was replaced,
  // a failure says so.
  bool AddToTheHistory(std::vector<archive::HistoryRow> rows, bool after_archive) {
    Step(Format(Tr("adding %s to the history"), {platform::MonthText(result_.month)}), 0);
    return HistoryAdded(archive::AddToHistory(files_, Path(folder_, archive::kArchiveBase),
                                              result_.month, result_.history_kinds,
                                              std::move(rows), &result_.history),
                        after_archive);
  }

  // The month that WriteArchive added beside the set, put in place after it.
  bool PutTheHistoryInPlace() {
    archive::Problem problem = history_problem_;
    if (problem.ok() && result_.history.changed) {
      problem = archive::PutHistoryInPlace(files_, Path(folder_, archive::kArchiveBase));
    }
    return HistoryAdded(problem, /*after_archive=*/true);
  }

  // True for no problem; otherwise fails in the importer's words, saying,
  // after the archive was replaced, that the history was not.
  bool HistoryAdded(const archive::Problem& problem, bool after_archive) {
    if (problem.ok()) return true;
    const std::string words = HistoryProblemWords(problem);
    if (after_archive) {
      return Fail(Format(Tr("the archive is replaced, but the history is not: %s; run the import "
                            "again to add %s"),
                         {words, platform::MonthText(result_.month)}));
    }
    return Fail(Format(Tr("%s; the history is as it was"), {words}));
  }

  // A list with fewer than half the players of the archive it would replace
  // (counted before anyone is left out) is more likely cut short or the
  // wrong file than a real month's list: refused unless forced. The
  // archive's count is its player file's size in records.
  bool NotMuchSmallerThanTheArchive() {
    if (options_.force) return true;
    const std::string old_path = Path(folder_, archive::kPlayerFileName);
    std::unique_ptr<platform::RandomAccessFile> file;
    std::uint64_t size = 0;
    if (files_.OpenForReading(old_path, &file) != 0 || file->Size(&size) != 0) return true;
    const std::uint64_t archived = size / kPlayerRecordSize;  // a byte 26 after them drops out
    if (result_.listed * 2 >= archived) return true;
    return Fail(list_path_ + ": " +
                Format(platform::TrN("%s player, fewer than half the %s of %s: a list cut short or "
                                     "the wrong file? --force imports it anyway; nothing replaced",
                                     "%s players, fewer than half the %s of %s: a list cut short "
                                     "or the wrong file? --force imports it anyway; nothing "
                                     "replaced",
                                     result_.listed),
                       {FormatCount(result_.listed), FormatCount(archived), old_path}));
  }

  // Applies the leave-out rule, and puts the players kept in FIDE ID order.
  bool ChoosePlayers() {
    std::uint64_t any = 0, chosen = 0;
    for (std::uint8_t r : players_.ratings) {
      any += (r & kHasAnyRating) != 0;
      chosen += (r & kHasChosenRating) != 0;
    }
    const std::uint64_t listed = players_.size();
    result_.leave_out =
        ChooseLeaveOut(listed, any, chosen, result_.capacity, options_.rated_only);
    if (result_.leave_out.refused) {
      return Fail(Format(Tr("%s players in the list, %s with a %s, more than the archive can "
                            "index (%s); nothing replaced"),
                         {FormatCount(listed), FormatCount(chosen),
                          RatingWords(result_.layout, options_.rating),
                          FormatCount(result_.capacity)}));
    }
    // The players kept move up in place, in list order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < listed; ++i) {
      std::uint8_t r = players_.ratings[i];
      if (result_.leave_out.unrated && !(r & kHasAnyRating)) {
        ++result_.left_unrated;
        continue;
      }
      if (result_.leave_out.without_chosen && !(r & kHasChosenRating)) {
        ++result_.left_without_chosen;
        continue;
      }
      if (kept != i) {
        std::memcpy(players_.Record(kept), players_.Record(i), kPlayerRecordSize);
        players_.ids[kept] = players_.ids[i];
        if (!players_.rows.empty()) players_.rows[kept] = players_.rows[i];
      }
      ++kept;
    }
    players_.records.resize(kept * kPlayerRecordSize);
    players_.ids.resize(kept);
    if (!players_.rows.empty()) players_.rows.resize(kept);
    platform::Release(players_.ratings);
    result_.written = kept;
    result_.long_ids = static_cast<std::uint64_t>(std::count_if(
        players_.ids.begin(), players_.ids.end(), [](std::uint64_t id) { return !IdFitsCode(id); }));
    return true;
  }

  static bool SameName(const archive::PlayerKeys& keys, const archive::NameItem& a,
                       const archive::NameItem& b) {
    return a.prefix == b.prefix && a.more == b.more &&
           std::memcmp(keys.Name(a.record), keys.Name(b.record), archive::kFullNameKeyLength) == 0;
  }

  // The new records' FIDE IDs and ratings against those of the archive in
  // the folder, when there is one. The old side is read and ordered on a
  // second thread while the new one is ordered here.
  void CompareWithOldArchive(platform::RandomAccessFile& old_file) {
    archive::PlayerFileLength length;
    if (archive::MeasurePlayerFile(old_file, &length) != 0) return;
    // The old archive's companion, when it has one, gives every ID, nine
    // digits included; otherwise only the codes of the records are known.
    std::vector<std::uint32_t> full_ids;
    std::unique_ptr<archive::Companion> companion;
    if (archive::Companion::Open(files_, Path(folder_, "TABULA"), &companion).ok() &&
        companion->records() == length.records && !companion->Ids(&full_ids)) {
      full_ids.clear();
    }
    const bool every_id = !full_ids.empty();
    std::vector<IdAndRating> old_ids;
    bool old_read = false;
    std::thread old_side([&] {
      old_read = OldIdsAndRatings(old_file, length.records, std::move(full_ids), &old_ids);
      if (old_read) SortById(old_ids);
    });
    std::vector<IdAndRating> new_ids;
    new_ids.reserve(players_.size());
    for (std::size_t i = 0; i < players_.size(); ++i) {
      if (every_id ? players_.ids[i] == 0 || players_.ids[i] == UINT32_MAX
                   : !IdFitsCode(players_.ids[i])) {
        continue;
      }
      std::uint32_t rating = 0;
      archive::ReadBe32(players_.RecordBytes(i), archive::kRatingField.offset, &rating);
      new_ids.emplace_back(players_.ids[i], rating);
    }
    SortById(new_ids);
    old_side.join();
    if (old_read) result_.change = CompareSorted(old_ids, new_ids);
  }

  // The old archive's IDs (all of them when `full_ids` has them, else the
  // codes of its records) with their ratings. Read a piece at a time: the
  // old list's records never sit in memory beside the new ones. False when
  // it cannot be read: there is no comparison, and the import goes on.
  static bool OldIdsAndRatings(platform::RandomAccessFile& file, std::uint64_t records,
                               std::vector<std::uint32_t> full_ids, std::vector<IdAndRating>* ids) {
    const bool every_id = !full_ids.empty();
    ids->reserve(static_cast<std::size_t>(records));
    constexpr std::size_t kRecordsPerRead = 32768;
    std::vector<std::uint8_t> piece(kRecordsPerRead * kPlayerRecordSize);
    for (std::uint64_t first = 0; first < records; first += kRecordsPerRead) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerRead, records - first));
      platform::ReadResult read =
          file.ReadAt(first * kPlayerRecordSize, std::span(piece.data(), n * kPlayerRecordSize));
      if (read.error != 0) return false;
      std::span<const std::uint8_t> part(piece.data(), read.bytes);
      if (every_id) {
        for (std::size_t k = 0; k < read.bytes / kPlayerRecordSize; ++k) {
          const std::uint32_t id = full_ids[first + k];
          if (id == 0) continue;
          std::uint32_t rating = 0;
          archive::ReadBe32(part, k * kPlayerRecordSize + archive::kRatingField.offset, &rating);
          ids->emplace_back(id, rating);
        }
      } else {
        AddIdsAndRatings(part, ids);
      }
      if (read.bytes != n * kPlayerRecordSize) break;
    }
    return true;
  }

  // The records in name order, equal names by FIDE ID: the order of the
  // new player file. Sorted once; the writer finds the keys in order.
  std::vector<std::uint32_t> NameOrder() {
    archive::PlayerKeys keys;
    const std::size_t count = result_.written;
    keys.name_length = archive::kFullNameKeyLength;
    keys.names.assign(count * archive::kFullNameKeyLength, 0);
    keys.ratings.resize(count);
    archive::TakeKeys(std::span<const std::uint8_t>(
                          reinterpret_cast<const std::uint8_t*>(players_.records.data()),
                          players_.records.size()),
                      0, &keys);
    // By name, equal names in list order; then equal names by FIDE ID.
    std::vector<archive::NameItem> order = archive::SortNames(keys);
    for (std::size_t first = 0; first < order.size();) {
      std::size_t last = first + 1;
      while (last < order.size() && SameName(keys, order[first], order[last])) ++last;
      if (last - first > 1) {
        std::sort(order.begin() + first, order.begin() + last,
                  [this](const archive::NameItem& a, const archive::NameItem& b) {
                    return players_.ids[a.record - 1] < players_.ids[b.record - 1];
                  });
      }
      first = last;
    }
    std::vector<std::uint32_t> records(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) records[i] = order[i].record - 1;
    return records;
  }

  // The players' records in the order given, gathered a batch at a time;
  // with a companion, its rows too, and from them the history's, which go
  // to `with_history_rows` on a second thread once all are handed over.
  class OrderedRecords : public archive::RecordSource {
   public:
    using HistoryRowsTaker = std::function<void(std::vector<archive::HistoryRow>)>;
    OrderedRecords(Players& players, std::vector<std::uint32_t> order,
                   HistoryRowsTaker with_history_rows)
        : players_(players), order_(std::move(order)), records_(order_.size()),
          has_companion_(!players.rows.empty()), batch_(kRecordsPerWrite * kPlayerRecordSize),
          with_history_rows_(std::move(with_history_rows)) {
      if (has_companion_) history_rows_.reserve(order_.size());
    }
    std::uint64_t records() const override { return records_; }
    archive::Problem Next(std::span<const std::uint8_t>* piece) override {
      const std::size_t n = std::min(kRecordsPerWrite, order_.size() - next_);
      if (n == 0) {
        // All handed over: the list's records are not needed any more, and
        // their memory goes before the keys are built.
        platform::Release(players_.records);
        if (!HasCompanion()) platform::Release(order_);
        *piece = {};
        return {};
      }
      for (std::size_t i = 0; i < n; ++i) {
        // The records are fetched in an order that is random in memory.
        constexpr std::size_t kAhead = 8;
        if (next_ + i + kAhead < order_.size()) {
          __builtin_prefetch(players_.Record(order_[next_ + i + kAhead]));
        }
        std::memcpy(batch_.data() + i * kPlayerRecordSize, players_.Record(order_[next_ + i]),
                    kPlayerRecordSize);
      }
      next_ += n;
      *piece = std::span<const std::uint8_t>(batch_.data(), n * kPlayerRecordSize);
      return {};
    }

    bool HasCompanion() const override { return has_companion_; }

    std::span<const archive::CompanionRow> NextCompanionRows() override {
      if (rows_handed_) return {};
      const std::size_t n = std::min(kRecordsPerWrite, order_.size() - next_row_);
      if (n == 0) {
        rows_handed_ = true;
        platform::Release(players_.rows);
        platform::Release(order_);
        // Put in ID order, as the history takes them, and handed over on
        // the second core while the writer builds the keys.
        history_ = std::jthread([this] {
          archive::StableSortByKey32(history_rows_,
                                     [](const archive::HistoryRow& row) { return row.id; });
          with_history_rows_(std::move(history_rows_));
        });
        return {};
      }
      rows_.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        const archive::CompanionRow& row = players_.rows[order_[next_row_ + i]];
        rows_[i] = row;
        history_rows_.push_back({row.id, row.rating, row.federation});
      }
      next_row_ += n;
      return rows_;
    }

    // Waits until the history's rows are dealt with, when they were
    // handed over.
    void WaitForHistory() {
      if (history_.joinable()) history_.join();
    }

    std::string_view CompanionTexts() override { return players_.texts; }

   private:
    Players& players_;
    std::vector<std::uint32_t> order_;
    std::uint64_t records_;
    bool has_companion_;
    std::vector<std::uint8_t> batch_;
    std::size_t next_ = 0;
    std::vector<archive::CompanionRow> rows_;
    std::size_t next_row_ = 0;
    bool rows_handed_ = false;
    std::vector<archive::HistoryRow> history_rows_;
    HistoryRowsTaker with_history_rows_;
    std::jthread history_;  // last: joined before the rest goes
  };

  // The new set: the player file, its keys and its ID index, written and
  // committed by the archive writer. A combined list's month is added to
  // the history as BASE.NEW.HIS on the second core while the keys are
  // built (history_problem_); it is removed unless the set is committed.
  bool WriteArchive() {
    // The comparison with the archive the folder held, then the sort: one
    // after the other, so that their buffers are never held at once.
    std::unique_ptr<platform::RandomAccessFile> old_file;
    if (files_.OpenForReading(Path(folder_, archive::kPlayerFileName), &old_file) == 0) {
      Step(Format(Tr("comparing with the archive in %s"), {folder_}), 0);
      CompareWithOldArchive(*old_file);
      old_file.reset();
      if (Cancelled()) return false;
    }
    Step(Tr("sorting by name"), 0);
    std::vector<std::uint32_t> order = NameOrder();
    const std::string base = Path(folder_, archive::kArchiveBase);
    archive::HistoryAddition history;
    OrderedRecords source(players_, std::move(order), [&](std::vector<archive::HistoryRow> rows) {
      history_problem_ = archive::WriteHistoryAddition(files_, base, result_.month,
                                                       result_.history_kinds, std::move(rows), &history);
    });
    platform::Release(players_.ids);  // the order is made
    if (Cancelled()) return false;
    archive::WriteOptions write;
    write.write_player_file = true;
    archive::TakeWriterHooks(options_, &write);
    bool index_step_shown = false;
    bool records_step = false;
    write.step = [&](archive::WriteStep step, std::uint64_t total) {
      records_step = step == archive::WriteStep::kRecords;
      if (records_step) {
        Step(Format(Tr("writing %s"), {archive::NewName(base, archive::kPlayerFileExtension)}), total);
      } else if (!index_step_shown) {
        Step(Tr("building the index"), 0);
        index_step_shown = true;
      }
    };
    write.advance = [&](std::uint64_t done) {
      if (records_step) Advance(done);
    };
    archive::WriteResult written = archive::WriteArchiveSet(files_, base, source, write);
    if (source.HasCompanion()) {
      if (written.problem.ok()) {
        Step(Format(Tr("adding %s to the history"), {platform::MonthText(result_.month)}), 0);
      }
      source.WaitForHistory();
      result_.history = history;
      if (!written.problem.ok()) files_.Remove(archive::NewName(base, archive::kHistoryExtension));
    }
    players_ = Players{};
    if (written.problem.kind() == archive::ProblemKind::kCancelled) {
      result_.outcome = ImportResult::Outcome::kCancelled;
      return false;
    }
    if (!written.problem.ok()) return Fail(WriteProblemWords(written.problem));
    result_.name_key_length = written.name_key_length;
    result_.manifest = written.manifest;
    return true;
  }

  // A failure of the writer in the importer's words.
  std::string WriteProblemWords(const archive::Problem& problem) const {
    const std::string& file = problem.file();
    const std::string error = SystemError(problem.system_error());
    switch (problem.kind()) {
      case archive::ProblemKind::kNotWritten:
        return Format(problem.detail() == "create" ? Tr("%s: cannot be created (%s); nothing replaced")
                                                   : Tr("%s: cannot be written (%s); nothing replaced"),
                      {file, error});
      case archive::ProblemKind::kUnreadable:
        return Format(Tr("%s: cannot be read back (%s); nothing replaced"), {file, error});
      case archive::ProblemKind::kDamaged:
        return Format(Tr("%s: the new keys are faulty (%s); nothing replaced"),
                      {file, problem.detail()});
      case archive::ProblemKind::kTooManyPlayers:
        return Format(Tr("%s players, more than the archive can index (%s); nothing replaced"),
                      {problem.detail(), FormatCount(archive::MaxPlayers())});
      case archive::ProblemKind::kNotReplaced:
        return Format(Tr("%s: cannot be replaced (%s); nothing replaced"), {file, error});
      case archive::ProblemKind::kPartlyReplaced:
        return Format(Tr("%s: cannot be replaced (%s); the archive in %s is half replaced: run "
                         "the import again"),
                      {file, error, folder_});
      case archive::ProblemKind::kNotDurable:
        return Format(Tr("%s: the new archive is in place but not yet safe on disk (%s): run the "
                         "import again"),
                      {folder_, error});
      default:
        return Format(Tr("%s: cannot be written; nothing replaced"), {file});
    }
  }

  platform::FileSystem& files_;
  const std::string list_path_;
  const std::string folder_;
  const platform::WorkSteps steps_;
  const ImportOptions& options_;
  Players players_;
  std::optional<platform::MonthNumber> list_month_;  // a single list's, from its header
  archive::Problem history_problem_;  // of the month added while the set was written
  ImportResult result_;
};

}  // namespace

std::string HoldProblemWords(const archive::Problem& problem, const std::string& folder) {
  if (problem.kind() == archive::ProblemKind::kBusy) {
    return Format(Tr("%s: another program (an import or FPI) is writing this folder; nothing "
                     "replaced"),
                  {folder});
  }
  return Format(Tr("%s: cannot be opened (%s); nothing replaced"),
                {folder, platform::ErrorText(problem.system_error())});
}

std::string RatingWords(Layout layout, RatingKind kind) {
  if (layout != Layout::kCombined) return Tr("rating");
  return kind == kRapid ? Tr("rapid rating") : kind == kBlitz ? Tr("blitz rating") : Tr("standard rating");
}

LeaveOut ChooseLeaveOut(std::uint64_t listed, std::uint64_t with_any_rating,
                        std::uint64_t with_chosen_rating, std::uint64_t capacity, bool rated_only) {
  LeaveOut leave_out;
  if (rated_only) {
    leave_out.without_chosen = true;
  } else if (listed > capacity) {
    leave_out.unrated = true;
    leave_out.without_chosen = with_any_rating > capacity;
  }
  std::uint64_t kept = leave_out.without_chosen ? with_chosen_rating
                       : leave_out.unrated      ? with_any_rating
                                                : listed;
  leave_out.refused = kept > capacity;
  return leave_out;
}

ImportResult ImportList(platform::FileSystem& files, const std::string& list_path,
                        const std::string& folder, platform::Progress* progress,
                        const ImportOptions& options) {
  return Import(files, list_path, folder, progress, options).Run();
}

std::vector<std::string> TemporaryFileNames(const std::string& folder) {
  const std::string base = Path(folder, archive::kArchiveBase);
  std::vector<std::string> names = archive::NewFileNames(base);
  names.push_back(archive::NewName(base, archive::kHistoryExtension));
  return names;
}

}  // namespace tabula::import
