// An edit control on a window's client area, as a child window with the
// keyboard focus: while it is open, the window's key and character
// messages go to it, and so do presses and releases of the left button
// inside it. The window is told of each change of its text as WM_COMMAND
// with the control's identifier and the notification code.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace velm::platform {

// Edit-control notifications in WM_COMMAND's high word.
constexpr uint32_t EN_SETFOCUS = 0x0100;
constexpr uint32_t EN_KILLFOCUS = 0x0200;
constexpr uint32_t EN_CHANGE = 0x0300;
constexpr uint32_t EN_UPDATE = 0x0400;

struct TextFieldDesc {
  WindowHandle window = 0;
  uint32_t controlId = 0;
  Rect rect;               // client pixels, right and bottom exclusive
  std::string fontFace;    // Shift-JIS
  int32_t fontWidth = 0, fontHeight = 0;
  std::string text;        // Shift-JIS
  // Sees each key going down first, as a subclass procedure does: true
  // swallows the key.
  std::function<bool(uint32_t vk)> keyHook;
};

// One field at a time; opening another closes the first.
void OpenTextField(const TextFieldDesc& desc);
void CloseTextField();
bool TextFieldOpen();
std::string GetTextFieldText();
void SetTextFieldText(const std::string& sjis);
// Gives the field the keyboard again (after a box took it).
void FocusTextField();

}  // namespace velm::platform
