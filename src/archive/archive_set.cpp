/*
 * Reads and writes the set manifest as text, puts a new set of files in place through a commit
 * marker, completes or discards a commit that a stopped writer left, and checks whether the files
 * in place form a set. Encode and Decode give the manifest's text form, whose END line carries a
 * digest of the lines before it, and ReadManifest reads that text from a file. CommitSet writes
 * the marker, renames the new files and then renames the marker to the manifest.
 * CompleteInterruptedCommit redoes the remaining renames from the marker, or calls Discard when
 * any file it names fails Matches. CheckSet runs CheckFiles and, while a marker stands, turns any
 * failure into kInterruptedCommit.
 */
#include "archive/archive_set.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "archive/digest.h"
#include "archive/id_index.h"
#include "archive/key_format.h"
#include "archive/player_file.h"

namespace tabula::archive {
namespace {

constexpr std::string_view kManifestTitle = "TABULA SET 1";
// No manifest comes near this; anything longer is not one.
constexpr std::size_t kLongestManifest = 1024;

// Gives 16 lowercase hexadecimal digits padded with zeros, the digest form the manifest uses; the
// buffer holds the 16 digits and the terminating null.
std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The next word of `text` (words part at blanks, lines at line ends).
std::string_view Word(std::string_view* text) {
  // Leading blanks are skipped, and an empty or all-blank text gives an empty word. Only the word
  // is removed, so the blank after it is skipped by the next call: "12 34" gives "12" and leaves "
  // 34".
  std::size_t start = text->find_first_not_of(' ');
  if (start == std::string_view::npos) start = text->size();
  std::size_t end = text->find(' ', start);
  if (end == std::string_view::npos) end = text->size();
  std::string_view word = text->substr(start, end - start);
  text->remove_prefix(end);
  return word;
}

template <typename Number>
bool ParseNumber(std::string_view word, Number* value, int base = 10) {
  // Twenty characters is the width of the largest 64-bit value in decimal, so longer words are
  // refused before parsing. The whole word must be consumed, so "12x" fails, and a hexadecimal
  // word carries no "0x" prefix.
  if (word.empty() || word.size() > 20) return false;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value, base);
  return error == std::errc() && end == word.data() + word.size();
}

bool ParseFileLine(std::string_view line, std::string_view extension, SetFile* file) {
  // A file line must start with the extension expected at its position, so lines in another order
  // fail.
  if (Word(&line) != extension) return false;
  if (!ParseNumber(Word(&line), &file->size) || !ParseNumber(Word(&line), &file->records) ||
      !ParseNumber(Word(&line), &file->modified_ns) || !ParseNumber(Word(&line), &file->digest, 16)) {
    return false;
  }
  std::string_view how = Word(&line);
  // Exactly one of the three markers is accepted, and nothing may follow it.
  if (how != "new" && how != "kept" && how != "none") return false;
  // "kept" leaves renamed false and present true, "none" clears both.
  file->renamed = how == "new";
  file->present = how != "none";
  return Word(&line).empty();
}

// The digest as text, so that the END line is compared as a string with what Decode computes from
// the body.
std::string DigestText(std::string_view lines) {
  Digest digest;
  digest.Add(lines);
  return Hex(digest.Value());
}

bool IsPlayerFile(std::string_view extension) { return extension == kPlayerFileExtension; }

// Whether the file at `path` is the one `entry` describes. A player file is
// compared by its records; with `trust_stamp`, one whose size and
// modification time are the recorded ones is taken without reading it.
bool Matches(platform::FileSystem& files, const std::string& path, std::string_view extension,
             const SetFile& entry, bool trust_stamp) {
  std::unique_ptr<platform::RandomAccessFile> file;
  if (files.OpenForReading(path, &file) != 0) return false;
  platform::FileStamp stamp;
  if (file->Stamp(&stamp) != 0) return false;
  std::uint64_t size = stamp.size;
  if (IsPlayerFile(extension)) {
    // Both calls in this file pass false, so there a player file is always compared by reading its
    // records.
    if (trust_stamp && stamp.size == entry.size && stamp.modified_ns == entry.modified_ns) {
      return true;
    }
    PlayerFileLength length;
    if (MeasurePlayerFile(*file, &length) != 0 || length.leftover != 0 ||
        length.records != entry.records) {
      return false;
    }
    // Only whole records are digested: with 40 records, the first 40 * kPlayerRecordSize bytes,
    // whatever follows them that MeasurePlayerFile does not count as leftover.
    size = length.records * kPlayerRecordSize;
  } else if (size != entry.size) {
    return false;
  }
  std::uint64_t digest = 0;
  return DigestOfFile(*file, size, &digest) == 0 && digest == entry.digest;
}

// Opens and at once closes the file, giving only the open error; callers use ENOENT from it to
// tell that a name does not exist.
int OpenError(platform::FileSystem& files, const std::string& path) {
  std::unique_ptr<platform::RandomAccessFile> file;
  int error = files.OpenForReading(path, &file);
  if (file) file->Close();
  return error;
}

// Removes the new files of a commit that is not to be completed, and the
// marker. Gives the error of the marker's removal.
int Discard(platform::FileSystem& files, const std::string& base) {
  // Every new name is removed whether it exists or not, and those errors are ignored. Only the
  // marker's removal decides the result, and its absence counts as success.
  for (std::string_view extension : kSetExtensions) files.Remove(NewName(base, extension));
  int error = files.Remove(CommitMarkerName(base));
  if (error == ENOENT) error = 0;
  files.SyncFolder(platform::FolderOf(base));
  return error;
}

Problem Missing(const std::string& path, int error) {
  // Any other open error, for example a permission error, makes the file kUnreadable and carries
  // that error.
  if (error == ENOENT) return Problem(ProblemKind::kMissing, path);
  return Problem(ProblemKind::kUnreadable, path, "", error);
}

}  // namespace

