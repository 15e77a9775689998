/*
 * Turns the typed fields into a SearchRequest and walks the archive's key index from the entry
 * found for the key. Each entry is classified by its player record. The walk functions only move
 * through the index and ask for records ahead of time; the examine callback does the reading and
 * judging. A walk stops when examine reports a full page or EndOfMatches. A forward walk also
 * stops when the index status is not kOk after a step.
 */
#include "consult/match_walk.h"

namespace tabula::consult {

using archive::IndexStatus;

namespace {

// Entries whose records a walk asks for ahead of the steps that reach them:
// a page's worth, so that the reads of a page overlap rather than wait for
// one another.
constexpr int kReadAhead = 20;

}  // namespace

// Only ASCII letters change: the first is raised and the rest lowered, so "van DER" gives "Van
// der", and bytes above 127 are kept as they are.
std::string normaliseSurname(std::string_view surname) {
  std::string key(surname);
  for (std::size_t i = 0; i < key.size(); ++i) {
    auto c = static_cast<unsigned char>(key[i]);
    if (i == 0 && c >= 'a' && c <= 'z') key[i] = static_cast<char>(c - 32);
    if (i > 0 && c >= 'A' && c <= 'Z') key[i] = static_cast<char>(c + 32);
  }
  return key;
}

SearchRequest MakeSearchRequest(std::string_view surname_field, std::string_view nation_field) {
  // An empty surname field is treated as "A".
  std::string_view text = surname_field.empty() ? std::string_view("A") : surname_field;
  SearchRequest request;
  std::size_t blank = text.find(' ');
  if (blank != std::string_view::npos) {
    // The hint is at most the two characters after the first blank: "RO MAR" gives hint "MA" and
    // key "Ro", while "ROSSI " gives an empty hint.
    request.NameHint = std::string(text.substr(blank + 1, 2));
    text = text.substr(0, blank);
  }
  request.SearchKey = normaliseSurname(text);
  request.NationFilter = std::string(nation_field);
  return request;
}

Outcome ClassifyEntry(const archive::PlayerRecord& record, IndexStatus status,
                      const SearchRequest& request) {
  const std::string_view name = record.name();
  const std::string_view key = request.SearchKey;
  // A name that no longer starts with the key, or any index status other than kOk, ends the
  // matches. Both checks come before the filters, so entries that are only filtered out let the
  // walk continue.
  if (!name.starts_with(key)) return Outcome::EndOfMatches;
  if (status != IndexStatus::kOk) return Outcome::EndOfMatches;
  // An empty NationFilter is a prefix of every federation, so it lets every entry through.
  if (!record.federation().starts_with(request.NationFilter)) return Outcome::Skipped;
  // The hint is searched only after the key's length: for key "Rossi" and hint "Ma", both "Rossi,
  // Mario" and "Rossini, Mara" pass.
  if (!request.NameHint.empty() && name.find(request.NameHint, key.size()) == std::string_view::npos) {
    return Outcome::Skipped;
  }
  return Outcome::Shown;
}

Outcome ExamineCurrentEntry(archive::Archive& archive, const SearchRequest& request,
                            archive::PlayerRecord* record) {
  *record = archive.ReadPlayerRecord(archive.RecordNumber());
  return ClassifyEntry(*record, archive.status(), request);
}

bool FindFirstEntry(archive::Archive& archive, const SearchRequest& request) {
  archive.IndexFileNumber = 1;
  archive.IndexKeyNumber = 1;
  // The key text goes into slot 1, matching key number 1 of index file 1, before the lookup. A
  // record number of 0 afterwards means nothing was found.
  archive.IndexKeyTexts[1] = request.SearchKey;
  archive.GetIndexEntry();
  return archive.RecordNumber() != 0;
}

WalkEnd WalkMatchesForward(archive::Archive& archive, bool examine_current,
                           const ExamineFn& examine) {
  int hinted = 0;  // entries ahead whose records were hinted
  // examine_current applies to the first pass only, so the entry the walk starts on is judged
  // without first stepping past it.
  for (;; examine_current = false) {
    if (!examine_current) {
      archive.NextIndexEntry();
      if (archive.status() != IndexStatus::kOk) return WalkEnd::kKeyEnded;
    }
    // The count returned for a batch is then decreased by one per step. A new batch is asked for
    // once the count is back to zero.
    hinted = hinted > 0 ? hinted - 1 : archive.WillReadUpcomingRecords(true, kReadAhead);
    const Examination examination = examine();
    // A full page is checked before the outcome, so it wins even when the same examination reports
    // EndOfMatches.
    if (examination.page_full) return WalkEnd::kPageFull;
    if (examination.outcome == Outcome::EndOfMatches) return WalkEnd::kEndOfMatches;
  }
}

WalkEnd WalkMatchesBackward(archive::Archive& archive, const ExamineFn& examine) {
  int hinted = 0;
  for (;;) {
    // There is no status check after this step, so the backward walk ends only through examine's
    // page_full or EndOfMatches.
    archive.PreviousIndexEntry();
    hinted = hinted > 0 ? hinted - 1 : archive.WillReadUpcomingRecords(false, kReadAhead);
    const Examination examination = examine();
    if (examination.page_full) return WalkEnd::kPageFull;
    if (examination.outcome == Outcome::EndOfMatches) return WalkEnd::kEndOfMatches;
  }
}

}  // namespace tabula::consult
