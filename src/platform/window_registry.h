// Internal to the platform layer: the windows the queue delivers to.
#pragma once
#include "platform/platform.h"

namespace velm::platform {

WindowProc WindowProcOf(WindowHandle window);
// The first window (or `window` itself) with an invalid area, 0 when none.
WindowHandle FirstInvalidWindow(WindowHandle window);
void ForgetWindowMessages(WindowHandle window);
uint32_t PaintCount(WindowHandle window);
// Sends WM_PAINT and validates the window when the procedure did not paint.
void SendPaint(WindowHandle window);
// The bar of a window being destroyed is no longer shown (the menu lives on).
void ForgetWindowMenu(WindowHandle window);
// Whether the window's frame has the bar strip above its client area.
bool WindowHasMenu(WindowHandle window);
// The open text field's share of a message for its window: true when the
// field took it (platform/text_field.h).
bool TextFieldTakes(const Message& m);

}  // namespace velm::platform