std::string FinalName(const std::string& base, std::string_view extension) {
  return base + "." + std::string(extension);
}
std::string NewName(const std::string& base, std::string_view extension) {
  return base + ".NEW." + std::string(extension);
}
std::string CommitMarkerName(const std::string& base) { return base + ".NEW.OK"; }
std::string ManifestName(const std::string& base) { return base + ".SET"; }

const SetFile& SetManifest::Of(std::string_view extension) const {
  for (std::size_t i = 0; i < kSetExtensions.size(); ++i) {
    // An extension that is not in kSetExtensions gives the player file's entry.
    if (kSetExtensions[i] == extension) return files[i];
  }
  return files[0];
}

SetFile& SetManifest::Of(std::string_view extension) {
  return const_cast<SetFile&>(static_cast<const SetManifest&>(*this).Of(extension));
}

std::string SetManifest::Encode() const {
  std::string text = std::string(kManifestTitle) + "\n";
  for (std::size_t i = 0; i < kSetExtensions.size(); ++i) {
    const SetFile& f = files[i];
    text += std::string(kSetExtensions[i]) + " " + std::to_string(f.size) + " " +
            std::to_string(f.records) + " " + std::to_string(f.modified_ns) + " " +
            Hex(f.digest) + " " + (!f.present ? "none" : f.renamed ? "new" : "kept") + "\n";
  }
  // The END digest covers the title and every file line with their line ends, which is exactly the
  // text that Decode takes as its body.
  return text + "END " + DigestText(text) + "\n";
}

std::optional<SetManifest> SetManifest::Decode(std::string_view text) {
  // Longer text is refused before it is split into lines.
  if (text.size() > kLongestManifest) return std::nullopt;
  std::vector<std::string_view> lines;
  std::size_t body_end = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    // The last line must end in a line end too, so text cut anywhere fails.
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
    // After the title and the five file lines, body_end is the offset just past the sixth line
    // end, counted from the start of the text; the END line follows it.
    if (lines.size() == kSetExtensions.size() + 1) body_end = text.data() - lines[0].data();
  }
  // Exactly seven lines with the right title: a line too many or too few is no manifest.
  if (lines.size() != kSetExtensions.size() + 2 || lines[0] != kManifestTitle) return std::nullopt;
  std::string_view body(lines[0].data(), body_end);
  std::string_view end_line = lines.back();
  // The END line is the word END, then the body's digest as 16 hexadecimal digits, then nothing.
  if (Word(&end_line) != "END" || Word(&end_line) != DigestText(body) || !end_line.empty()) {
    return std::nullopt;
  }
  SetManifest manifest;
  for (std::size_t i = 0; i < kSetExtensions.size(); ++i) {
    if (!ParseFileLine(lines[i + 1], kSetExtensions[i], &manifest.files[i])) return std::nullopt;
  }
  return manifest;
}

