#include "core/dialogs.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/engine.h"
#include "core/sjis_text.h"
#include "platform/cd_audio.h"
#include "platform/input_dialog.h"
#include "platform/sjis.h"
#include "platform/ui/dialog.h"
#include "sound/channels.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "text/text.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm {

InputDialogT InputDialog;
InputDialogRectT InputDialogRect;
TextSpeedRangeT TextSpeedRange;

namespace {

namespace ui = platform::ui;

constexpr int kCdDriveList = 1003;
constexpr int kFirstTrackbar = 1006;  // 1006 voice (or the only one), 1007 effects, 1008 BGM
// "X:\" and its NUL fill the drive name's 12 bytes with room to spare.
constexpr size_t kCdDriveLimit = 11;
// A trackbar's ends are 16-bit words.
constexpr int32_t kTrackbarLimit = 65535;

// A dialog of `w` x `h` dialog units: the caption and the frame's two
// pixels around the body.
ui::DialogTemplate Dialog(const char* title, int32_t w, int32_t h) {
  ui::DialogTemplate d;
  d.title = title;
  d.width = ui::DialogUnits(w) + 4;
  d.height = ui::DialogUnits(h) + ui::kDialogTitleHeight + 4;
  return d;
}

platform::Rect Units(int32_t x, int32_t y, int32_t w, int32_t h) {
  return platform::Rect{2 + ui::DialogUnits(x), ui::DialogUnits(y), 2 + ui::DialogUnits(x + w), ui::DialogUnits(y + h)};
}

ui::DialogControl Control(ui::ControlKind kind, int id, const char* text, platform::Rect rect) {
  ui::DialogControl c;
  c.kind = kind;
  c.id = id;
  c.text = text;
  c.rect = rect;
  return c;
}

ui::DialogControl Label(const char* text, int32_t x, int32_t y, int32_t w, int32_t h) {
  return Control(ui::ControlKind::Label, 0, text, Units(x, y, w, h));
}

ui::DialogControl Trackbar(int id, bool vertical, platform::Rect rect, int32_t min, int32_t max, int32_t pos) {
  ui::DialogControl c = Control(ui::ControlKind::Trackbar, id, "", rect);
  c.vertical = vertical;
  c.min = min;
  c.max = max;
  c.pos = pos;
  return c;
}

int32_t Position(const ui::DialogTemplate& d, int id) { return d.Find(id)->pos; }

// Voice and effect channels with the dialog's two volumes.
void ApplyChannelVolumes() {
  for (int32_t n = 0; n < kLoopIntroChannel; ++n) SetChannelVolume(n, n == kVoiceChannel ? voiceVolume : seVolume);
}

void ReadVolumes(const ui::DialogTemplate& d) {
  voiceVolume = Position(d, kFirstTrackbar);
  seVolume = Position(d, kFirstTrackbar + 1);
  bgmVolume = Position(d, kFirstTrackbar + 2);
}

// One trackbar over [min, max] (as 16-bit ends) that `value` is first
// clamped into and stored back; returns its position at the close.
int32_t RunSpeedDialog(ui::DialogTemplate d, ui::DialogControl trackbar, int32_t& value) {
  trackbar.min = std::clamp(trackbar.min, 0, kTrackbarLimit);
  trackbar.max = std::clamp(trackbar.max, 0, kTrackbarLimit);
  if (value < trackbar.min) value = trackbar.min;
  if (value > trackbar.max) value = trackbar.max;
  trackbar.pos = value;
  d.controls.push_back(trackbar);
  ui::RunDialog(enginePtr ? enginePtr->window : 0, d);
  return Position(d, trackbar.id);
}

}  // namespace

