// A player for the fuzz targets who clicks once a virtual second: click
// waits end, and a script that asks for any pace of its text still ends.
#pragma once
#include <cstdint>

#include "core/main_window.h"
#include "platform/platform.h"
#include "../unit/test_backend.h"

namespace velm::fuzz {

inline void ClickEverySecond(test::TestBackend& backend, platform::WindowHandle window) {
  backend.onPumpInput = [&backend, window, last = backend.clock]() mutable {
    if (backend.clock - last < 1000) return;
    last = backend.clock;
    ClickFlags.left = 1;
    platform::Message m;
    m.window = window;
    m.message = platform::WM_LBUTTONUP;
    platform::PostInputMessage(m);
  };
}

}  // namespace velm::fuzz
