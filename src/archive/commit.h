// Putting the new files of an archive in place as one step, whatever stops
// the writer, a SIGKILL or a power loss included.
//
// A writer leaves its new files as BASE.NEW.EXT, synced. To commit them it
// writes a marker, BASE.NEW.OK, naming the extensions to put in place, and
// syncs it and the folder; then it renames each BASE.NEW.EXT to BASE.EXT in
// the order given, removes the marker and syncs the folder again. Whoever
// next opens the folder (the program, FPI, tabula-import) and finds the
// marker completes the renames it names that are still to do and removes
// it. So a folder holds the old files or, once the marker is on the disk,
// the new ones: never a mix that a reader sees.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace tabula::archive {

// "BASE.NEW.OK".
std::string CommitMarkerName(const std::string& base);

// Commits BASE.NEW.EXT for each of `extensions` ("TXT", "KEY", "MAP", "IDX"), in
// their order. Gives 0, or the error of the step that failed with *failed
// set to it: -1 the marker, i the rename of extensions[i], and
// extensions.size() the last folder sync. After a failed marker or rename
// the marker is removed again: no later opening completes this commit.
int CommitNewFiles(platform::FileSystem& files, const std::string& base,
                   std::span<const std::string_view> extensions, int* failed);

// Completes a commit found interrupted (its marker present): the renames
// still to do, then the marker removed and the folder synced. Gives true
// when it found one. Failures are left for the writer's next run to report.
bool CompleteInterruptedCommit(platform::FileSystem& files, const std::string& base);

}  // namespace tabula::archive
