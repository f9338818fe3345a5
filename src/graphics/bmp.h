// The BMP reader, from a file or from a whole file image in memory.
// Outside data: every size is checked, a bad file is a failed load.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/surface.h"

namespace velm {

// False (and an empty Dib) when the file does not exist; true otherwise,
// whether or not it held a readable picture (dib.HasImage() tells).
bool LoadDibFile(Dib& dib, const std::string& path);
// True when a bitmap was made.
bool LoadDibMemory(Dib& dib, const uint8_t* data, size_t size);

// A decoded picture's rows (bottom-up, 24-bit B,G,R, 4-byte stride) moved
// into a Dib; false when the sizes do not match the rows.
bool DibFromBgrRows(Dib& dib, int32_t width, int32_t height, std::vector<uint8_t>&& bits);
// A copy of any depth as 24-bit B,G,R (8-bit pictures become colours).
bool ConvertDibTo24(const Dib& source, Dib& out);

}  // namespace velm