void OpenCdDriveDialog() {
  ui::DialogTemplate d = Dialog("ＣＤドライブ選択", 71, 45);
  ui::DialogControl ok = Control(ui::ControlKind::Button, platform::IDOK, "OK", Units(7, 24, 25, 14));
  ok.isDefault = true;
  d.controls.push_back(ok);
  d.controls.push_back(Control(ui::ControlKind::Button, platform::IDCANCEL, "ｷｬﾝｾﾙ", Units(36, 24, 28, 14)));
  ui::DialogControl list = Control(ui::ControlKind::DropList, kCdDriveList, "", Units(7, 7, 57, 12));
  const std::vector<std::string> roots = platform::CdDriveRoots();
  list.items.push_back("デフォルト");
  list.selection = 0;
  for (size_t i = 0; i < roots.size(); ++i) {
    list.items.push_back(roots[i]);
    if (list.selection == 0 && !cdDrive.empty() && roots[i] == cdDrive) list.selection = int32_t(i + 1);
  }
  // The list takes the focus first, as the dialog's first control.
  d.controls.insert(d.controls.begin(), list);
  if (ui::RunDialog(enginePtr ? enginePtr->window : 0, d) != platform::IDOK) return;
  const int32_t chosen = d.Find(kCdDriveList)->selection;
  cdDrive = chosen <= 0 ? std::string() : roots[size_t(chosen - 1)];
  TruncateSjis(cdDrive, kCdDriveLimit);
  Engine* e = enginePtr;
  if (e && e->cdTrack > 0) {
    const int32_t track = e->cdTrack, loop = e->cdLoop;
    e->cdTrack = 0;
    StopAndCloseCdDevice();
    PlayCdTrack(track, loop);
  } else {
    StopAndCloseCdDevice();
  }
}

void OpenVolumeDialog() {
  ui::DialogTemplate d = Dialog("ボリュームの設定", 115, 111);
  d.controls.push_back(Trackbar(kFirstTrackbar, true, Units(11, 28, 24, 67), 0, 100, voiceVolume));
  d.controls.push_back(Trackbar(kFirstTrackbar + 1, true, Units(43, 27, 24, 67), 0, 100, seVolume));
  d.controls.push_back(Trackbar(kFirstTrackbar + 2, true, Units(78, 28, 24, 67), 0, 100, bgmVolume));
  d.controls.push_back(Label("ボイス", 10, 14, 30, 14));
  d.controls.push_back(Label("効果音", 43, 14, 30, 14));
  d.controls.push_back(Label("ＢＧＭ", 78, 14, 30, 14));
  if (noMusicSlider) {
    // The music is left alone: its trackbar off, half cut away.
    d.width = 140;
    d.Find(kFirstTrackbar + 2)->enabled = false;
  }
  // Applied while the trackbars move.
  auto moved = [&d](int) {
    ReadVolumes(d);
    SetDsChannelVolume(kLoopIntroChannel, bgmVolume);
    SetDsChannelVolume(kLoopBodyChannel, bgmVolume);
    ApplyChannelVolumes();
    // A voice on the music path keeps the voice's level.
    if (!bgmSlotIsVoice || MoviePlayer.playing) {
      musicVolume = bgmVolume.load();
      SetBgmVolume(bgmVolume);
    }
  };
  ui::RunDialog(enginePtr ? enginePtr->window : 0, d, moved);
  // However it closed, the three levels are applied once more.
  ReadVolumes(d);
  ApplyChannelVolumes();
  SetDsChannelVolume(kLoopIntroChannel, bgmVolume);
  SetDsChannelVolume(kLoopBodyChannel, bgmVolume);
  SetBgmVolume(bgmVolume);
  musicVolume = bgmVolume.load();
}

void OpenTextSpeedDialog() {
  ui::DialogTemplate d = Dialog("文字表示設定", 187, 93);
  d.controls.push_back(Label("表示速度", 21, 13, 127, 11));
  d.controls.push_back(Label("遅い", 150, 28, 30, 13));
  d.controls.push_back(Label("速い", 21, 29, 30, 13));
  // The fast end (fewest milliseconds) on the left.
  const int32_t pos = RunSpeedDialog(
      d, Trackbar(kFirstTrackbar, false, Units(16, 48, 152, 15), TextSpeedRange.min, TextSpeedRange.max, 0),
      TextWindowSettings.speed);
  TextWindowSettings.speed = pos;
  TextSpeedDefaults[0] = pos;
}

void OpenAutoSpeedDialog() {
  ui::DialogTemplate d = Dialog("オートモード速度設定", 187, 74);
  d.controls.push_back(Label("オートモード速度", 6, 12, 148, 10));
  d.controls.push_back(Label("遅い", 151, 28, 35, 12));
  d.controls.push_back(Label("速い", 6, 29, 35, 12));
  autoModeWait = RunSpeedDialog(
      d, Trackbar(kFirstTrackbar, false, Units(0, 44, 177, 14), AutoSpeedRange.min, AutoSpeedRange.max, 0),
      autoModeWait);
}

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
