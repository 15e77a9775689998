// The generators' random numbers: splitmix64, tiny, fast, and the same
// sequence everywhere, unlike the standard distributions whose results
// differ between libraries.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tabula::genlist {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }
  bool Percent(std::uint32_t p) { return Below(100) < p; }

 private:
  std::uint64_t state_;
};

template <std::size_t N>
std::string_view Pick(Random& random, const std::array<std::string_view, N>& items) {
  return items[random.Below(N)];
}

}  // namespace tabula::genlist
