// The bytes of the engine's own files, written out by hand: little-endian
// integers and NUL-ended strings (envdata, gloval.sav), and the scrambled
// names of the log files.
#pragma once
#include <cstdint>
#include <string>

namespace velm::test {

struct FileBytes {
  std::string s;
  FileBytes& Int(int32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
    return *this;
  }
  FileBytes& Str(const std::string& t) {
    s += t;
    s.push_back('\0');
    return *this;
  }
};

// A log entry's bytes as the file holds them.
inline std::string ScrambledLogName(const std::string& name) {
  std::string out;
  for (char c : name) out += char(uint8_t(c) ^ 0x22);
  return out;
}

}  // namespace velm::test
