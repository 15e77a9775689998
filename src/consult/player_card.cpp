/*
 * Builds a player's card from his record, its companion row and his ranks, and adds a
 * rating-history line. showPlayerCard reads the record, then opens the companion only when the
 * archive has a manifest, reads the row and ranks it; only when all of these succeed are the
 * CardLines printed, otherwise the needs-companion line. The history is opened on its own, so a
 * card without a companion can still show a history line keyed by the record's code. The key loop
 * returns a CardExit that asks for the chart only when both a history and a nonzero ID exist.
 */
#include "consult/player_card.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "console/keys.h"

namespace tabula::consult {
namespace {

// Pairs a title code with its words. TitleWords scans kTitles in order, so the first entry with a
// given code wins.
struct TitleName {
  std::string_view code;
  std::string_view words;
};
constexpr TitleName kTitles[] = {
    {"GM", "Grande Maestro"},
    {"IM", "Maestro Internazionale"},
    {"FM", "Maestro FIDE"},
    {"CM", "Candidato Maestro"},
    {"WGM", "Grande Maestro Femminile"},
    {"WIM", "Maestro Internazionale Femminile"},
    {"WFM", "Maestro FIDE Femminile"},
    {"WCM", "Candidato Maestro Femminile"},
    {"IA", "Arbitro Internazionale"},
    {"FA", "Arbitro FIDE"},
    {"NA", "Arbitro Nazionale"},
    {"IO", "Organizzatore Internazionale"},
    {"FI", "Istruttore FIDE"},
    {"DI", "Istruttore di Sviluppo"},
    {"NI", "Istruttore Nazionale"},
    {"SI", "Istruttore Senior"},
    {"LSI", "Istruttore Senior di Lunga Data"},
    {"SLI", "Istruttore Senior di Lunga Data"},
    {"FT", "Allenatore FIDE"},
    {"FST", "Allenatore FIDE Senior"},
    {"DT", "Allenatore di Sviluppo"},
    {"AGM", "Grande Maestro dell'Arena"},
    {"AIM", "Maestro Internazionale dell'Arena"},
    {"AFM", "Maestro FIDE dell'Arena"},
    {"ACM", "Candidato Maestro dell'Arena"},
};

// "Maestro FIDE (FM)" for each code of a comma-separated list.
std::string TitlesInWords(std::string_view codes) {
  std::string words;
  // Splits on commas. For the last code, find gives npos, so substr takes the rest and
  // remove_prefix empties the view, which ends the loop.
  while (!codes.empty()) {
    const std::size_t comma = codes.find(',');
    std::string_view code = codes.substr(0, comma);
    codes.remove_prefix(comma == std::string_view::npos ? codes.size() : comma + 1);
    // Empty codes, as in "GM,,IM" or after a trailing comma, are dropped without adding a
    // separator.
    if (code.empty()) continue;
    if (!words.empty()) words += ", ";
    const std::string name = TitleWords(code);
    // An unknown code is its own words and is shown once, not as "X (X)"; "FM" gives "Maestro FIDE
    // (FM)".
    words += name == code ? std::string(code) : name + " (" + std::string(code) + ")";
  }
  // A list with no code at all, the empty list included, prints as "-".
  return words.empty() ? "-" : words;
}

// Pads or cuts the label to 15 columns and adds ": ", so every value starts at column 18; the
// whole line is then cut to 78 characters.
std::string Field(std::string_view label, std::string_view value) {
  std::string line(label);
  line.resize(15, ' ');
  line += ": ";
  line += value;
  if (line.size() > 78) line.resize(78);
  return line;
}

// Zero prints as "-", standing for a missing rating, game count, K or rank.
std::string Number(std::uint64_t value) { return value == 0 ? "-" : std::to_string(value); }

// Right-aligns the text in `width` columns; a longer text is kept whole and pushes the later
// columns right.
std::string Right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string TitleWords(std::string_view code) {
  for (const TitleName& title : kTitles) {
    // The match is exact and case-sensitive: "gm" is not found and comes back unchanged.
    if (title.code == code) return std::string(title.words);
  }
  return std::string(code);
}

bool RankPlayer(archive::Companion& companion, std::uint32_t record,
                const archive::CompanionRow& row, CardRanks* ranks) {
  *ranks = CardRanks{};
  // CountBefore's counts become ranks by adding one below, so a player with nobody counted before
  // him is 1.
  if (!companion.CountBefore(record, &ranks->world, &ranks->federation)) return false;
  for (int kind = 0; kind < 3; ++kind) {
    // A kind he has no rating in gets rank 0 in both arrays, whatever was counted for it.
    if (row.rating[kind] == 0) {
      ranks->world[kind] = ranks->federation[kind] = 0;
    } else {
      ++ranks->world[kind];
      ++ranks->federation[kind];
    }
  }
  return true;
}

std::vector<std::string> CardLines(const archive::PlayerRecord& record,
                                   const archive::CompanionPlayer& player,
                                   const CardRanks& ranks, int current_year) {
  // The name field carries trailing blanks; they are trimmed before Field adds the name.
  std::string name(record.name());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // The federation is exactly three characters of the row, taken as they stand.
  const std::string federation(player.row.federation.data(), 3);
  std::vector<std::string> lines;
  lines.push_back(Field("Nome", name));
  lines.push_back(Field("Codice FIDE", player.row.id == 0 ? "-" : std::to_string(player.row.id)));
  lines.push_back(Field("Federazione", federation));
  lines.push_back(Field("Sesso", player.sex() == archive::Sex::kFemale ? "femminile"
                                 : player.sex() == archive::Sex::kMale ? "maschile"
                                                                       : "-"));
  const int born = player.row.birth_year;
  // Age is the current year minus the birth year, with no month: born 2000 with current year 2025
  // gives "2000 (25 anni)"; a birth year of 0 prints as "-".
  lines.push_back(Field("Nato nel", born == 0 ? std::string("-")
                                             : std::to_string(born) + " (" +
                                                   std::to_string(current_year - born) + " anni)"));
  lines.push_back(Field("Titolo", TitlesInWords(player.title)));
  lines.push_back(Field("Titolo femm.", TitlesInWords(player.women_title)));
  lines.push_back(Field("Altri titoli", TitlesInWords(player.other_titles)));
  lines.push_back(Field("Arena FIDE", TitlesInWords(player.foa_title)));
  std::string flags;
  if (player.woman()) flags = "donna";
  // Gives "donna", "inattivo" or "donna, inattivo", with the comma only when both flags are set.
  if (player.inactive()) flags += std::string(flags.empty() ? "" : ", ") + "inattivo";
  lines.push_back(Field("Segnalato", flags.empty() ? "-" : flags));
  lines.push_back("");
  lines.push_back("               Elo  Partite    K   Posto mondiale   Posto in " + federation);
  for (int kind = 0; kind < 3; ++kind) {
    // Each rating row is the kind's name padded to 12 columns, then right-aligned columns of 7, 9,
    // 5, 17 and 15 for rating, games, K, world rank and federation rank.
    std::string line(kRatingNames[kind]);
    line.resize(12, ' ');
    line += Right(Number(player.row.rating[kind]), 7) +
            Right(Number(player.row.rating[kind] ? player.row.games[kind] : 0), 9) +
            Right(Number(player.row.k[kind]), 5) + Right(Number(ranks.world[kind]), 17) +
            Right(Number(ranks.federation[kind]), 15);
    lines.push_back(line);
  }
  return lines;
}

std::unique_ptr<archive::History> OpenCardHistory(platform::FileSystem& files,
                                                  archive::Problem* problem) {
  std::unique_ptr<archive::History> history;
  *problem = archive::History::Open(files, "TABULA", &history);
  // After any problem the pointer is dropped, so that null alone means no usable history, and
  // *problem tells a missing history from a damaged one.
  if (!problem->ok()) history.reset();
  return history;
}

std::vector<archive::PlayerMonth> FromFirstListed(std::vector<archive::PlayerMonth> months) {
  // find_if stops at the first listed month; when none is listed it gives end, and every month is
  // erased.
  const auto first = std::find_if(months.begin(), months.end(),
                                  [](const archive::PlayerMonth& m) { return m.listed; });
  months.erase(months.begin(), first);
  return months;
}

std::vector<chart::MonthlyRating> RatingSeries(std::span<const archive::PlayerMonth> months,
                                               int kind) {
  std::vector<chart::MonthlyRating> series;
  for (const archive::PlayerMonth& month : months) {
    // Bit `kind` of kinds says the month holds that rating: kinds 0b101 keeps the month for
    // standard (0) and blitz (2) but not for rapid (1).
    if ((month.kinds >> kind) & 1) series.push_back({month.month, month.rating[kind]});
  }
  return series;
}

bool StandardSeries(archive::History& history, std::uint32_t id,
                    std::vector<chart::MonthlyRating>* series) {
  series->clear();
  std::vector<archive::PlayerMonth> months;
  // On a failed read, *series stays empty, since it was cleared above.
  if (!history.Player(id, &months)) return false;
  *series = RatingSeries(FromFirstListed(std::move(months)), 0);
  return true;
}

bool HistoryLine(archive::History& history, std::uint32_t id, chart::Glyphs glyphs,
                 std::string* line) {
  std::vector<chart::MonthlyRating> series;
  if (!StandardSeries(history, id, &series)) return false;
  *line = kHistoryLabel;
  if (series.empty()) {
    *line += kNoHistoryMonths;
    return true;
  }
  // Only the last kSparklineMonths entries are drawn: 28 held months give entries 4 to 27, and
  // fewer than 24 are drawn whole. The months printed around the sparkline are those of this
  // window.
  const std::size_t shown = std::min<std::size_t>(series.size(), kSparklineMonths);
  const std::span<const chart::MonthlyRating> last(series.data() + series.size() - shown, shown);
  *line += chart::MonthText(last.front().month) + " " + chart::Sparkline(last, glyphs) + " " +
           chart::MonthText(last.back().month);
  return true;
}

namespace {

// The FIDE ID of the card: the companion's, else the record's code.
std::uint32_t CardId(const archive::PlayerRecord& record, const archive::CompanionPlayer* player) {
  // With a companion the row's ID is used, even when it is 0. Without one, the record's code is
  // parsed, and a code that is not a number gives 0, which turns off the history line and the
  // chart.
  if (player != nullptr) return player->row.id;
  return static_cast<std::uint32_t>(archive::CodeNumber(record.code()).value_or(0));
}

}  // namespace

CardExit showPlayerCard(shell::Context& context, std::uint32_t record_number) {
  console::Console& console = context.console;
  console.Clear();
  console.MoveTo(2, 7);
  console.WriteLine(kCardTitle);
  console.WriteLine(context.RuleLine);
  std::unique_ptr<archive::Companion> companion;
  archive::CompanionPlayer player;
  CardRanks ranks;
  const archive::PlayerRecord record = context.archive.ReadPlayerRecord(record_number);
  console.MoveTo(5, 1);
  const auto& opened = context.archive.CheckArchive().manifest;
  // The && chain stops at the first failure (no manifest, companion not opened, row not read,
  // ranks not counted), and any of these gives the needs-companion line.
  const bool whole = opened &&
                     archive::Companion::Open(context.files, "TABULA", &companion, &*opened).ok() &&
                     companion->Read(record_number, &player) &&
                     RankPlayer(*companion, record_number, player.row, &ranks);
  if (whole) {
    for (const std::string& line : CardLines(record, player, ranks, std::stoi(context.CurrentYear))) {
      console.WriteLine(line);
    }
  } else {
    console.WriteLine(kNeedsCompanionText);
  }
  archive::Problem problem;
  const std::unique_ptr<archive::History> history = OpenCardHistory(context.files, &problem);
  const std::uint32_t id = CardId(record, whole ? &player : nullptr);
  const bool has_history = history != nullptr && id != 0;
  // The history row is written when there is a history to show, or when the ID is known and the
  // history exists but failed to open. A missing history, or ID 0, leaves the row blank.
  if (has_history || (id != 0 && problem.kind() != archive::ProblemKind::kMissing)) {
    // A history that cannot be opened or read says so, and has no chart.
    std::string line;
    // A history that opened but cannot be read for this ID also gives the unreadable line.
    if (!has_history || !HistoryLine(*history, id, chart::Glyphs::kCp437, &line)) {
      line = std::string(kHistoryLabel) + kUnreadableHistory;
    }
    console.MoveTo(kHistoryRow, 1);
    console.Write(line);
  }
  console.MoveTo(24, 1);
  console.Write(kCardPrompt);
  // The chart hint is offered only when the chart key is honoured below.
  if (has_history) console.Write(kChartHint);
  for (;;) {
    const std::uint8_t key = console::ReadKey(console);
    // Enter is compared as the context's own byte; Escape and Enter both return a CardExit with
    // chart false.
    if (key == console::kEscape || key == static_cast<std::uint8_t>(context.EnterKey)) return {};
    // Any other key, and G without a history, is read and ignored, and the card stays on screen.
    if (has_history && key == kChartKey) return {true, id};
  }
}

}  // namespace tabula::consult
