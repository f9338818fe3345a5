// The UI kit's message box: its buttons and answers by keyboard and mouse,
// its layout, the modal loop under it, and the fatal error's single box.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/main_window.h"
#include "core/script_error.h"
#include "platform/backend.h"
#include "platform/glyphs.h"
#include "platform/ui/message_box.h"
#include "test_backend.h"
#include "ui_modal_fixture.h"

namespace velm::platform {
namespace {

// Runs the message box against input that is queued beforehand, because RunMessageBox does not
// return until it has an answer: Key and Mouse fill inputs, the modal loop takes them, and
// onModalPump lets a test act or look while the box is open. The window is 640x480 and the box
// sits in its middle, so tests find the buttons by calling LayoutBox with the same arguments. The
// last test leaves out the fixture and drives a fatal error through a backend of its own.
class UiBoxTest : public UiModalTest {};

TEST_F(UiBoxTest, KeysAnswerAsTheBoxAllows) {
  struct Case {
    const char* what;
    uint32_t type;
    std::vector<uint32_t> keys;
    int answer;
  };
  const Case cases[] = {
      {"Enter takes OK", MB_OK, {VK_RETURN}, IDOK},
      {"Escape closes an OK box", MB_OK | MB_ICONSTOP, {VK_ESCAPE}, IDOK},
      {"Escape is Cancel", MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
      {"Enter takes the first button", MB_YESNO | MB_ICONQUESTION, {VK_RETURN}, IDYES},
      {"a Yes/No box ignores Escape", MB_YESNO, {VK_ESCAPE, VK_ESCAPE, 'N'}, IDNO},
      {"the focus moves right", MB_YESNO, {VK_RIGHT, VK_RETURN}, IDNO},
      {"and wraps to the left", MB_YESNOCANCEL, {VK_LEFT, VK_RETURN}, IDCANCEL},
      {"Tab moves it too; Space presses", MB_OKCANCEL, {VK_TAB, VK_SPACE}, IDCANCEL},
      {"Y presses Yes", MB_YESNOCANCEL, {'Y'}, IDYES},
      {"Escape is Cancel with three buttons", MB_YESNOCANCEL, {VK_ESCAPE}, IDCANCEL},
      {"letters of no button do nothing", MB_OK, {'Y', 'N', VK_RETURN}, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inputs.clear();
    for (uint32_t vk : c.keys) Key(vk);
    EXPECT_EQ(ui::RunMessageBox(window, "本文", "題", c.type), c.answer);
    // Input left over would mean that an earlier key had already closed the box.
    EXPECT_TRUE(inputs.empty());
    EXPECT_TRUE(ui::ActiveModals().empty());
  }
}

TEST_F(UiBoxTest, AClickOnAButtonIsAPressAndAReleaseOnIt) {
  ui::BoxLayout l = ui::LayoutBox("終了しますか？", "終了確認", MB_YESNO | MB_ICONQUESTION, 640, true);
  ASSERT_EQ(l.buttons.size(), 2u);
  // Button rectangles are relative to the box, so its corner on the 640x480 window is added to get
  // client coordinates.
  const int32_t x0 = (640 - l.width) / 2, y0 = (480 - l.height) / 2;
  auto centre = [&](int i, int32_t& x, int32_t& y) {
    x = x0 + (l.buttons[size_t(i)].rect.left + l.buttons[size_t(i)].rect.right) / 2;
    y = y0 + (l.buttons[size_t(i)].rect.top + l.buttons[size_t(i)].rect.bottom) / 2;
  };
  int32_t yx, yy, nx, ny;
  centre(0, yx, yy);
  centre(1, nx, ny);
  // Pressed on Yes, released off it: nothing. Then No is clicked.
  Mouse(WM_LBUTTONDOWN, yx, yy);
  Mouse(WM_LBUTTONUP, 2, 2);
  Mouse(WM_LBUTTONDOWN, nx, ny);
  Mouse(WM_LBUTTONUP, nx, ny);
  EXPECT_EQ(ui::RunMessageBox(window, "終了しますか？", "終了確認", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_TRUE(inputs.empty());
}

TEST_F(UiBoxTest, LayoutWrapsLongLinesAndKeepsTheButtonsInside) {
  const std::string longLine(300, 'a');
  // The line has no space to break at, so it must be cut inside the run of letters. At least two
  // pieces and the second line give three lines or more.
  ui::BoxLayout l = ui::LayoutBox(longLine + "\n二行目\n", "t", MB_OKCANCEL | MB_ICONSTOP, 300, true);
  EXPECT_LE(l.width, 300);
  EXPECT_GT(l.width, 250);
  ASSERT_GE(l.lines.size(), 3u);
  EXPECT_EQ(l.lines.back(), "二行目");  // the closing line end adds no line
  std::string joined;
  for (size_t i = 0; i + 1 < l.lines.size(); ++i) joined += l.lines[i];
  EXPECT_EQ(joined, longLine);
  for (size_t i = 0; i + 1 < l.lines.size(); ++i) {
    EXPECT_LE(l.textLeft + ui::TextWidth(l.lines[i]), l.width - ui::kBoxMargin) << i;
  }
  EXPECT_FALSE(l.icon.Empty());
  for (const ui::BoxButton& b : l.buttons) {
    EXPECT_GE(b.rect.left, 0);
    EXPECT_LE(b.rect.right, l.width);
    EXPECT_LE(b.rect.bottom, l.height);
    // A button's top is at or below the end of the last text line.
    EXPECT_GT(b.rect.top, l.textTop + int32_t(l.lines.size()) * l.lineHeight - 1);
  }
  // A short box keeps its minimum width, its buttons centred.
  ui::BoxLayout s = ui::LayoutBox("x", "", MB_OK, 640, true);
  EXPECT_EQ(s.width, ui::kBoxMinWidth);
  // Centred means left + right = width; an odd remainder in the halving allows a difference of 1.
  EXPECT_NEAR(s.buttons[0].rect.left + s.buttons[0].rect.right, s.width, 1);
  EXPECT_TRUE(s.icon.Empty());
}

TEST_F(UiBoxTest, TheBoxIsDrawnOverTheFrameWhileOpen) {
  std::fill(GetWindowPicture(window).pixels.begin(), GetWindowPicture(window).pixels.end(), 0x204060);
  WindowPicture during;
  onModalPump = [&] {
    // Just the first pump is captured; the later ones find the picture filled.
    if (during.pixels.empty()) ui::ComposeFrame(window, during);
  };
  Key(VK_RETURN);
  ui::RunMessageBox(window, "本文", "題", MB_OK);
  ui::BoxLayout l = ui::LayoutBox("本文", "題", MB_OK, 640, true);
  const int32_t x0 = (640 - l.width) / 2, y0 = (480 - l.height) / 2;
  ASSERT_EQ(during.width, 640);
  auto at = [&](int32_t x, int32_t y) { return during.pixels[size_t(y) * 640 + x]; };
  EXPECT_EQ(at(x0 - 1, y0 + 30), 0x204060u);
  EXPECT_EQ(at(x0 + 4, y0 + ui::kBoxTitleHeight + 4), ui::kFace);
  EXPECT_NE(at(x0 + 10, y0 + 8), ui::kFace);  // the title bar
  WindowPicture after;
  ui::ComposeFrame(window, after);
  EXPECT_EQ(after.pixels, GetWindowPicture(window).pixels);
}

TEST_F(UiBoxTest, TimersGoOnAndAQuitMessageAnswersNo) {
  SetTimer(window, kMainTimerId, 30);
  idle = 50;
  Key(VK_RETURN);
  EXPECT_EQ(ui::RunMessageBox(window, "a", "b", MB_OK), IDOK);
  EXPECT_GT(timerTicks, 3);

  // The quit message comes before any key. It counts as the refusing answer: No for Yes/No, Cancel
  // for OK/Cancel.
  onModalPump = [] { PostQuitMessage(0); };
  EXPECT_EQ(ui::RunMessageBox(window, "a", "b", MB_YESNO), IDNO);
  EXPECT_EQ(ui::RunMessageBox(window, "a", "b", MB_OKCANCEL), IDCANCEL);
}

TEST_F(UiBoxTest, WithoutAVisibleOwnerTheBoxHasAWindowOfItsOwn) {
  ShowWindow(window, SW_HIDE);
  WindowHandle shownIn = 0;
  // The handle has to be read from inside the loop, as the box's own window is destroyed before
  // the call returns.
  onModalPump = [&] { shownIn = ui::ActiveModals().back()->Window(); };
  Key(VK_RETURN);
  EXPECT_EQ(ui::RunMessageBox(window, "a", "b", MB_OK), IDOK);
  EXPECT_NE(shownIn, 0u);
  EXPECT_NE(shownIn, window);
  EXPECT_FALSE(IsWindow(shownIn));  // gone with the box
  EXPECT_EQ(GetMainWindow(), window);
}

// A fatal error whose box lets the same error happen again (the timer's job
// that failed, dispatched by the box's loop) shows one box.
class ReenteringBackend : public test::TestBackend {
 public:
  int MessageBox(WindowHandle owner, const std::string& text, const std::string& title,
                 uint32_t type) override {
    int answer = TestBackend::MessageBox(owner, text, title, type);
    // The base call has recorded the box by now, so the first box raises the error again. If a
    // second were shown, the count would be 2, which ends the recursion and fails the test.
    if (boxes.size() == 1) ScriptError("エラー", "同じエラー");
    return answer;
  }
};

TEST(UiFatalBox, TheSameErrorRaisedWhileItIsReportedIsNotShownTwice) {
  ResetMessageQueue();
  ResetWindows();
  ReenteringBackend backend;
  SetBackend(&backend);
  try {
    ScriptError("エラー", "同じエラー");
    // ScriptError must not return; under the test backend the exit arrives as a ProcessExit
    // exception.
    ADD_FAILURE() << "no exit";
  } catch (const test::ProcessExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(backend.boxes.size(), 1u);
  ResetMessageQueue();
  ResetWindows();
  // The backend is a local object, so the global pointer to it must be cleared before it goes.
  SetBackend(nullptr);
}

}  // namespace
}  // namespace velm::platform
