#include "core/dialogs.h"

#include <climits>
#include <cstdlib>

#include "core/engine.h"
#include "core/sjis_text.h"
#include "platform/input_dialog.h"
#include "platform/sjis.h"

namespace velm {

InputDialogT InputDialog;
InputDialogRectT InputDialogRect;
TextSpeedRangeT TextSpeedRange;

// TODO: the CD-ROM roots in a drop-down under "デフォルト"; OK sets cdDrive
// and restarts a playing track on the new drive.
void OpenCdDriveDialog() {}
// TODO: three vertical trackbars (voice, effects, BGM) applied while they move
// and again at the close; the BGM one disabled with delbgmvol.
void OpenVolumeDialog() {}
// TODO: one trackbar over TextSpeedRange; the speed and the first default
// speed take its position at the close.
void OpenTextSpeedDialog() {}
// TODO: one trackbar over AutoSpeedRange; autoModeWait takes its position at
// the close.
void OpenAutoSpeedDialog() {}
// ---- the input dialog ------------------------------------------------------

namespace {

// What the edit hands over, and the label and initial text, at most.
constexpr size_t kInputTextLimit = 255;

bool IsNumericAnswer(const std::string& answer) {
  for (size_t i = 0; i < answer.size(); ++i) {
    const char c = answer[i];
    if (c >= '0' && c <= '9') continue;
    if (c == '-' && i == 0) continue;
    return false;
  }
  return true;
}

int32_t PointsToPixels(int32_t points) {
  return int32_t(int64_t(points) * platform::kLogicalPixelsPerInch / 72);
}

}  // namespace

bool AllFullWidth(const std::string& sjis) {
  for (size_t i = 0; i < sjis.size(); i += 2) {
    if (!platform::IsSjisLead(static_cast<unsigned char>(sjis[i])) || i + 1 >= sjis.size()) return false;
  }
  return true;
}

InputRefusal CheckInputAnswer(const std::string& answer, int32_t maxLength, int32_t fullWidthOnly) {
  if (maxLength == -1) {
    if (!IsNumericAnswer(answer)) return {"数値を入力してください。", "数値入力", platform::MB_ICONSTOP};
    return {};
  }
  if (answer.empty()) return {"文字列を入力してください。", "文字列入力", platform::MB_ICONSTOP};
  // Compared unsigned: any other negative limit is no limit.
  if (answer.size() > uint32_t(maxLength)) return {"文字列が長すぎます。", "文字列入力", 0};
  if (fullWidthOnly && !AllFullWidth(answer)) return {"全て全角文字で入力してください。", "文字列入力", 0};
  return {};
}

int32_t DecimalAnswer(const std::string& text) {
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

void OpenInputDialog() {
  platform::InputDialogRequest request;
  request.caption = InputDialog.maxLength == -1 ? SJ("数値入力") : SJ("文字列入力");
  request.label = InputDialog.text;
  TruncateSjis(request.label, kInputTextLimit);
  request.initialText = InputDialog.initialText;
  TruncateSjis(request.initialText, kInputTextLimit);
  if (InputDialogRect.given) {
    request.sized = true;
    request.dialogWidth = PointsToPixels(InputDialogRect.dialogWidth);
    request.dialogHeight = PointsToPixels(InputDialogRect.dialogHeight);
    request.editWidth = PointsToPixels(InputDialogRect.editWidth);
    request.editHeight = PointsToPixels(InputDialogRect.editHeight);
  }
  // Until the player answers, the answer is what a cancel would give.
  InputDialog.text = request.initialText;
  request.accept = [](const std::string& text) {
    InputDialog.text = text;
    TruncateSjis(InputDialog.text, kInputTextLimit);
    const InputRefusal refusal = CheckInputAnswer(InputDialog.text, InputDialog.maxLength, InputDialog.fullWidthOnly);
    if (!refusal.text) return true;
    platform::MessageBox(enginePtr ? enginePtr->window : 0, SJ(refusal.text), SJ(refusal.title),
                         platform::MB_OK | refusal.icon);
    return false;
  };
  request.cancel = [] {
    // Without an initial text the player must answer.
    if (InputDialog.initialText.empty()) return false;
    InputDialog.text = InputDialog.initialText;
    TruncateSjis(InputDialog.text, kInputTextLimit);
    return true;
  };
  platform::RunInputDialog(enginePtr ? enginePtr->window : 0, request);
}

}  // namespace velm
