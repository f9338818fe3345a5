// Cursor files written byte by byte for the tests: the bitmap of one
// picture, a .cur or .ico directory around pictures, RIFF chunks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velm::test::cursor_fixture {

inline void U16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void U32(std::string& s, uint32_t v) {
  U16(s, v & 0xFFFF);
  U16(s, v >> 16);
}

// A device-independent bitmap of a cursor picture: `color` gives each
// pixel's colour bytes (bottom-up rows), `mask` each pixel's mask bit.
struct Picture {
  int32_t width = 2, height = 2;
  uint16_t bitCount = 24;
  std::vector<uint32_t> palette;  // for 1, 4 and 8 bits
  std::string colorBits;          // whole rows, padded
  std::string maskBits;           // whole rows, padded
  uint32_t colorsUsed = 0;
};

inline std::string Bitmap(const Picture& p) {
  std::string s;
  U32(s, 40);
  U32(s, uint32_t(p.width));
  U32(s, uint32_t(p.height * 2));
  U16(s, 1);
  U16(s, p.bitCount);
  U32(s, 0);
  U32(s, 0);
  U32(s, 0);
  U32(s, 0);
  U32(s, p.colorsUsed);
  U32(s, 0);
  for (uint32_t c : p.palette) U32(s, c);
  return s + p.colorBits + p.maskBits;
}

struct Entry {
  uint8_t width = 2, height = 2;
  uint16_t hotX = 0, hotY = 0;
  std::string image;
};

// A .cur file (type 2) or an .ico file (type 1) holding the entries.
inline std::string CursorFile(const std::vector<Entry>& entries, uint16_t type = 2) {
  std::string s;
  U16(s, 0);
  U16(s, type);
  U16(s, uint16_t(entries.size()));
  uint32_t offset = 6 + 16 * uint32_t(entries.size());
  for (const Entry& e : entries) {
    s += char(e.width);
    s += char(e.height);
    s += std::string(2, '\0');
    U16(s, e.hotX);
    U16(s, e.hotY);
    U32(s, uint32_t(e.image.size()));
    U32(s, offset);
    offset += uint32_t(e.image.size());
  }
  for (const Entry& e : entries) s += e.image;
  return s;
}

// A RIFF chunk, padded to an even length.
inline std::string Chunk(const char* id, const std::string& body) {
  std::string s(id, 4);
  U32(s, uint32_t(body.size()));
  s += body;
  if (body.size() & 1) s += '\0';
  return s;
}

}  // namespace velm::test::cursor_fixture
