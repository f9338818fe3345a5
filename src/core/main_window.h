// The main window's procedure.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace velm {

struct Engine;

struct ClickFlagsT {
  int32_t left = 0;
  int32_t right = 0;
};
extern ClickFlagsT ClickFlags;

constexpr uint32_t kMainTimerId = 1;
constexpr uint32_t kMainTimerPeriodMs = 30;

platform::LResult MainWndProc(platform::WindowHandle window, uint32_t message, platform::WParam wParam,
                              platform::LParam lParam);

// The window menu IDR_MENU into Engine.menu.
void LoadMainMenu(Engine& engine);

}  // namespace velm
