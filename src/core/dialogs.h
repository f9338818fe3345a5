// The settings dialogs the window menu opens, and the input dialog the
// input commands and the debug-mode version item share.
#pragma once
#include <cstdint>
#include <string>

namespace velm {

// Each opens its dialog modally over the main window and returns when it
// closes; the main window's timer goes on meanwhile.
void OpenCdDriveDialog();    // "IDD_CDDRIVEDIALOG"
void OpenVolumeDialog();     // "IDD_VOLUMEDLG"
void OpenTextSpeedDialog();  // "IDD_TXTSPDDLG"
void OpenAutoSpeedDialog();  // "IDD_AUTOSPEED"

// The text-speed slider's range (`settextspeed`).
struct TextSpeedRangeT {
  int32_t min = 0;
  int32_t max = 100;
};
extern TextSpeedRangeT TextSpeedRange;

// "IDD_DIALOG": `text` is the label on entry and the answer on exit;
// `initialText` is what the edit starts with and what a cancel answers.
// A `maxLength` of -1 makes the dialog numeric. Texts at most 255 bytes.
struct InputDialogT {
  std::string text;
  std::string initialText;
  int32_t maxLength = 0;
  int32_t fullWidthOnly = 0;
};
extern InputDialogT InputDialog;
void OpenInputDialog();

}  // namespace velm
