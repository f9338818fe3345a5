// Little-endian fields appended to a byte string, as the fixture and demo
// tools write their RIFF, BMP and AVI files.
#pragma once
#include <cstdint>
#include <string>

namespace velm::fixtures {

inline void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

}  // namespace velm::fixtures
