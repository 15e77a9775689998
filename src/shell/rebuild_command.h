// The command that rebuilds the archive's keys: what the main menu's "$"
// runs, and what the answers for scripts tell the user to run.
#pragma once

namespace tabula::shell {

inline constexpr const char* kRebuildCommand = "FPI 0,1,TABULA";

}  // namespace tabula::shell
