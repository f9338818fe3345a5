#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/backend.h"

namespace velm::platform {

struct HeadlessOptions {
  std::string eventsPath;      // empty: no event script
  uint32_t maxVirtualMs = 0;   // 0: no bound
  int displayBitsPerPixel = 32;
  int32_t desktopWidth = 1920, desktopHeight = 1080;
  std::string soundWavPath;  // empty: the mix is not kept
  std::string soundLogPath;  // empty: no sound log
};

// Exit status when the virtual-time bound is exceeded.
constexpr int kExitVirtualTimeExceeded = 3;
// The virtual clock's value at start.
constexpr uint32_t kHeadlessClockStart = 1000;

// The virtual wall clock's local time at start: 2007-03-09 23:59:30, a
// few seconds before a change of date.
constexpr int64_t kHeadlessWallClockStart = 1173484770;

// Null (with a reason) when the event script cannot be read or an output
// file cannot be made.
std::unique_ptr<Backend> CreateHeadlessBackend(const HeadlessOptions& options, std::string& error);

}  // namespace velm::platform
