// The input dialog: a caption, a label, one edit control and a default
// button, modal over the owner. The engine decides what an answer must be;
// the dialog only asks it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace velm::platform {

struct InputDialogRequest {
  std::string caption;      // Shift-JIS
  std::string label;        // Shift-JIS
  std::string initialText;  // Shift-JIS, what the edit starts with
  // Sizes in pixels of the whole dialog and of the edit control; without
  // them the dialog keeps its own layout.
  bool sized = false;
  int32_t dialogWidth = 0, dialogHeight = 0, editWidth = 0, editHeight = 0;
  // The button or Enter, with the edit's text: true ends the dialog.
  std::function<bool(const std::string& sjisText)> accept;
  // Escape: true ends the dialog.
  std::function<bool()> cancel;
};

// Runs the dialog until `accept` or `cancel` ends it (or the window closes).
void RunInputDialog(WindowHandle owner, const InputDialogRequest& request);

// The display's logical resolution: points become pixels * this / 72.
constexpr int32_t kLogicalPixelsPerInch = 96;

}  // namespace velm::platform
