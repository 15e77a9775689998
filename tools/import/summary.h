// What tabula-import tells the user when it is done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/importer.h"

namespace tabula::import {

// 2301455 as "2,301,455".
std::string FormatCount(std::uint64_t n);

// The summary of a finished import, one line each, without line ends:
// what was read, who was left out and why, what was written, and the
// change against the archive the folder held.
// What the import did to the history, as one line of the summary.
std::string HistoryLine(const ImportResult& result, const std::string& folder);

std::vector<std::string> SummaryLines(const ImportResult& result, const std::string& list_path,
                                      const std::string& folder, double seconds);

}  // namespace tabula::import