std::optional<SetManifest> ReadManifest(platform::FileSystem& files, const std::string& path) {
  std::unique_ptr<platform::RandomAccessFile> file;
  if (files.OpenForReading(path, &file) != 0) return std::nullopt;
  std::uint64_t size = 0;
  // The size is checked before the buffer is allocated.
  if (file->Size(&size) != 0 || size > kLongestManifest) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  platform::ReadResult read =
      file->ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  file->Close();
  // A short read is refused like a failed one.
  if (read.error != 0 || read.bytes != text.size()) return std::nullopt;
  return SetManifest::Decode(text);
}

bool HasCommitMarker(platform::FileSystem& files, const std::string& base) {
  // Any open result except ENOENT counts as a marker, including one that is not a regular file or
  // cannot be read.
  return OpenError(files, CommitMarkerName(base)) != ENOENT;
}

Problem CommitSet(platform::FileSystem& files, const std::string& base,
                  const SetManifest& manifest) {
  const std::string marker_name = CommitMarkerName(base);
  const std::string folder = platform::FolderOf(base);
  {
    std::unique_ptr<platform::WritableFile> marker;
    int error = files.Create(marker_name, &marker);
    if (error == 0) {
      error = marker->Append(manifest.Encode());
      if (error == 0) error = marker->Sync();
      const int close_error = marker->Close();
      // A close error counts only when the earlier steps succeeded, so the first error is the one
      // reported.
      if (error == 0) error = close_error;
    }
    if (error == 0) error = files.SyncFolder(folder);
    if (error != 0) {
      files.Remove(marker_name);
      return Problem(ProblemKind::kNotReplaced, marker_name, "", error);
    }
  }
  bool renamed_any = false;
  // Renames go in kSetExtensions order and skip kept and absent members; once one rename has
  // succeeded the marker must stay, so that CompleteInterruptedCommit can finish the rest.
  for (std::size_t i = 0; i < kSetExtensions.size(); ++i) {
    if (!manifest.files[i].renamed) continue;
    const std::string final_name = FinalName(base, kSetExtensions[i]);
    if (int error = files.Rename(NewName(base, kSetExtensions[i]), final_name)) {
      // When the player file is kept, as in a key rebuild, the first rename is the node file's,
      // and its failure still withdraws the marker.
      if (renamed_any) return Problem(ProblemKind::kPartlyReplaced, final_name, "", error);
      files.Remove(marker_name);
      files.SyncFolder(folder);
      return Problem(ProblemKind::kNotReplaced, final_name, "", error);
    }
    renamed_any = true;
  }
  // Renaming the marker to BASE.SET ends the commit; a failure here leaves every file renamed and
  // the marker in place for the next opening.
  if (int error = files.Rename(marker_name, ManifestName(base))) {
    return Problem(ProblemKind::kPartlyReplaced, ManifestName(base), "", error);
  }
  if (int error = files.SyncFolder(folder)) {
    return Problem(ProblemKind::kNotDurable, folder, "", error);
  }
  return {};
}

