// PNG files of a window's picture: the headless backend's screenshots, and
// the reader tests use to compare them.
#pragma once
#include <string>

#include "platform/platform.h"

namespace velm::platform {

// 8-bit RGB. Written to a temporary file that is renamed over `path`, so a
// reader never sees half a file.
bool WritePng(const std::string& path, const WindowPicture& picture, std::string& error);
// Any PNG, as 0x00RRGGBB pixels (alpha is dropped).
bool ReadPng(const std::string& path, WindowPicture& out, std::string& error);

}  // namespace velm::platform
