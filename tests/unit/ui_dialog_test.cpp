// The UI kit's dialogs by keyboard and mouse, and the four settings dialogs
// of the window menu with the values they leave behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialogs.h"
#include "platform/ui/dialog.h"
#include "sound/channels.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "test_backend.h"
#include "test_support.h"
#include "text/text.h"
#include "text/text_window.h"
#include "text/waits.h"
#include "ui_modal_fixture.h"

namespace velm::platform {
namespace {

// Covers dialogs at two levels: RunDialog on a sample template, and the settings dialogs opened
// through their own functions. Input is queued first and used up by the modal loop, so a run ends
// by itself, and an empty inputs afterwards shows that it did not end early. RunDialog writes
// positions and selections into the template and reports trackbar moves through a callback, while
// the settings tests look at the globals that take the new values.
constexpr int kTrackbar = 10, kDisabled = 11, kList = 20;

// The order of the controls is the Tab order: trackbar, OK, Cancel, list, with the label and the
// disabled bar passed over. bar and ok are changed and pushed again, so the disabled copy keeps
// the range 0 to 100 and the position 50. Tests rely on the trackbar being first.
ui::DialogTemplate Sample() {
  ui::DialogTemplate d;
  d.title = "題";
  d.width = 200;
  d.height = 160;
  ui::DialogControl bar;
  bar.kind = ui::ControlKind::Trackbar;
  bar.id = kTrackbar;
  bar.vertical = true;
  bar.rect = Rect{10, 10, 40, 110};
  bar.max = 100;
  bar.pos = 50;
  d.controls.push_back(bar);
  ui::DialogControl label;
  label.text = "見出し";
  label.rect = Rect{50, 10, 90, 24};
  d.controls.push_back(label);
  bar.id = kDisabled;
  bar.rect = Rect{50, 30, 80, 110};
  bar.enabled = false;
  d.controls.push_back(bar);
  ui::DialogControl ok;
  ok.kind = ui::ControlKind::Button;
  ok.id = IDOK;
  ok.text = "OK";
  ok.isDefault = true;
  ok.rect = Rect{100, 90, 140, 110};
  d.controls.push_back(ok);
  ok.id = IDCANCEL;
  ok.text = "取消";
  ok.isDefault = false;
  ok.rect = Rect{150, 90, 190, 110};
  d.controls.push_back(ok);
  ui::DialogControl list;
  list.kind = ui::ControlKind::DropList;
  list.id = kList;
  list.rect = Rect{100, 10, 190, 28};
  list.items = {"一", "二", "三"};
  list.selection = 0;
  d.controls.push_back(list);
  return d;
}

class UiDialogTest : public UiModalTest {
 protected:
  // The dialog's body origin in client coordinates (no bar here).
  int32_t X0(const ui::DialogTemplate& d) const { return (640 - d.width) / 2; }
  // Control rectangles count from here, below the title: for the sample X0 is 220 and the dialog's
  // top is at 160.
  int32_t Y0(const ui::DialogTemplate& d) const { return (480 - d.height) / 2 + ui::kDialogTitleHeight; }
  void Click(int32_t x, int32_t y) {
    Mouse(WM_LBUTTONDOWN, x, y);
    Mouse(WM_LBUTTONUP, x, y);
  }
};

TEST_F(UiDialogTest, KeysMoveTheFocusTheTrackbarAndTheList) {
  struct Case {
    const char* what;
    std::vector<uint32_t> keys;
    int result;
    int32_t pos, selection;
    int scrolls;
  };
  // A step is 1 and a page 20, a fifth of the range. Down, Down, Up gives 50 + 1 + 1 - 1 = 51 with
  // 3 callbacks; End and page up give 100 - 20 = 80 with 2. After Home, Up and Left change nothing
  // and report nothing, so that case has 1. On the list, three Downs go 1, 2, 2 without a
  // callback, and Enter there takes the default button. The fourth Tab comes back to the trackbar.
  const Case cases[] = {
      {"Escape cancels", {VK_ESCAPE}, IDCANCEL, 50, 0, 0},
      {"arrows step the first control; Enter takes the default button",
       {VK_DOWN, VK_DOWN, VK_UP, VK_RETURN},
       IDOK,
       51,
       0,
       3},
      {"Home and End reach the ends, a page is a fifth", {VK_END, VK_PRIOR, VK_RETURN}, IDOK, 80, 0, 2},
      {"past the top nothing moves", {VK_HOME, VK_UP, VK_LEFT, VK_ESCAPE}, IDCANCEL, 0, 0, 1},
      {"Tab skips labels and disabled controls", {VK_TAB, VK_RETURN}, IDOK, 50, 0, 0},
      {"Enter presses the focused button", {VK_TAB, VK_TAB, VK_RETURN}, IDCANCEL, 50, 0, 0},
      {"Space does too", {VK_TAB, VK_SPACE}, IDOK, 50, 0, 0},
      {"the list's selection stops at its last entry",
       {VK_TAB, VK_TAB, VK_TAB, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN},
       IDOK,
       50,
       2,
       0},
      {"Tab wraps to the first control", {VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_RIGHT, VK_ESCAPE}, IDCANCEL, 51, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inputs.clear();
    for (uint32_t vk : c.keys) Key(vk);
    ui::DialogTemplate d = Sample();
    int scrolls = 0;
    EXPECT_EQ(ui::RunDialog(window, d,
                            [&](int id) {
                              EXPECT_EQ(id, kTrackbar);
                              ++scrolls;
                            }),
              c.result);
    EXPECT_TRUE(inputs.empty());
    EXPECT_EQ(d.Find(kTrackbar)->pos, c.pos);
    EXPECT_EQ(d.Find(kDisabled)->pos, 50);
    EXPECT_EQ(d.Find(kList)->selection, c.selection);
    EXPECT_EQ(scrolls, c.scrolls);
    EXPECT_TRUE(ui::ActiveModals().empty());
  }
}

TEST_F(UiDialogTest, WithoutADefaultButtonEnterEndsItAsEscapeDoes) {
  ui::DialogTemplate d = Sample();
  // Just the trackbar stays, so there is no button for Enter to take. Its move to 51 remains in
  // the template although the result is Cancel; undoing it is up to the caller.
  d.controls.resize(1);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(ui::RunDialog(window, d), IDCANCEL);
  EXPECT_EQ(d.controls[0].pos, 51);
}

TEST_F(UiDialogTest, TheMouseDragsTrackbarsPicksFromTheListAndPressesButtons) {
  ui::DialogTemplate d = Sample();
  const int32_t x = X0(d), y = Y0(d);
  // A press below the thumb jumps there; the drag carries it to the top.
  Mouse(WM_LBUTTONDOWN, x + 25, y + 105);
  Mouse(WM_MOUSEMOVE, x + 25, y + 60);
  // The pointer leaves the bar upwards, to y - 30, and the drag goes on: the position stops at the
  // minimum, 0.
  Mouse(WM_MOUSEMOVE, x + 25, y - 30);
  Mouse(WM_LBUTTONUP, x + 25, y - 30);
  // The disabled one does not move; the list opens and its third row is chosen.
  Click(x + 65, y + 100);
  Click(x + 150, y + 20);
  const int32_t row = ui::TextHeight() + 2;
  // The open list starts below the closed one's bottom edge at 28 with a border of 1; two rows and
  // half a third reach the middle of the last entry.
  Click(x + 150, y + 28 + 1 + 2 * row + row / 2);
  // Pressed on OK, released off it: nothing. Then Cancel is clicked.
  Mouse(WM_LBUTTONDOWN, x + 120, y + 100);
  Mouse(WM_LBUTTONUP, x + 5, y + 150);
  Click(x + 170, y + 100);
  std::vector<int32_t> positions;
  EXPECT_EQ(ui::RunDialog(window, d, [&](int) { positions.push_back(d.Find(kTrackbar)->pos); }), IDCANCEL);
  EXPECT_TRUE(inputs.empty());
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.front(), 100);
  EXPECT_EQ(d.Find(kTrackbar)->pos, 0);
  EXPECT_EQ(d.Find(kDisabled)->pos, 50);
  EXPECT_EQ(d.Find(kList)->selection, 2);
}

TEST_F(UiDialogTest, TheCloseBoxCancelsAndTheDialogIsDrawnOverTheFrame) {
  std::fill(GetWindowPicture(window).pixels.begin(), GetWindowPicture(window).pixels.end(), 0x204060);
  ui::DialogTemplate d = Sample();
  WindowPicture during;
  onModalPump = [&] {
    if (during.pixels.empty()) ui::ComposeFrame(window, during);
  };
  const int32_t x = X0(d), top = Y0(d) - ui::kDialogTitleHeight;
  // The close box ends 4 pixels from the right edge, so half its size further left is its middle.
  Click(x + d.width - 4 - ui::kDialogCloseBoxSize / 2, top + ui::kDialogTitleHeight / 2);
  EXPECT_EQ(ui::RunDialog(window, d), IDCANCEL);
  ASSERT_EQ(during.width, 640);
  auto at = [&](int32_t px, int32_t py) { return during.pixels[size_t(py) * 640 + size_t(px)]; };
  EXPECT_EQ(at(x - 1, top + 30), 0x204060u);
  EXPECT_EQ(at(x + 5, top + ui::kDialogTitleHeight + 4), ui::kFace);
  EXPECT_NE(at(x + 10, top + 8), ui::kFace);  // the caption
  WindowPicture after;
  ui::ComposeFrame(window, after);
  EXPECT_EQ(after.pixels, GetWindowPicture(window).pixels);
}

// A run nobody drives: the dialog ends at once, as Escape would end it.
class NoDialogsBackend : public test::TestBackend {
 public:
  bool DialogsWait() override { return false; }
  void ReportDialog(const std::string& text) override { reports.push_back(text); }
  std::vector<std::string> reports;
};

TEST_F(UiDialogTest, WhereDialogsDoNotWaitTheyEndAsCancelledAndAreReported) {
  NoDialogsBackend backend;
  SetBackend(&backend);
  ui::DialogTemplate d = Sample();
  // The queued key has no effect: the report still has the trackbar at 50, and inputs is emptied
  // by hand below.
  Key(VK_DOWN);
  EXPECT_EQ(ui::RunDialog(window, d), IDCANCEL);
  // The fixture's backend goes back before the assertion, which may leave the test early and end
  // the local one's life.
  SetBackend(&scope.backend);
  inputs.clear();
  ASSERT_EQ(backend.reports.size(), 1u);
  // The label and the buttons are left out of the report; a list appears as the text of its chosen
  // entry.
  EXPECT_EQ(backend.reports[0],
            "[dialog] 題\n  trackbar 10: 50 (0..100)\n  trackbar 11: 50 (0..100, disabled)\n  list 20: 一\n"
            "[closed] Cancel\n");
}

// ---- the settings dialogs ----

class SettingsDialogTest : public UiModalTest {
 protected:
  SettingsDialogTest() {
    // Voice, effects and music start on different values so that a mix-up shows.
    voiceVolume = 10;
    seVolume = 20;
    bgmVolume = 30;
    musicVolume = 30;
    noMusicSlider = 0;
  }
  ~SettingsDialogTest() override {
    voiceVolume = seVolume = 0;
    bgmVolume = musicVolume = 0;
    noMusicSlider = 0;
    TextSpeedRange = TextSpeedRangeT{};
    AutoSpeedRange = AutoSpeedRangeT{};
    TextWindowSettings = TextWindowSettingsT{};
    autoModeWait = 0;
    cdDrive.clear();
  }
  void Keys(std::initializer_list<uint32_t> keys) {
    inputs.clear();
    for (uint32_t vk : keys) Key(vk);
  }
};

TEST_F(SettingsDialogTest, TheVolumeDialogSetsTheThreeAttenuationsAsTheyMove) {
  int32_t voiceWhileOpen = -1;
  onModalPump = [&] {
    // Nine keys are queued. With three left, the five Downs have been taken and the dialog is
    // still open: 10 + 5 = 15.
    if (inputs.size() == 3) voiceWhileOpen = voiceVolume;
  };
  // Voice five steps down (quieter), effects to the top (loudest).
  Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_TAB, VK_HOME, VK_TAB, VK_ESCAPE});
  OpenVolumeDialog();
  EXPECT_TRUE(inputs.empty());
  EXPECT_EQ(voiceWhileOpen, 15) << "applied before the dialog closed";
  EXPECT_EQ(voiceVolume, 15);
  EXPECT_EQ(seVolume, 0);
  EXPECT_EQ(bgmVolume.load(), 30);
  EXPECT_EQ(musicVolume.load(), 30);

