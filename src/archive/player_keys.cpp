/*
 * Builds the shape of the player file's key pair, and from it how many players each name key
 * length can index and which length a given count needs.
 */
#include "archive/player_keys.h"

namespace tabula::archive {

KeyFileShape PlayerKeyShape(int name_key_length) {
  KeyFileShape shape;
  shape.key_length = name_key_length;
  shape.key_count = 2;
  shape.key_kind = 'A';
  return shape;
}

std::uint32_t MaxPlayersFor(int name_key_length) {
  // Every player has two keys, so the pair's entry limit is halved.
  return static_cast<std::uint32_t>(MaxEntryCount(PlayerKeyShape(name_key_length)) / 2);
}

std::uint32_t MaxPlayers() { return MaxPlayersFor(kShortestNameKeyLength); }

int NameKeyLengthFor(std::uint64_t players) {
  for (int length = kFullNameKeyLength; length >= kShortestNameKeyLength; --length) {
    if (players <= MaxPlayersFor(length)) return length;
  }
  return 0;
}

}  // namespace tabula::archive
