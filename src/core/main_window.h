// The main window's procedure and the window menu IDR_MENU.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace velm {

struct Engine;

// Raised by clicks, Space and Enter; the waits, traps and the text display
// test and clear them.
struct ClickFlagsT {
  int32_t left = 0;
  int32_t right = 0;
};
extern ClickFlagsT ClickFlags;

// The window procedure's own state.
struct MainWindowStateT {
  // The menu bar is taken off the window in full screen.
  int32_t fullScreenMenuHidden = 0;
  // A switch between full screen and window mode is in progress; display
  // changes are not answered meanwhile.
  int32_t displaySwitching = 0;
  // Timer ticks on which a looping CD track was found silent since its last replay.
  int32_t cdCheckTicks = 0;
};
extern MainWindowStateT MainWindowState;

constexpr uint32_t kMainTimerId = 1;
constexpr uint32_t kMainTimerPeriodMs = 30;

// The window menu's command identifiers (a script-built menu reuses them).
enum MenuCommand : uint32_t {
  kMenuEnd = 40001,
  kMenuFull = 40002,
  kMenuWindow = 40003,
  kMenuDefaultFont = 40004,
  kMenuVersion = 40005,
  kMenuSkip = 40006,
  kMenuClickPage = 40007,
  kMenuClickDef = 40008,
  kMenuTextSlow = 40014,
  kMenuTextMiddle = 40015,
  kMenuTextFast = 40016,
  kMenuWaveOn = 40017,
  kMenuWaveOff = 40018,
  kMenuAuto = 40019,
  kMenuCdDrive = 40020,
  kMenuCdOn = 40021,
  kMenuCdOff = 40022,
  kMenuVolume = 40024,
  kMenuKidokuOn = 40025,
  kMenuKidokuOff = 40026,
  kMenuReset = 40028,
  kMenuToggleFullScreen = 40029,
  kMenuTextSpeed = 40030,
  kMenuAutoSpeed = 40031,
};
constexpr uint32_t kFirstMenuCommand = 40001, kLastMenuCommand = 40031;
// The text field's edit control reports through WM_COMMAND with this identifier.
constexpr uint32_t kTextFieldControlId = 1;

platform::LResult MainWndProc(platform::WindowHandle window, uint32_t message, platform::WParam wParam,
                              platform::LParam lParam);

// The window menu IDR_MENU into Engine.menu.
void LoadMainMenu(Engine& engine);

}  // namespace velm