Problem CompleteInterruptedCommit(platform::FileSystem& files, const std::string& base,
                                  bool* found) {
  const std::string marker_name = CommitMarkerName(base);
  bool dummy = false;
  if (found == nullptr) found = &dummy;
  *found = false;
  std::unique_ptr<platform::RandomAccessFile> marker;
  const int open_error = files.OpenForReading(marker_name, &marker);
  // No marker: there is nothing to do and *found stays false.
  if (open_error == ENOENT) return {};
  *found = true;
  std::optional<SetManifest> manifest;
  // A marker that does not open, or that opens but holds no whole manifest, leaves manifest empty,
  // so the commit is discarded.
  if (open_error == 0) {
    marker->Close();
    manifest = ReadManifest(files, marker_name);
  }
  bool whole = manifest.has_value();
  // Absent members are skipped; the first mismatch stops the loop.
  for (std::size_t i = 0; whole && i < kSetExtensions.size(); ++i) {
    const std::string_view extension = kSetExtensions[i];
    const SetFile& entry = manifest->files[i];
    const std::string new_name = NewName(base, extension);
    if (!entry.present) continue;
    // A renamed member whose new name still exists has not been moved yet, so the new file is
    // compared; otherwise the file in place must already be the new one.
    if (entry.renamed && OpenError(files, new_name) != ENOENT) {
      whole = Matches(files, new_name, extension, entry, false);
    } else {
      // Renamed already, or kept where it was.
      whole = Matches(files, FinalName(base, extension), extension, entry, false);
    }
  }
  if (!whole) {
    // On any mismatch the new files and the marker are removed; the result is success unless the
    // marker's removal failed.
    if (int error = Discard(files, base)) {
      return Problem(ProblemKind::kInterruptedCommit, marker_name, "", error);
    }
    return {};
  }
  for (std::size_t i = 0; i < kSetExtensions.size(); ++i) {
    if (!manifest->files[i].renamed) continue;
    const std::string new_name = NewName(base, kSetExtensions[i]);
    if (OpenError(files, new_name) == ENOENT) continue;  // renamed before the writer stopped
    if (int error = files.Rename(new_name, FinalName(base, kSetExtensions[i]))) {
      return Problem(ProblemKind::kInterruptedCommit, marker_name, "", error);
    }
  }
  // The marker becomes the manifest only after every remaining rename succeeded; an error leaves
  // it in place for a later try.
  if (int error = files.Rename(marker_name, ManifestName(base))) {
    return Problem(ProblemKind::kInterruptedCommit, marker_name, "", error);
  }
  // The result of this sync is not examined.
  files.SyncFolder(platform::FolderOf(base));
  return {};
}

Problem PrepareToWrite(platform::FileSystem& files, const std::string& base) {
  // An interrupted commit is dealt with first, so the new files its marker names are renamed or
  // discarded before the loop removes any new files left over.
  if (Problem problem = CompleteInterruptedCommit(files, base); !problem.ok()) return problem;
  for (std::string_view extension : kSetExtensions) {
    const std::string name = NewName(base, extension);
    // Removal errors are not reported.
    if (OpenError(files, name) != ENOENT) files.Remove(name);
  }
  return {};
}

