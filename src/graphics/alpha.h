// The product table of every blend: AlphaTable[a][b] = a * b / 255,
// truncated, never rounded.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace velm {

using AlphaTableT = std::array<std::array<uint8_t, 256>, 256>;

constexpr AlphaTableT MakeAlphaTable() {
  AlphaTableT t{};
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) t[std::size_t(a)][std::size_t(b)] = uint8_t(a * b / 255);
  }
  return t;
}

// Filled before any code runs and never changed.
extern AlphaTableT AlphaTable;

}  // namespace velm
