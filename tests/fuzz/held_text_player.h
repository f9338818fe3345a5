// A player for the fuzz targets who clicks once a second after an input has
// run for ten virtual minutes: a script may ask for any pace of its text, and
// the run must end.
#pragma once
#include <cstdint>

#include "core/main_window.h"
#include "platform/platform.h"
#include "../unit/test_backend.h"

namespace velm::fuzz {

inline void ClickWhenHeldTooLong(test::TestBackend& backend, platform::WindowHandle window) {
  const uint32_t start = backend.clock;
  backend.onPumpInput = [&backend, window, start, last = start]() mutable {
    if (backend.clock - start < 600000 || backend.clock - last < 1000) return;
    last = backend.clock;
    ClickFlags.left = 1;
    platform::Message m;
    m.window = window;
    m.message = platform::WM_LBUTTONUP;
    platform::PostInputMessage(m);
  };
}

}  // namespace velm::fuzz
