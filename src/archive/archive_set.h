// The files of one archive, taken as a set: the player file BASE.TXT, the key
// file pair BASE.KEY / BASE.MAP and the ID index BASE.IDX, described by the
// manifest BASE.SET that the writer leaves with them. How a new set goes in
// place as one step, and the one check of whether a set can be trusted.
//
// The manifest names each file of the set with its size and a digest of its
// contents (archive/digest.h); for the player file, the digest of its
// records (a trailing end-of-file byte left out), their number, and the
// modification time it had when its keys were built:
//
//   TABULA SET 1
//   TXT <size> <records> <modified_ns> <digest> <kept|new>
//   KEY <size> 0 0 <digest> new
//   MAP ...
//   IDX ...
//   REC <size> 0 0 <digest> <new|kept|none>
//   END <digest of the lines above, their line ends included>
//
// numbers in decimal, digests in 16 hexadecimal digits; "new" marks a file
// written as BASE.NEW.EXT that the commit renames into place, "kept" one
// already in place (the player file of a key rebuild), "none" a member the
// set does not have (REC, the companion, of an archive not imported).
//
// The commit: the writer leaves its new files synced, writes the manifest
// as the marker BASE.NEW.OK and syncs it and the folder; renames each new
// file into place (the player file, the node file, the map file whose
// header describes the nodes, the ID index); then renames the marker to
// BASE.SET and syncs the folder. Whoever opens the folder next and finds a
// marker completes the commit only when every file it names is there and
// matches it (not yet renamed, or renamed already); otherwise it removes the
// new files and the marker and replaces nothing. So a folder holds the old
// set or the new one, never a mix that a reader takes for a set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/problem.h"
#include "platform/file.h"

namespace tabula::archive {

// The extensions of the set's files, in the manifest's order: the player
// file, the key file pair, the ID index, and the companion of the whole
// official record (archive/companion.h), which a set may lack.
constexpr std::string_view kPlayerFileExtension = "TXT";
constexpr std::string_view kNodeFileExtension = "KEY";
constexpr std::string_view kMapFileExtension = "MAP";
constexpr std::string_view kIdIndexExtension = "IDX";
constexpr std::string_view kCompanionExtension = "REC";
constexpr std::array<std::string_view, 5> kSetExtensions = {
    kPlayerFileExtension, kNodeFileExtension, kMapFileExtension, kIdIndexExtension,
    kCompanionExtension};
constexpr std::string_view kArchiveBase = "TABULA";

// Whether `name` is the file of the set with `extension` ("X/TABULA.NEW.IDX"
// is the ID index).
inline bool IsSetFile(std::string_view name, std::string_view extension) {
  return name.size() > extension.size() && name.ends_with(extension) &&
         name[name.size() - extension.size() - 1] == '.';
}

// "BASE.EXT", "BASE.NEW.EXT", "BASE.NEW.OK", "BASE.SET".
std::string FinalName(const std::string& base, std::string_view extension);
std::string NewName(const std::string& base, std::string_view extension);
std::string CommitMarkerName(const std::string& base);
std::string ManifestName(const std::string& base);

struct SetFile {
  std::uint64_t size = 0;
  std::uint64_t records = 0;       // player file: whole records
  std::int64_t modified_ns = 0;    // player file: when its keys were built
  std::uint64_t digest = 0;        // player file: of its records; others: whole
  bool renamed = false;            // written as BASE.NEW.EXT, renamed by the commit
  bool present = true;             // false: the set has no such file (a companion)
  bool operator==(const SetFile&) const = default;
};

struct SetManifest {
  std::array<SetFile, kSetExtensions.size()> files;  // in kSetExtensions order
  SetFile& player_file() { return files[0]; }
  const SetFile& player_file() const { return files[0]; }
  const SetFile& Of(std::string_view extension) const;
  SetFile& Of(std::string_view extension);

  std::string Encode() const;
  // Nothing for text that is not a whole manifest whose end line matches.
  static std::optional<SetManifest> Decode(std::string_view text);
  bool operator==(const SetManifest&) const = default;
};

// The manifest at `path`, when there is a readable, whole one.
std::optional<SetManifest> ReadManifest(platform::FileSystem& files, const std::string& path);

// Puts the set in place as described above. The files marked `renamed` must
// be synced under their new names. A failure before the first rename
// removes the marker (kNotReplaced: the old set stands); one after it
// leaves the marker for the next opening to complete (kPartlyReplaced);
// kNotDurable when only the last folder sync failed.
Problem CommitSet(platform::FileSystem& files, const std::string& base,
                  const SetManifest& manifest);

// Completes or discards a commit that a stopped writer left (its marker
// present). REQUIRES: the caller holds the folder exclusively. Gives
// success when there was none or it was dealt with, and
// kInterruptedCommit, naming the marker, when it could not be (a folder the
// caller cannot write, a marker that is not a file); *found says whether a
// marker was there.
Problem CompleteInterruptedCommit(platform::FileSystem& files, const std::string& base,
                                  bool* found = nullptr);

// What a writer does first, holding the folder exclusively: completes or
// discards an interrupted commit, then removes the new files that a writer
// stopped before its commit left behind.
Problem PrepareToWrite(platform::FileSystem& files, const std::string& base);

// Whether a commit marker stands in the folder.
bool HasCommitMarker(platform::FileSystem& files, const std::string& base);

// What the check found out about the set besides its verdict.
struct SetCheck {
  Problem problem;          // success: the set can be trusted
  std::uint64_t records = 0;  // what the player file holds
};

// The one check of a set: every file there, the player file whole records
// and as many as the key file pair counts, the node file as large as the
// map file says, and, as far as the manifest tells, every file the one it
// describes and the player file unchanged since the keys were built. The
// player file's contents are read only when its size or modification time
// differs from the manifest's: a copy or a touch with the same records is
// trusted, an edit is not. A single trailing end-of-file byte is ignored.
// A set without a manifest (written by an older version) is checked as far
// as its ID index tells. While a commit marker stands, a set that passes is
// the old one, whole; one that fails is reported as kInterruptedCommit.
SetCheck CheckSet(platform::FileSystem& files, const std::string& base);

}  // namespace tabula::archive
