// The input layout shared by the fuzz targets that take a key file pair:
//   2 bytes  little-endian length M of the map file (cut to what is there)
//   M bytes  the map file
//   2 bytes  little-endian length N of the node file (cut likewise)
//   N bytes  the node file
//   the rest commands for the engine, one a line
// Any bytes make some input: missing lengths read as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabula::fuzz {

struct PairInput {
  std::string_view map;
  std::string_view nodes;
  std::string_view rest;
};

inline PairInput SplitPairInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto take = [&input]() {
    std::size_t length = 0;
    if (input.size() >= 2) {
      length = static_cast<unsigned char>(input[0]) | static_cast<unsigned char>(input[1]) << 8;
      input.remove_prefix(2);
    } else {
      input = {};
    }
    std::string_view part = input.substr(0, length);
    input.remove_prefix(part.size());
    return part;
  };
  PairInput pair;
  pair.map = take();
  pair.nodes = take();
  pair.rest = input;
  return pair;
}

// REQUIRES: map and nodes at most 65,535 bytes.
inline std::string PackPairInput(std::string_view map, std::string_view nodes,
                                 std::string_view rest) {
  std::string out;
  for (std::string_view part : {map, nodes}) {
    out += static_cast<char>(part.size() & 0xFF);
    out += static_cast<char>(part.size() >> 8);
    out += part;
  }
  out += rest;
  return out;
}

}  // namespace tabula::fuzz
