// The UI kit's debug window: a modeless window beside the game's with a
// read-only text box and one check box. Its procedure draws both, ticks the
// box on a click and destroys the window at its close box.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace velm::platform::ui {

struct DebugPanelDesc {
  std::string title;         // Shift-JIS
  std::string checkCaption;  // Shift-JIS
  int32_t x = 0, y = 0;      // outer position
  // Runs when the window has gone (its close box, or destroyed otherwise).
  std::function<void()> onClosed;
};

// Client size and the two controls, in pixels.
constexpr int32_t kDebugPanelWidth = 388, kDebugPanelHeight = 142;
constexpr Rect kDebugTextBox{10, 10, 378, 96};
constexpr Rect kDebugCheckBox{10, 103, 97, 132};

// Opens the window unless one is open; returns it.
WindowHandle OpenDebugPanel(const DebugPanelDesc& desc);
// 0 when none is open.
WindowHandle DebugPanelWindow();
// The text box's contents (Shift-JIS), replaced and shown.
void SetDebugPanelText(const std::string& sjis);
const std::string& DebugPanelText();
bool DebugPanelChecked();
// The window's text and box as `debugdump` writes them (UTF-8).
std::string DescribeDebugPanel();

}  // namespace velm::platform::ui
