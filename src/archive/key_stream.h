// Streaming the sorted keys into the key file builder.
#pragma once

#include <cstdint>
#include <functional>

#include "archive/key_writer.h"
#include "archive/key_sort.h"

namespace tabula::archive {

// Entries handed to the builder between two calls of the tick.
constexpr std::uint64_t kEntriesPerTick = 65536;

// Adds every entry to `builder` in key order: all name keys (`names`, as
// SortNames gave them, or, when `names` is empty, in record order, which
// NamesInRecordOrder has found to be their order), then all rating keys, each without its trailing
// zero bytes. The ratings are sorted on a second thread while the names are
// added. `keys` is emptied on the way to keep memory low. `tick` gets the number of
// entries added so far every kEntriesPerTick entries, and false from it
// stops. Gives 0, the builder's errno, or ECANCELED when the tick stopped.
int AddSortedKeys(std::vector<NameItem> names, PlayerKeys& keys, KeyFileBuilder& builder,
                  const std::function<bool(std::uint64_t)>& tick);

}  // namespace tabula::archive
