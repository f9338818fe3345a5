// Cursor files as players' desktops know them: a static cursor (.cur, or
// an icon file, .ico) or an animated one (.ani, a RIFF "ACON" file whose
// frames are cursor files). The bytes come from the game, so every size
// and offset is checked against the file before it is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velm::platform {

// One picture of a cursor: 0xAARRGGBB pixels, rows top-down.
struct CursorImage {
  int32_t width = 0, height = 0;
  int32_t hotX = 0, hotY = 0;
  std::vector<uint32_t> pixels;
};

// A cursor's pictures and the order it shows them in: step i shows
// frames[sequence[i]] for durationsMs[i]. A static cursor has one step.
struct CursorImageSet {
  std::vector<CursorImage> frames;
  std::vector<uint32_t> sequence;
  std::vector<uint32_t> durationsMs;
};

// The picture a cursor file holds for the desktop's cursor size (the one
// nearest 32x32), or all the steps of an animated one. False, with the
// reason, for anything that is not a cursor we can read.
bool DecodeCursorFile(const uint8_t* data, size_t size, CursorImageSet& out, std::string& error);

}  // namespace velm::platform