  // With delbgmvol the music trackbar is skipped and cannot move.
  noMusicSlider = 1;
  // Two Tabs go from voice to effects and back to voice, as the music bar is skipped, so End sets
  // voice to 100. Otherwise music would take the 100.
  Keys({VK_TAB, VK_TAB, VK_END, VK_ESCAPE});
  OpenVolumeDialog();
  EXPECT_EQ(voiceVolume, 100);
  EXPECT_EQ(seVolume, 0);
  EXPECT_EQ(bgmVolume.load(), 30);
}

TEST_F(SettingsDialogTest, TheSpeedDialogsClampTheirValueAtOnceAndTakeThePositionAtTheClose) {
  struct Case {
    const char* what;
    bool text;  // the text-speed dialog, else the auto-speed one
    int32_t min, max, value;
    std::vector<uint32_t> keys;
    int32_t after;
  };
  // A value outside the range is pulled to its nearer end and stored at the close even if no key
  // moves it, by Escape as by Enter. An end above 65535 is cut to it: 66000 starts at 65535 and
  // one step left gives 65534. With the range 0 to 0 a wait of 3000 becomes 0 and the arrow key
  // cannot change that.
  const Case cases[] = {
      {"the default speed -1 becomes the minimum, untouched", true, 0, 100, -1, {VK_ESCAPE}, 0},
      {"three steps towards slow, closed by Enter", true, 0, 100, 50, {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, 53},
      {"too slow is the maximum", true, 10, 40, 100, {VK_ESCAPE}, 40},
      {"Home is the fast end", true, 10, 40, 25, {VK_HOME, VK_ESCAPE}, 10},
      {"ends past 16 bits are cut to them", true, -5, 70000, 66000, {VK_LEFT, VK_ESCAPE}, 65534},
      {"without automode_time2 the wait becomes 0", false, 0, 0, 3000, {VK_RIGHT, VK_ESCAPE}, 0},
      {"a wait per character is below every minimum", false, 1000, 5000, -50, {VK_ESCAPE}, 1000},
      {"End is the slow end", false, 0, 5000, 2000, {VK_END, VK_RETURN}, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> keys = c.keys;
    inputs.clear();
    for (uint32_t vk : keys) Key(vk);
    if (c.text) {
      TextSpeedRange = TextSpeedRangeT{c.min, c.max};
      TextWindowSettings.speed = c.value;
      // No case expects this value, so the check below proves that the first default is written
      // too.
      TextSpeedDefaults[0] = 1234;
      OpenTextSpeedDialog();
      EXPECT_EQ(TextWindowSettings.speed, c.after);
      EXPECT_EQ(TextSpeedDefaults[0], c.after);
    } else {
      AutoSpeedRange = AutoSpeedRangeT{c.min, c.max};
      autoModeWait = c.value;
      OpenAutoSpeedDialog();
      EXPECT_EQ(autoModeWait, c.after);
    }
    EXPECT_TRUE(inputs.empty());
  }
}

TEST_F(SettingsDialogTest, TheCdDriveDialogListsTheDiscUnderTheDefault) {
  test::TempDir game;
  game.Write("cd/track02.wav", "");
  test::CurrentDirScope inGame(game.path());
  struct Case {
    const char* what;
    const char* before;
    std::vector<uint32_t> keys;
    const char* after;
  };
  // The list has the focus at the start and holds the default first and the disc second, then Tab
  // leads to OK and Cancel. Here Escape and Cancel keep the old drive, unlike Escape in the speed
  // dialogs.
  const Case cases[] = {
      {"the disc chosen", "", {VK_DOWN, VK_RETURN}, "cd\\"},
      {"cancelled, nothing changes", "cd\\", {VK_UP, VK_ESCAPE}, "cd\\"},
      {"the chosen drive is selected; the default empties it", "cd\\", {VK_UP, VK_RETURN}, ""},
      {"a drive that is not there starts on the default", "Z:\\", {VK_RETURN}, ""},
      {"the OK button by Tab", "", {VK_DOWN, VK_TAB, VK_SPACE}, "cd\\"},
      {"the Cancel button by Tab", "", {VK_DOWN, VK_TAB, VK_TAB, VK_RETURN}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cdDrive = c.before;
    inputs.clear();
    for (uint32_t vk : c.keys) Key(vk);
    OpenCdDriveDialog();
    EXPECT_EQ(cdDrive, c.after);
    EXPECT_TRUE(inputs.empty());
  }
}

}  // namespace
}  // namespace velm::platform