namespace {

SetCheck CheckFiles(platform::FileSystem& files, const std::string& base) {
  SetCheck check;
  const std::string player_name = FinalName(base, "TXT");
  const std::string node_name = FinalName(base, kNodeFileExtension);
  const std::string map_name = FinalName(base, kMapFileExtension);
  std::unique_ptr<platform::RandomAccessFile> player_file, node_file, map_file;
  // All three are opened before any verdict, so that a folder holding none of them is kEmpty
  // rather than kMissing.
  const int player_error = files.OpenForReading(player_name, &player_file);
  const int node_error = files.OpenForReading(node_name, &node_file);
  const int map_error = files.OpenForReading(map_name, &map_file);
  if (player_error == ENOENT && node_error == ENOENT && map_error == ENOENT) {
    check.problem = Problem(ProblemKind::kEmpty, player_name);
    return check;
  }
  if (player_error != 0) {
    check.problem = Missing(player_name, player_error);
    return check;
  }
  PlayerFileLength length;
  platform::FileStamp stamp;
  if (int error = player_file->Stamp(&stamp); error == 0) {
    error = MeasurePlayerFile(*player_file, &length);
    if (error != 0) {
      check.problem = Problem(ProblemKind::kUnreadable, player_name, "", error);
      return check;
    }
  } else {
    check.problem = Problem(ProblemKind::kUnreadable, player_name, "", error);
    return check;
  }
  // The record count is reported even when a later check fails.
  check.records = length.records;
  if (length.leftover != 0) {
    // Bytes past the whole records that MeasurePlayerFile reports as leftover mark the file
    // damaged; their count goes into the detail.
    check.problem =
        Problem(ProblemKind::kDamaged, player_name, std::to_string(length.leftover));
    return check;
  }
  // The map file is checked before the node file, so a folder lacking both names the map file.
  if (map_error != 0) {
    check.problem = Missing(map_name, map_error);
    return check;
  }
  if (node_error != 0) {
    check.problem = Missing(node_name, node_error);
    return check;
  }
  std::array<std::uint8_t, kKeyHeaderSize> header_bytes{};
  platform::ReadResult read = map_file->ReadAt(0, header_bytes);
  if (read.error != 0) {
    check.problem = Problem(ProblemKind::kUnreadable, map_name, "", read.error);
    return check;
  }
  const KeyHeader header = DecodeKeyHeader(header_bytes);
  // A header read shorter than kKeyHeaderSize is damaged whatever its decoded fields say;
  // otherwise NodeReadingProblem gives a description, or null when the header is acceptable.
  const char* header_problem = read.bytes != kKeyHeaderSize ? "too short" : NodeReadingProblem(header);
  if (header_problem != nullptr) {
    check.problem = Problem(ProblemKind::kDamaged, map_name, header_problem);
    return check;
  }
  std::uint64_t node_size = 0;
  if (int error = node_file->Size(&node_size)) {
    check.problem = Problem(ProblemKind::kUnreadable, node_name, "", error);
    return check;
  }
  // The node count is widened to 64 bits before it is multiplied, and the node file must be
  // exactly that many nodes long.
  if (node_size != std::uint64_t{header.nodeCount} * kNodeSize) {
    check.problem = Problem(ProblemKind::kMixedSet, node_name);
    return check;
  }
  // The player file's whole records must equal the last record number that the map header gives.
  if (length.records != header.lastRecordNumber) {
    check.problem = Problem(ProblemKind::kCountMismatch, player_name,
                            std::to_string(header.lastRecordNumber));
    return check;
  }
  std::optional<SetManifest> manifest = ReadManifest(files, ManifestName(base));
  if (!manifest) {
    // A set of an older version: its ID index tells what list it was built from.
    IdIndex index(files, FinalName(base, "IDX"), *player_file);
    // Without a manifest, only an ID index state of kMismatch is a problem; every other state
    // passes.
    if (index.state() == IdIndex::State::kMismatch) {
      check.problem = Problem(ProblemKind::kOtherList, player_name);
    }
    return check;
  }
  // The key files and the ID index are the manifest's as long as their sizes
  // are: nothing but a writer of a set writes them. The pair is open
  // already; the ID index is opened here.
  const std::string id_index_name = FinalName(base, kIdIndexExtension);
  std::unique_ptr<platform::RandomAccessFile> id_index;
  if (int error = files.OpenForReading(id_index_name, &id_index); error != 0) {
    check.problem = Missing(id_index_name, error);
    return check;
  }
  const struct {
    const std::string& name;
    platform::RandomAccessFile& file;
    std::string_view extension;
  } members[] = {{node_name, *node_file, kNodeFileExtension},
                 {map_name, *map_file, kMapFileExtension},
                 {id_index_name, *id_index, kIdIndexExtension}};
  for (const auto& member : members) {
    std::uint64_t size = 0;
    // Only sizes are compared against the manifest; the contents of these three are not digested
    // here, and the companion is not among them.
    if (member.file.Size(&size) != 0 || size != manifest->Of(member.extension).size) {
      check.problem = Problem(ProblemKind::kMixedSet, member.name);
      return check;
    }
  }
  const SetFile& recorded = manifest->player_file();
  // With the same size and modification time as when the keys were built, the set is trusted
  // without reading a record.
  if (stamp.size == recorded.size && stamp.modified_ns == recorded.modified_ns) return check;
  std::uint64_t digest = 0;
  // Otherwise a different record count is an edit at once, and an equal count needs the digest of
  // the records; a touched file or a copy with the same records passes.
  if (length.records != recorded.records) {
    check.problem = Problem(ProblemKind::kEdited, player_name);
  } else if (int error = DigestOfFile(*player_file, length.records * kPlayerRecordSize, &digest)) {
    check.problem = Problem(ProblemKind::kUnreadable, player_name, "", error);
  } else if (digest != recorded.digest) {
    check.problem = Problem(ProblemKind::kEdited, player_name);
  }
  return check;
}

}  // namespace

SetCheck CheckSet(platform::FileSystem& files, const std::string& base) {
  SetCheck check = CheckFiles(files, base);
  // A commit still to be completed: the files in place are the old set,
  // whole, or a mix that is no set at all.
  if (!check.problem.ok() && HasCommitMarker(files, base)) {
    check.problem = Problem(ProblemKind::kInterruptedCommit, CommitMarkerName(base));
  }
  return check;
}

}  // namespace tabula::archive
