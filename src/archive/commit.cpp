/*
 * Puts an archive's BASE.NEW.EXT files in place through a marker file, and completes a commit that
 * a stopped writer left half done. CommitNewFiles writes the marker through WriteMarker, renames
 * the files in the given order and then withdraws the marker. CompleteInterruptedCommit runs at a
 * later opening: it parses the marker, redoes the renames and removes it. Both use the names built
 * by NewName, FinalName and CommitMarkerName, and the marker text of extensions each followed by
 * one space.
 */
#include "archive/commit.h"

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

namespace tabula::archive {

namespace {

// Only these words in a marker are acted on. Any other word, such as a path, is skipped, so a
// marker cannot make the completion rename other files.
constexpr std::array<std::string_view, 4> kKnownExtensions = {"TXT", "KEY", "MAP", "IDX"};

std::string NewName(const std::string& base, std::string_view extension) {
  return base + ".NEW." + std::string(extension);
}

std::string FinalName(const std::string& base, std::string_view extension) {
  return base + "." + std::string(extension);
}

int WriteMarker(platform::FileSystem& files, const std::string& base,
                std::span<const std::string_view> extensions) {
  std::string text;
  // Each extension is followed by one space, so {"KEY", "MAP"} gives "KEY MAP ", which
  // CompleteInterruptedCommit splits back at the spaces.
  for (std::string_view extension : extensions) text += std::string(extension) + " ";
  std::unique_ptr<platform::WritableFile> marker;
  if (int error = files.Create(CommitMarkerName(base), &marker)) return error;
  int error = marker->Append(text);
  if (error == 0) error = marker->Sync();
  // The file is closed even when Append or Sync failed. Its close error counts only when nothing
  // earlier failed.
  int close_error = marker->Close();
  if (error == 0) error = close_error;
  // Syncing the folder makes the marker's name durable before any rename starts.
  if (error == 0) error = files.SyncFolder(platform::FolderOf(base));
  return error;
}

}  // namespace

std::string CommitMarkerName(const std::string& base) { return base + ".NEW.OK"; }

int CommitNewFiles(platform::FileSystem& files, const std::string& base,
                   std::span<const std::string_view> extensions, int* failed) {
  *failed = -1;
  if (int error = WriteMarker(files, base, extensions)) {
    // Removes a partly written marker so that no later opening acts on it.
    files.Remove(CommitMarkerName(base));
    return error;
  }
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (int error = files.Rename(NewName(base, extensions[i]), FinalName(base, extensions[i]))) {
      *failed = static_cast<int>(i);
      // Renames already done stay done. Withdrawing the marker keeps a later opening from
      // finishing the rest.
      files.Remove(CommitMarkerName(base));
      return error;
    }
  }
  *failed = static_cast<int>(extensions.size());
  // The marker is removed before the final folder sync. *failed already equals extensions.size(),
  // so a failed sync reports that step.
  files.Remove(CommitMarkerName(base));
  if (int error = files.SyncFolder(platform::FolderOf(base))) return error;
  *failed = 0;
  return 0;
}

bool CompleteInterruptedCommit(platform::FileSystem& files, const std::string& base) {
  std::unique_ptr<platform::RandomAccessFile> marker;
  // No readable marker means there is nothing to complete.
  if (files.OpenForReading(CommitMarkerName(base), &marker) != 0) return false;
  std::array<std::uint8_t, 64> bytes{};
  platform::ReadResult read = marker->ReadAt(0, bytes);
  marker->Close();
  // At most 64 bytes are read. A read error gives empty text, so nothing is named and the marker
  // is just removed below.
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), read.error ? 0 : read.bytes);
  // The extensions named, in the order written; anything else is ignored.
  std::vector<std::string_view> named;
  while (!text.empty()) {
    std::size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    // Skips the word and its space; the last word, with no space after it, takes the rest of the
    // text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    for (std::string_view known : kKnownExtensions) {
      if (word == known) named.push_back(known);
    }
  }
  for (std::string_view extension : named) {
    // ENOENT: renamed already, before the writer stopped.
    if (int error = files.Rename(NewName(base, extension), FinalName(base, extension));
        error != 0 && error != ENOENT) {
      // The marker stays in place, so the next opening tries again; true still reports that one
      // was found.
      return true;
    }
  }
  // Also reached when the marker named no known extension, which drops such a marker.
  files.Remove(CommitMarkerName(base));
  files.SyncFolder(platform::FolderOf(base));
  return true;
}

}  // namespace tabula::archive
