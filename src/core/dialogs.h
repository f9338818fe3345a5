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
// The sizes `input`, `inputstr` and `inputnum` may give, in points.
struct InputDialogRectT {
  int32_t given = 0;
  int32_t dialogWidth = 0, dialogHeight = 0;
  int32_t editWidth = 0, editHeight = 0;
};
extern InputDialogRectT InputDialogRect;
// Runs "IDD_DIALOG" until an answer passes its checks (or a cancel with an
// initial text); the answer is InputDialog.text.
void OpenInputDialog();
// Why an answer is refused: the box's text and title (UTF-8), empty when
// it is accepted.
struct InputRefusal {
  const char* text = nullptr;
  const char* title = nullptr;
  uint32_t icon = 0;
};
InputRefusal CheckInputAnswer(const std::string& answer, int32_t maxLength, int32_t fullWidthOnly);
// Whether every character of the text is a two-byte one.
bool AllFullWidth(const std::string& sjis);
// The decimal value of a numeric answer; out-of-range numbers saturate,
// an empty one is 0.
int32_t DecimalAnswer(const std::string& text);

}  // namespace velm
