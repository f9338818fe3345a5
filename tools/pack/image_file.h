// Pictures the packer turns into spb members: 24- or 32-bit uncompressed
// BMP files and binary PPM (P6) files.
#pragma once
#include <string>

#include "encoders.h"

namespace velm::pack {

bool ReadImageFile(const std::string& path, RgbImage& out, std::string& error);

}  // namespace velm::pack
