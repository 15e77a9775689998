/*
 * Holds the table of the four rankings, the year arithmetic of the age categories, the
 * right-aligned rank text and the walk down the rating key. A caller runs Start, then TakeRecord
 * and Advance in turn until Advance gives false. Start and Advance move the archive's key position
 * and read records a window ahead; TakeRecord turns the next entry into a Step and, when the
 * record is listed, a formatted line.
 */
#include "rankings/ranking_walk.h"

#include <algorithm>
#include <string>

namespace tabula::rankings {
namespace {

using archive::IndexStatus;

// Both FindRankingKind overloads search this table in order and return the first match.
constexpr RankingKind kKinds[] = {
    {1, "CLASSIFICA ASSOLUTA ELO FIDE ", "ASS.TXT", kHeaderA, Category::kEveryone, false, "assoluta"},
    {2, "CLASSIFICA FEMMINILE ELO FIDE ", "FEM.TXT", kHeaderB, Category::kWomen, true, "femminile"},
    {3, "CLASSIFICA UNDER 20 ELO FIDE ", "U20.TXT", kHeaderB, Category::kUnder20, true, "under20"},
    {4, "CLASSIFICA UNDER 16 ELO FIDE ", "U16.TXT", kHeaderB, Category::kUnder16, true, "under16"},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The statuses with which the get command leaves a current entry of the
// key number searched; every other one (no records, slot not open, a read
// that failed) leaves nothing to walk.
bool ReachedAnEntry(IndexStatus status) {
  return status == IndexStatus::kOk || status == IndexStatus::kBetween ||
         status == IndexStatus::kBeforeFirst || status == IndexStatus::kAfterLast;
}

}  // namespace

const RankingKind* FindRankingKind(int menu_key) {
  for (const RankingKind& kind : kKinds) {
    if (kind.menu_key == menu_key) return &kind;
  }
  return nullptr;
}

const RankingKind* FindRankingKind(std::string_view answer_name) {
  for (const RankingKind& kind : kKinds) {
    if (kind.answer_name == answer_name) return &kind;
  }
  return nullptr;
}

std::string BirthYear(std::string_view birth_date, std::string_view current_year) {
  if (birth_date.size() >= 4) {
    std::size_t start = birth_date.size() - 4;
    std::string_view last_four = birth_date.substr(start);
    // For "15.03.2012" the four digits follow a '.', so they are the year. For "  150312" the
    // digit '5' before "0312" sends it to the two-digit rule, which gives "2012".
    bool stands_alone = start == 0 || !IsDigit(birth_date[start - 1]);
    if (stands_alone && std::all_of(last_four.begin(), last_four.end(), IsDigit)) {
      long year = NumberFromText(last_four);
      if (year >= 1900 && year <= NumberFromText(current_year)) return std::string(last_four);
    }
  }
  std::string_view last_two =
      birth_date.substr(birth_date.size() - std::min<std::size_t>(2, birth_date.size()));
  std::string year = "20";
  year += last_two;
  // This is a plain text comparison, which orders four-digit years. With "2026", "2030" becomes
  // "1930". An all-blank date gives "20  ", which sorts below "2026" because a blank precedes the
  // digits.
  if (year > current_year) year.replace(0, 2, "19");
  return year;
}

long NumberFromText(std::string_view text) {
  long value = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

CategoryTest::CategoryTest(Category category, std::string_view current_year)
    : category_(category), current_year_(current_year) {
  // With "2026", under 20 admits birth years from 2006 on and under 16 from 2010. "20  " reads as
  // 20, below either limit.
  long year = NumberFromText(current_year);
  if (category == Category::kUnder20) lowest_birth_year_ = year - 20;
  if (category == Category::kUnder16) lowest_birth_year_ = year - 16;
}

bool CategoryTest::operator()(const archive::PlayerRecord& record) const {
  switch (category_) {
    case Category::kEveryone:
      return true;
    case Category::kWomen:
      // Only a lowercase 'w' as the first character counts.
      return record.flag()[0] == 'w';
    case Category::kUnder20:
    case Category::kUnder16:
      return NumberFromText(BirthYear(record.birthDate(), current_year_)) >= lowest_birth_year_;
  }
  return false;
}

std::string_view RankText(std::uint64_t rank, std::string_view blanks36, std::string* buffer) {
  // Built from the end: the digits, then, when they are fewer than six, the
  // blank and as much of Blanks36's tail as fills the six.
  char text[6];
  // For 57 the digits fill the last two cells, a blank the next, and Blanks36's tail the other
  // three. For 1234567 the loop stops after six digits and gives "234567".
  char* const end = text + sizeof text;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + rank % 10);
    rank /= 10;
  } while (rank != 0 && p != text);
  if (p != text) *--p = ' ';
  for (std::size_t k = blanks36.size(); p != text && k > 0;) *--p = blanks36[--k];
  buffer->assign(p, end);
  return *buffer;
}

// Any nonzero scope means every federation, passed on as an empty federation.
RankingWalk::RankingWalk(archive::Archive& archive, const RankingKind& kind, int ranking_scope,
                         std::string_view current_year, std::string_view blanks36)
    : RankingWalk(archive, kind, std::string(ranking_scope == 0 ? "ITA" : ""), current_year,
                  blanks36) {}

RankingWalk::RankingWalk(archive::Archive& archive, const RankingKind& kind,
                         std::string federation, std::string_view current_year,
                         std::string_view blanks36)
    : archive_(archive),
      in_category_(kind.category, current_year),
      federation_(std::move(federation)),
      blanks36_(blanks36) {}

bool RankingWalk::Start() {
  // The key file and the player file of the set that the caller opened:
  // reopening one of them alone could pair it with the other of another set.
  archive_.IndexFileNumber = 1;
  archive_.IndexKeyNumber = 2;
  archive_.IndexKeyTexts[2] = "3000";
  archive_.GetIndexEntry();
  rank_count_ = 0;
  window_.clear();
  next_ = 0;
  key_ended_ = false;
  // This status is kept when Start fails, so end_status explains why. A record number of 0 also
  // counts as no entry.
  end_status_ = archive_.status();
  if (!ReachedAnEntry(archive_.status()) || archive_.RecordNumber() == 0) return false;
  end_status_ = IndexStatus::kOk;
  // The entry the get reached heads the window, and FillWindow adds up to kReadAhead entries below
  // it.
  window_.push_back({archive_.RecordNumber(), {}, nullptr});
  FillWindow();
  ReadWindow();
  return true;
}

RankingWalk::Step RankingWalk::TakeRecord() {
  const Entry& entry = window_.at(next_);
  // A failed read surfaces only here, after every earlier entry has been taken.
  if (entry.failure) std::rethrow_exception(entry.failure);
  record_ = entry.record;
  record_number_ = entry.record_number;
  if (!in_category_(record_)) return Step::kOutsideCategory;
  // The count rises before the federation test, so a listed player keeps his rank in the whole
  // category. If the first two in the category are foreign, the first "ITA" player is listed as 3.
  ++rank_count_;
  if (!federation_.empty() && record_.federation() != federation_) return Step::kCountedOnly;
  archive::FormatListingLine(RankText(rank_count_, blanks36_, &rank_buffer_), record_, &line_);
  return Step::kListed;
}

bool RankingWalk::Advance() {
  if (++next_ < window_.size()) return true;
  window_.clear();
  next_ = 0;
  // After a failed read key_ended_ is set, so the walk ends right after the failing entry.
  if (!FillWindow()) return false;
  ReadWindow();
  return true;
}

bool RankingWalk::FillWindow() {
  const std::size_t before = window_.size();
  while (!key_ended_ && window_.size() - before < kReadAhead) {
    archive_.PreviousIndexEntry();
    if (archive_.status() != IndexStatus::kOk) {
      // The first entry of the key gives a status other than kOk. This stops every later fill.
      key_ended_ = true;
      end_status_ = archive_.status();
    } else {
      window_.push_back({archive_.RecordNumber(), {}, nullptr});
    }
  }
  return window_.size() > before;
}

void RankingWalk::ReadWindow() {
  // The records lie at scattered places of the file: asking for all of them
  // first lets their reads overlap.
  for (const Entry& entry : window_) archive_.WillReadPlayerRecord(entry.record_number);
  for (std::size_t i = 0; i < window_.size(); ++i) {
    try {
      window_[i].record = archive_.ReadPlayerRecord(window_[i].record_number);
    } catch (...) {
      window_[i].failure = std::current_exception();
      // Entries after the failed one are dropped unread.
      window_.resize(i + 1);  // the walk ends here when it gets here
      key_ended_ = true;
      return;
    }
  }
}

}  // namespace tabula::rankings
