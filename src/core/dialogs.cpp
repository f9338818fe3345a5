#include "core/dialogs.h"

#include <algorithm>

#include "core/engine.h"
#include "core/sjis_text.h"
#include "platform/cd_audio.h"
#include "platform/ui/dialog.h"
#include "sound/channels.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "text/text.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm {

InputDialogT InputDialog;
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

// TODO: the edit control with its label; the answer's checks (numeric, empty,
// too long, full width only) and the cancel rule.
void OpenInputDialog() {}

}  // namespace velm
