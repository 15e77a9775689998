// The key file pair of the player file and how many players it can index.
// Every record has two keys:
//   key 1  the name field, trailing blanks and zero bytes dropped, cut to
//          the name key length
//   key 2  the rating field, four characters
// Node numbers are 16 bits wide, so the pair holds a bounded number of
// entries; the shorter the name key, the more entries a node holds. The
// name key is kept whole while the players fit, and otherwise shortened as
// little as needed, never below the 8 characters a search can type.
#pragma once

#include <cstdint>

#include "archive/key_writer.h"

namespace tabula::archive {

constexpr std::uint8_t kNameKeyNumber = 1;
constexpr std::uint8_t kRatingKeyNumber = 2;
constexpr int kFullNameKeyLength = 32;
constexpr int kShortestNameKeyLength = 8;

// The shape of the player file's pair with a name key of `name_key_length`.
KeyFileShape PlayerKeyShape(int name_key_length);

// The most players whose two keys a pair with this name key length can
// index.
std::uint32_t MaxPlayersFor(int name_key_length);

// The most players any pair can index: those of the shortest name key.
std::uint32_t MaxPlayers();

// The longest name key, from kFullNameKeyLength down to
// kShortestNameKeyLength, that indexes `players`; 0 when none does.
int NameKeyLengthFor(std::uint64_t players);

}  // namespace tabula::archive
