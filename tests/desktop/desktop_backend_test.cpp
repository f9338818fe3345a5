// The desktop backend on SDL's dummy video driver (no display needed), or on
// any driver SDL_VIDEODRIVER names (x11 under Xvfb). SDL events are pushed
// into SDL's queue, so they take the backend's real path to our messages.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/desktop/desktop_backend.h"
#include "platform/desktop/desktop_input.h"
#include "platform/display.h"
#include "platform/menu.h"
#include "platform/png_writer.h"
#include "platform/sjis.h"
#include "platform/text_field.h"
#include "platform/ui/edit_field.h"
#include "platform/ui/modal.h"

namespace velm::platform {
namespace {

// Answers 0 and does nothing else, so a test window never reacts by itself; the tests look at the
// queue, the SDL window or the picture instead.
LResult QuietProc(WindowHandle, uint32_t, WParam, LParam) { return 0; }

// One folder a test process, gone when the process ends (ctest runs every
// test in a process of its own).
std::string TempDir() {
  // The static instance below makes the folder on the first call and removes it at process exit.
  // Tests run in one process share it, which is why the pictures have a file name of their own in
  // each test.
  struct Folder {
    std::string path;
    Folder() {
      // mkdtemp overwrites the six X's in place, so it needs a writable buffer with its own
      // terminating zero, not the string's constant data.
      std::string pattern = (std::filesystem::temp_directory_path() / "velm-desktop-XXXXXX").string();
      std::vector<char> buf(pattern.begin(), pattern.end());
      buf.push_back('\0');
      // When mkdtemp fails path stays empty: the destructor then removes nothing and TempDir falls
      // back to /tmp.
      if (const char* made = mkdtemp(buf.data())) path = made;
    }
    ~Folder() {
      // The error_code overload reports a failure without throwing; an exception leaving a
      // destructor would end the process.
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder;
  return folder.path.empty() ? std::string("/tmp") : folder.path;
}

// Gives each test a backend of its own. A test calls Start first, since windows, menus and
// messages all work through the installed backend, and TearDown undoes everything even after a
// failed assertion.
class DesktopTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the driver is chosen before any backend
  // starts SDL. The last argument 0 keeps a value that is already in the environment.
  static void SetUpTestSuite() {
    // Never a real box or window on the developer's screen unless asked.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
  }

  // Creates and installs the backend; a non-empty `events` is the text of its input script. A
  // failed ASSERT in here leaves just this helper, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void Start(const std::string& events = "") {
    DesktopOptions options;
    if (!events.empty()) {
      options.eventsPath = TempDir() + "/events.txt";
      // The temporary stream is destroyed at the end of the statement, which flushes and closes
      // the file before the backend is given its path.
      std::ofstream(options.eventsPath) << events;
    }
    std::string error;
    backend_ = CreateDesktopBackend(options, error);
    ASSERT_TRUE(backend_) << error;
    // SetBackend gets a plain pointer; backend_ keeps the ownership and has to outlive its use.
    SetBackend(backend_.get());
  }

  // The order matters: the menus, display, windows and queue are reset while the backend is still
  // installed, then it is shut down, then the global pointer is cleared, and the object goes last.
  // The null check covers a Start that failed or was never reached.
  void TearDown() override {
    ResetMenus();
    ResetDisplay();
    ResetWindows();
    ResetMessageQueue();
    if (backend_) backend_->Shutdown();
    SetBackend(nullptr);
    backend_.reset();
  }

  // A visible window without a menu bar, for which the tests expect the client area to be as large
  // as the outer size given here. The title is Shift-JIS; for NativeOf the same title has to be
  // given in UTF-8.
  WindowHandle MakeWindow(const std::string& sjisTitle, int32_t w, int32_t h, int32_t x = 50,
                          int32_t y = 40) {
    WindowDesc desc;
    desc.title = sjisTitle;
    desc.proc = QuietProc;
    desc.x = x;
    desc.y = y;
    desc.outerWidth = w;
    desc.outerHeight = h;
    desc.visible = true;
    return CreateWindow(desc);
  }

  // The SDL window showing ours, found by its (UTF-8) title.
  static SDL_Window* NativeOf(const std::string& utf8Title) {
    // SDL numbers its windows upwards from 1, so trying ids 1 to 63 is enough for a test's few
    // windows. The first match wins, so titles must differ within a test.
    for (Uint32 id = 1; id < 64; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w && utf8Title == SDL_GetWindowTitle(w)) return w;
    }
    return nullptr;
  }

  // Every message the queue hands out now, paints validated as a window
  // procedure would.
  static std::vector<Message> Drain() {
    std::vector<Message> out;
    Message m;
    // Zero for the window and both message limits means no filter, and true removes what is
    // returned. Peeking also brings in the pushed SDL events and, once the queue is empty, runs
    // the event script. Nothing is dispatched, so window procedures do not see these messages.
    while (PeekMessage(m, 0, 0, 0, true)) {
      if (m.message == WM_PAINT) {
        // As in Win32, a paint stays due until it is validated; without this call the loop would
        // be handed the same paint again and not end.
        BeginPaint(m.window);
        continue;
      }
      out.push_back(m);
    }
    return out;
  }

  // Keeps the messages of the given kinds in their order, so that tests can count them without
  // regard to others the backend posts. A kind listed twice would copy its messages twice.
  static std::vector<Message> Only(const std::vector<Message>& all,
                                   std::initializer_list<uint32_t> kinds) {
    std::vector<Message> out;
    for (const Message& m : all) {
      for (uint32_t k : kinds) {
        if (m.message == k) out.push_back(m);
      }
    }
    return out;
  }

  std::unique_ptr<Backend> backend_;
};

// ---- pushing SDL events ----------------------------------------------------

void PushMotion(SDL_Window* w, int x, int y) {
  // The zeroed event leaves unset fields at 0, and SDL_PushEvent copies it, so a local is enough.
  // Positions are relative to the SDL window, which includes the menu strip when there is one.
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(w);
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

void PushButton(SDL_Window* w, uint8_t button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(w);
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

// Sets the whole and the precise count alike, so either field gives the same answer. A flipped
// direction does not change the sign here: undoing it is the backend's work.
void PushWheel(SDL_Window* w, int notches, bool flipped, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = SDL_GetWindowID(w);
  e.wheel.y = notches;
  e.wheel.preciseY = float(notches);
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = x;
  e.wheel.mouseY = y;
  SDL_PushEvent(&e);
}

// Sends the key alone. As with real SDL input the typed character is a separate event, so a test
// that wants one calls PushText right after the key-down.
void PushKey(SDL_Window* w, bool down, SDL_Keycode sym, SDL_Scancode sc, uint16_t mod = 0,
             bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(w);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

void PushText(SDL_Window* w, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(w);
  // SDL_strlcpy cuts text that does not fit the event's fixed buffer and still terminates it.
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  SDL_PushEvent(&e);
}

// data1 and data2 carry the new x and y for a move; the other window events pushed here leave them
// 0. Pushing such an event only reports a change, SDL's own window is not altered.
void PushWindowEvent(SDL_Window* w, SDL_WindowEventID what, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(w);
  e.window.event = uint8_t(what);
  e.window.data1 = data1;
  e.window.data2 = data2;
  SDL_PushEvent(&e);
}

// ---- windows and pictures ----------------------------------------------------

TEST_F(DesktopTest, WindowHasTheClientSizeAndTheConvertedTitle) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // "テスト" in Shift-JIS.
  WindowHandle h = MakeWindow("\x83\x65\x83\x58\x83\x67", 320, 240);
  // Finding the window by its UTF-8 title is itself the check that the Shift-JIS title was
  // converted.
  SDL_Window* w = NativeOf("テスト");
  ASSERT_NE(w, nullptr);
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w, &cw, &ch);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 240);

  MoveWindow(h, 50, 40, 200, 100, true);
  SDL_GetWindowSize(w, &cw, &ch);
  EXPECT_EQ(cw, 200);
  EXPECT_EQ(ch, 100);

  SetWindowText(h, "abc");
  EXPECT_STREQ(SDL_GetWindowTitle(w), "abc");
}

// The strip adds to the SDL window's height but not to the client area: an outer height of 20 +
// kMenuBarHeight gives a client height of 20. The script's `shot` saves the picture without the
// strip, unlike `shotframe`.
TEST_F(DesktopTest, MenuStripSitsAboveThePicture) {
  std::string path = TempDir() + "/menu.png";
  ASSERT_NO_FATAL_FAILURE(Start("shot " + path + "\n"));
  WindowDesc desc;
  desc.title = "menu";
  desc.proc = QuietProc;
  desc.outerWidth = 30;
  desc.outerHeight = 20 + kMenuBarHeight;
  desc.hasMenu = true;
  desc.visible = true;
  WindowHandle h = CreateWindow(desc);
  int32_t cw = 0, ch = 0;
  GetClientSize(h, cw, ch);
  ASSERT_EQ(cw, 30);
  ASSERT_EQ(ch, 20);
  SDL_Window* w = NativeOf("menu");
  ASSERT_NE(w, nullptr);
  int sw = 0, sh = 0;
  SDL_GetWindowSize(w, &sw, &sh);
  EXPECT_EQ(sw, 30);
  EXPECT_EQ(sh, 20 + kMenuBarHeight);

  WindowPicture& p = GetWindowPicture(h);
  // Pixel 1 is 0x010203 and pixel 2 is 0x020406, so shifted rows or swapped channels would show.
  // From pixel 255 on the product passes 24 bits and the mask cuts it.
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint32_t(i * 0x010203) & 0xFFFFFF;
  PresentWindow(h);
  // The result is not needed; emptying the queue is what makes the script take its picture, so
  // PresentWindow has to come first.
  Drain();
  WindowPicture back;
  std::string error;
  ASSERT_TRUE(ReadPng(path, back, error)) << error;
  EXPECT_EQ(back.width, 30);
  EXPECT_EQ(back.height, 20);
  EXPECT_EQ(back.pixels, p.pixels);
}

TEST_F(DesktopTest, HiddenUntilShown) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WindowDesc desc;
  desc.title = "hidden";
  desc.proc = QuietProc;
  desc.outerWidth = 64;
  desc.outerHeight = 48;
  // desc.visible is left at its default, and the SDL window must exist at once but stay hidden
  // until ShowWindow.
  WindowHandle h = CreateWindow(desc);
  SDL_Window* w = NativeOf("hidden");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN);
  ShowWindow(h, SW_SHOW);
  EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN);
  ShowWindow(h, SW_HIDE);
  EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN);
}

TEST_F(DesktopTest, OffScreenPositionIsCentred) {
  ASSERT_NO_FATAL_FAILURE(Start());
  int32_t dw = 0, dh = 0;
  GetDesktopSize(dw, dh);
  // Keeps the centred x below positive; on a desktop no wider than the window the comparison would
  // say little.
  ASSERT_GT(dw, 100);
  WindowHandle h = MakeWindow("far", 100, 60, -30000, -30000);
  SDL_Window* w = NativeOf("far");
  ASSERT_NE(w, nullptr);
  int x = 0, y = 0;
  SDL_GetWindowPosition(w, &x, &y);
  EXPECT_EQ(x, (dw - 100) / 2);
  EXPECT_EQ(y, (dh - 60) / 2);
  // The registry learns where the window went.
  Drain();
  int32_t rx = 0, ry = 0;
  GetWindowPosition(h, rx, ry);
  EXPECT_EQ(rx, x);
  EXPECT_EQ(ry, y);
  int32_t cw = 0, ch = 0;
  GetClientSize(h, cw, ch);
  EXPECT_EQ(cw, 100);
  EXPECT_EQ(ch, 60);

  // One coordinate off the screen is enough: y 10 is visible but x 40000 is not, and a later move
  // is centred just like the first placement.
  MoveWindow(h, 40000, 10, 100, 60, false);
  SDL_GetWindowPosition(w, &x, &y);
  EXPECT_EQ(x, (dw - 100) / 2);
}

TEST_F(DesktopTest, UserMoveReachesTheRegistry) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WindowHandle h = MakeWindow("moved", 100, 60);
  SDL_Window* w = NativeOf("moved");
  ASSERT_NE(w, nullptr);
  // The event tells the backend of a move without moving SDL's window, so the registry now says
  // 123, 77 while SDL still reports the old place.
  PushWindowEvent(w, SDL_WINDOWEVENT_MOVED, 123, 77);
  Drain();
  int32_t x = 0, y = 0;
  GetWindowPosition(h, x, y);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 77);
  int32_t cw = 0, ch = 0;
  GetClientSize(h, cw, ch);
  EXPECT_EQ(cw, 100);
  EXPECT_EQ(ch, 60);
  // Another change leaves the window where the user put it.
  int sx = 0, sy = 0;
  SDL_GetWindowPosition(w, &sx, &sy);
  // The registry and SDL disagree at this point, so if a title change applied the registry's
  // position again, the two readings around it would differ.
  SetWindowText(h, "moved again");
  int sx2 = 0, sy2 = 0;
  SDL_GetWindowPosition(w, &sx2, &sy2);
  EXPECT_EQ(sx2, sx);
  EXPECT_EQ(sy2, sy);
}

TEST_F(DesktopTest, ScreenshotReadsBackWhatWasPresented) {
  std::string path = TempDir() + "/presented.png";
  ASSERT_NO_FATAL_FAILURE(Start("shot " + path + "\n"));
  WindowHandle h = MakeWindow("shot", 37, 23);  // odd sizes catch pitch mistakes
  WindowPicture& p = GetWindowPicture(h);
  ASSERT_EQ(p.width, 37);
  ASSERT_EQ(p.height, 23);
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      // Each channel follows its own direction: red grows with x up to 36 * 7 = 252, green with y
      // up to 22 * 11 = 242, blue with both up to 58. All fit a byte, so none spills into the
      // next.
      p.pixels[size_t(y) * 37 + size_t(x)] = uint32_t(x * 7) << 16 | uint32_t(y * 11) << 8 |
                                            uint32_t((x + y) & 0xFF);
    }
  }
  // The corners get red, green, blue and white, at indices 0, 36, 814 and 850 of the 37 by 23
  // picture. A mirrored picture or exchanged channels would move them.
  p.pixels[0] = 0x00FF0000;
  p.pixels[36] = 0x0000FF00;
  p.pixels[22 * 37] = 0x000000FF;
  p.pixels[22 * 37 + 36] = 0x00FFFFFF;
  PresentWindow(h);
  Drain();  // the empty queue runs the script's `shot`

  WindowPicture back;
  std::string error;
  ASSERT_TRUE(ReadPng(path, back, error)) << error;
  ASSERT_EQ(back.width, 37);
  ASSERT_EQ(back.height, 23);
  EXPECT_EQ(back.pixels, p.pixels);
}

TEST_F(DesktopTest, ScreenshotBeforeAnyPresentIsBlack) {
  std::string path = TempDir() + "/fresh.png";
  ASSERT_NO_FATAL_FAILURE(Start("shot " + path + "\n"));
  MakeWindow("fresh", 16, 8);
  Drain();
  WindowPicture back;
  std::string error;
  ASSERT_TRUE(ReadPng(path, back, error)) << error;
  // Checked before the loop, which would pass without looking at anything if the picture came back
  // empty.
  ASSERT_EQ(back.pixels.size(), 16u * 8u);
  for (uint32_t px : back.pixels) ASSERT_EQ(px, 0u);
}

TEST_F(DesktopTest, ScreenshotFollowsAResize) {
  std::string path = TempDir() + "/resized.png";
  ASSERT_NO_FATAL_FAILURE(Start("shot " + path + "\n"));
  WindowHandle h = MakeWindow("resized", 40, 30);
  MoveWindow(h, 50, 40, 24, 12, true);
  // Taken after the move, so that the fill covers the resized picture of 24 by 12 pixels.
  WindowPicture& p = GetWindowPicture(h);
  std::fill(p.pixels.begin(), p.pixels.end(), 0x00123456);
  PresentWindow(h);
  Drain();
  WindowPicture back;
  std::string error;
  ASSERT_TRUE(ReadPng(path, back, error)) << error;
  EXPECT_EQ(back.width, 24);
  EXPECT_EQ(back.height, 12);
  EXPECT_EQ(back.pixels, p.pixels);
}

TEST_F(DesktopTest, ScreenshotWithoutWindowFailsQuietly) {
  std::string path = TempDir() + "/none.png";
  // A file left from before would make the last check fail even though nothing was written.
  std::filesystem::remove(path);
  ASSERT_NO_FATAL_FAILURE(Start("shot " + path + "\n"));
  testing::internal::CaptureStderr();
  Message m;
  // One look at the empty queue is enough to run the script's `shot`; the capture has to be open
  // around it to catch the complaint.
  PeekMessage(m, 0, 0, 0, true);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no window"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- display, clock ------------------------------------------------------------

TEST_F(DesktopTest, DisplayDepthCountsPaddedPixelsAs32) {
  ASSERT_NO_FATAL_FAILURE(Start());
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0) << SDL_GetError();
  int bpp = GetDisplayBitsPerPixel();
  // A format such as XRGB uses 24 bits for colour but stores 4 bytes a pixel, and has to be
  // reported as 32.
  if (SDL_BYTESPERPIXEL(mode.format) == 4) {
    EXPECT_EQ(bpp, 32);
  } else {
    EXPECT_GE(bpp, 8);
  }
  int32_t w = 0, h = 0;
  GetDesktopSize(w, h);
  EXPECT_EQ(w, mode.w);
  EXPECT_EQ(h, mode.h);
}

TEST_F(DesktopTest, ClockMovesAndSleepWaits) {
  ASSERT_NO_FATAL_FAILURE(Start());
  uint32_t before = TimeGetTime();
  Sleep(20);
  uint32_t after = TimeGetTime();
  // The unsigned difference stays right when the millisecond clock wraps. 19 rather than 20 allows
  // for whole-millisecond readings; the upper bound is wide so that a busy machine does not fail
  // the test.
  EXPECT_GE(after - before, 19u);
  EXPECT_LT(after - before, 2000u);
}

// ---- message boxes ---------------------------------------------------------------

TEST_F(DesktopTest, ScriptAnswersBoxesAndTheyGoToStandardError) {
  // Answers are used up in the order of the boxes: the first takes `no`, the second `cancel`, and
  // the third finds none.
  ASSERT_NO_FATAL_FAILURE(Start("answer no\nanswer cancel\n"));
  testing::internal::CaptureStderr();
  // "終了" in Shift-JIS as the title.
  int first = MessageBox(0, "Really?", "\x8F\x49\x97\xB9", MB_YESNO | MB_ICONQUESTION);
  int second = MessageBox(0, "Save?", "t", MB_YESNOCANCEL);
  int third = MessageBox(0, "Done.", "t", MB_OK);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, IDNO);
  EXPECT_EQ(second, IDCANCEL);
  EXPECT_EQ(third, IDOK);  // no answer left: the first button
  EXPECT_NE(err.find("[message box] 終了\nReally?\n[answer] No\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[answer] Cancel\n"), std::string::npos) << err;
}


// ---- the UI kit's menu bar and boxes ------------------------------------------

TEST_F(DesktopTest, TheBarIsDrawnInTheStripAndItsPointerMessagesAreNonClient) {
  std::string path = TempDir() + "/frame.png";
  ASSERT_NO_FATAL_FAILURE(Start("shotframe " + path + "\n"));
  WindowDesc desc;
  desc.title = "bar";
  desc.proc = QuietProc;
  desc.outerWidth = 200;
  desc.outerHeight = 100 + kMenuBarHeight;
  desc.hasMenu = true;
  desc.visible = true;
  WindowHandle h = CreateWindow(desc);
  MenuHandle bar = CreateMenu();
  AppendMenu(bar, MF_STRING, 40001, "END");
  ASSERT_TRUE(SetMenu(h, bar));
  WindowPicture& p = GetWindowPicture(h);
  std::fill(p.pixels.begin(), p.pixels.end(), 0x00FF00);
  PresentWindow(h);
  SDL_Window* w = NativeOf("bar");
  ASSERT_NE(w, nullptr);
  // y 5 lies in the strip; kMenuBarHeight + 5 further down is client y 5. The pointer events are
  // in SDL's coordinates, the expected messages in the client area's.
  PushMotion(w, 5, 5);
  PushButton(w, SDL_BUTTON_LEFT, true, 5, 5);
  PushButton(w, SDL_BUTTON_LEFT, false, 5, 5);
  PushMotion(w, 5, kMenuBarHeight + 5);
  std::vector<Message> got = Only(Drain(), {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                            ui::WM_NCMOUSEMOVE, ui::WM_NCLBUTTONDOWN,
                                            ui::WM_NCLBUTTONUP});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].message, ui::WM_NCMOUSEMOVE);
  EXPECT_EQ(got[1].message, ui::WM_NCLBUTTONDOWN);
  EXPECT_EQ(got[1].wParam, ui::HTMENU);
  // Client coordinates start below the strip, so a point inside it has a negative y: 5 -
  // kMenuBarHeight.
  EXPECT_EQ(got[1].lParam, MakeLParam(5, 5 - kMenuBarHeight));
  EXPECT_EQ(got[2].message, ui::WM_NCLBUTTONUP);
  EXPECT_EQ(got[3].message, WM_MOUSEMOVE);
  EXPECT_EQ(got[3].lParam, MakeLParam(5, 5));

  WindowPicture back;
  std::string error;
  ASSERT_TRUE(ReadPng(path, back, error)) << error;
  ASSERT_EQ(back.width, 200);
  ASSERT_EQ(back.height, 100 + kMenuBarHeight);
  // Index 1 is in the top row and must have the bar's face colour. Index kMenuBarHeight * 200 +
  // 100 is the first row under the strip, where the green picture must begin.
  EXPECT_EQ(back.pixels[1], ui::kFace);
  EXPECT_EQ(back.pixels[size_t(kMenuBarHeight) * 200 + 100], 0x00FF00u);
}

TEST_F(DesktopTest, WithoutAScriptTheKitsBoxTakesThePlayersKeys) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WindowHandle h = MakeWindow("owner", 320, 240);
  SDL_Window* w = NativeOf("owner");
  ASSERT_NE(w, nullptr);
  Drain();
  // Escape does nothing to Yes/No; Right and Return take No.
  PushKey(w, true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  // The keys are queued before the box opens because MessageBox does not return until it is
  // answered; its own loop then takes them from SDL's queue.
  PushKey(w, false, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  PushKey(w, true, SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  PushKey(w, false, SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  PushKey(w, true, SDLK_RETURN, SDL_SCANCODE_RETURN);
  PushKey(w, false, SDLK_RETURN, SDL_SCANCODE_RETURN);
  EXPECT_EQ(MessageBox(h, "Quit?", "t", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_TRUE(ui::ActiveModals().empty());
  // The window's close box while a box is open is the box's Escape.
  PushWindowEvent(w, SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(MessageBox(h, "Save?", "t", MB_OKCANCEL), IDCANCEL);
  // The box must use the close request up. If WM_CLOSE were still queued, the owner would be asked
  // to close as well once the box is gone.
  EXPECT_TRUE(Only(Drain(), {WM_CLOSE}).empty());
}

TEST_F(DesktopTest, FullScreenScalesTheFrameAndComesBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WindowHandle h = MakeWindow("full", 320, 240);
  // The mode has the window's own size, so the client area must stay 320 by 240 however large the
  // display is; the scaling does not show in it.
  ASSERT_TRUE(ChangeDisplayToFullScreen(320, 240, 0));
  EXPECT_TRUE(DisplayIsFullScreen());
  int32_t cw, ch;
  GetClientSize(h, cw, ch);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 240);
  ASSERT_TRUE(RestoreDisplayMode());
  EXPECT_FALSE(DisplayIsFullScreen());
  SDL_Window* w = NativeOf("full");
  ASSERT_NE(w, nullptr);
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains the bit of SDL_WINDOW_FULLSCREEN, so a zero here rules
  // out both forms.
  EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

// ---- mouse -----------------------------------------------------------------------

TEST_F(DesktopTest, MouseMovesAndButtons) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WindowHandle h = MakeWindow("mouse", 320, 240);
  SDL_Window* w = NativeOf("mouse");
  ASSERT_NE(w, nullptr);
  // Discards what creating the window queued, so the counts below are of pushed events alone.
  Drain();
  PushMotion(w, 10, 20);
  PushMotion(w, 11, 21);  // merged with the one before
  PushButton(w, SDL_BUTTON_LEFT, true, 11, 21);
  PushMotion(w, 400, -5);  // dragged outside: still ours while held
  PushButton(w, SDL_BUTTON_LEFT, false, 400, -5);
  PushButton(w, SDL_BUTTON_RIGHT, true, 5, 6);
  PushButton(w, SDL_BUTTON_RIGHT, false, 5, 6);
  PushButton(w, SDL_BUTTON_MIDDLE, true, 5, 6);
  std::vector<Message> got = Only(Drain(), {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                            WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEWHEEL});
  // Eight events give six messages: the first two motions become one, and the middle button has no
  // message among these kinds.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(got[0].lParam, MakeLParam(11, 21));
  EXPECT_EQ(got[0].window, h);
  EXPECT_EQ(got[1].message, WM_LBUTTONDOWN);
  // Bit 0 of wParam is the left button's state after the event, so it is set on the press and
  // clear again on the release.
  EXPECT_EQ(got[1].wParam & 1, 1u);  // the left button is down
  EXPECT_EQ(got[2].message, WM_MOUSEMOVE);
  EXPECT_EQ(got[2].lParam, MakeLParam(400, -5));
  // The high word holds -5 as the unsigned 0xFFFB; a reader has to go through a signed 16-bit type
  // to get the negative y back.
  EXPECT_EQ(int16_t(HiWord(WParam(got[2].lParam))), -5);
  EXPECT_EQ(got[3].message, WM_LBUTTONUP);
  EXPECT_EQ(got[3].wParam & 1, 0u);
  EXPECT_EQ(got[4].message, WM_RBUTTONDOWN);
  EXPECT_EQ(got[4].lParam, MakeLParam(5, 6));
  EXPECT_EQ(got[5].message, WM_RBUTTONUP);
}

TEST_F(DesktopTest, WheelNotchesAre120InTheHighWord) {
  ASSERT_NO_FATAL_FAILURE(Start());
  MakeWindow("wheel", 320, 240);
  SDL_Window* w = NativeOf("wheel");
  ASSERT_NE(w, nullptr);
  Drain();
  PushWheel(w, 1, false, 30, 40);
  PushWheel(w, -2, false, 31, 41);
  PushWheel(w, 1, true, 32, 42);  // "natural" scrolling reports the other way
  PushWheel(w, 0, false, 0, 0);   // a sideways scroll: nothing
  std::vector<Message> got = Only(Drain(), {WM_MOUSEWHEEL});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(int16_t(HiWord(got[0].wParam)), 120);
  EXPECT_EQ(got[0].lParam, MakeLParam(30, 40));
  // Two notches in one event arrive as one message of -2 * 120, not as two messages.
  EXPECT_EQ(int16_t(HiWord(got[1].wParam)), -240);
  EXPECT_EQ(got[1].lParam, MakeLParam(31, 41));
  EXPECT_EQ(int16_t(HiWord(got[2].wParam)), -120);
}

// ---- keyboard ------------------------------------------------------------------------

TEST_F(DesktopTest, KeysCarryTheirCharacterFromTheTextBehindThem) {
  ASSERT_NO_FATAL_FAILURE(Start());
  MakeWindow("keys", 320, 240);
  SDL_Window* w = NativeOf("keys");
  ASSERT_NE(w, nullptr);
  Drain();
  PushKey(w, true, SDLK_a, SDL_SCANCODE_A);
  PushText(w, "a");
  PushKey(w, false, SDLK_a, SDL_SCANCODE_A);
  PushKey(w, true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  PushKey(w, true, SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT);
  PushText(w, "!");
  PushKey(w, true, SDLK_RETURN, SDL_SCANCODE_RETURN);
  PushKey(w, true, SDLK_F5, SDL_SCANCODE_F5);
  PushKey(w, true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  std::vector<Message> got = Only(Drain(), {WM_KEYDOWN, WM_KEYUP, WM_CHAR});
  // Seven key events, seven messages: the two text events are taken into the key-downs before them
  // and do not appear as WM_CHAR.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].message, WM_KEYDOWN);
  EXPECT_EQ(got[0].wParam, WParam('A'));
  EXPECT_EQ(got[0].charCode, uint32_t('a'));
  // Bit 30 of lParam says the key was already down before this message, bit 31 that it is being
  // released.
  EXPECT_EQ(got[0].lParam & (LParam(1) << 30), 0);  // first press
  EXPECT_EQ(got[1].message, WM_KEYUP);
  EXPECT_EQ(got[1].charCode, 0u);
  EXPECT_NE(got[1].lParam & (LParam(1) << 31), 0);
  EXPECT_EQ(got[2].wParam, WParam(VK_SHIFT));
  // wParam names the key, not what it typed: with Shift held it is still '1', and the '!' is found
  // in charCode.
  EXPECT_EQ(got[3].wParam, WParam('1'));
  EXPECT_EQ(got[3].charCode, uint32_t('!'));
  EXPECT_EQ(got[4].wParam, WParam(VK_RETURN));
  // Return and Escape get their control characters although no text event followed them; F5 gets
  // none.
  EXPECT_EQ(got[4].charCode, 0x0Du);
  EXPECT_EQ(got[5].wParam, WParam(VK_F1 + 4));
  EXPECT_EQ(got[5].charCode, 0u);
  EXPECT_EQ(got[6].wParam, WParam(VK_ESCAPE));
  EXPECT_EQ(got[6].charCode, 0x1Bu);

  // TranslateMessage makes the character of the key-down.
  ResetMessageQueue();
  // The queue was emptied first, so the one WM_CHAR found afterwards can only come from this call.
  ASSERT_TRUE(TranslateMessage(got[3]));
  std::vector<Message> chars = Only(Drain(), {WM_CHAR});
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].wParam, WParam('!'));
}

TEST_F(DesktopTest, AltMakesSystemKeysAndAltEnterToggles) {
  ASSERT_NO_FATAL_FAILURE(Start());
  MakeWindow("alt", 320, 240);
  SDL_Window* w = NativeOf("alt");
  ASSERT_NE(w, nullptr);
  Drain();
  PushKey(w, true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
  PushKey(w, true, SDLK_x, SDL_SCANCODE_X, KMOD_LALT);
  PushText(w, "x");  // X11 still types the letter; it must not become a character
  PushKey(w, true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  PushKey(w, false, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  PushKey(w, false, SDLK_LALT, SDL_SCANCODE_LALT, 0);
  std::vector<Message> got =
      Only(Drain(), {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR});
  // Six events give five messages, since the text behind Alt+X is swallowed. The release of Alt
  // itself still counts as a system key, although its modifier state is already 0.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(got[0].wParam, WParam(VK_MENU));
  EXPECT_EQ(got[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(got[1].wParam, WParam('X'));
  EXPECT_NE(got[1].lParam & kKeyAltDown, 0);
  EXPECT_EQ(got[1].charCode, 0u);
  EXPECT_FALSE(TranslateMessage(got[1]));
  EXPECT_EQ(got[2].message, WM_SYSKEYDOWN);
  EXPECT_EQ(got[2].wParam, WParam(VK_RETURN));
  EXPECT_EQ(got[3].message, WM_SYSKEYUP);
  EXPECT_EQ(got[4].message, WM_SYSKEYUP);
  EXPECT_EQ(got[4].wParam, WParam(VK_MENU));

  WParam command = 0;
  // The procedure is a plain function pointer, so its lambda cannot capture; it reaches the local
  // `command` through this static pointer instead.
  static WParam* seen = nullptr;
  seen = &command;
  WindowDesc desc;
  desc.title = "accel";
  desc.proc = [](WindowHandle, uint32_t m, WParam wp, LParam) -> LResult {
    if (m == WM_COMMAND) *seen = wp;
    return 0;
  };
  desc.outerWidth = 10;
  desc.outerHeight = 10;
  WindowHandle accel = CreateWindow(desc);
  // A copy of the Alt+Enter key-down is addressed to the second window, whose procedure records
  // the command; the first window's would ignore it.
  Message altEnter = got[2];
  altEnter.window = accel;
  EXPECT_TRUE(TranslateAccelerator(accel, altEnter));
  // The command is read without draining the queue, so WM_COMMAND has to reach the procedure
  // before TranslateAccelerator returns.
  EXPECT_EQ(LoWord(command), kAccelFullScreenToggle);
}

TEST_F(DesktopTest, CtrlLettersTypeNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  MakeWindow("ctrl", 320, 240);
  SDL_Window* w = NativeOf("ctrl");
  ASSERT_NE(w, nullptr);
  Drain();
  PushKey(w, true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  PushKey(w, true, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);  // SDL sends no text with Ctrl
  PushKey(w, true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL);
  std::vector<Message> got = Only(Drain(), {WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR});
  // Ctrl, C and Return stay ordinary key-downs, not system ones. Return carries no character here,
  // while without Ctrl it carries 0x0D.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].message, WM_KEYDOWN);
  EXPECT_EQ(got[1].wParam, WParam('C'));
  EXPECT_EQ(got[1].charCode, 0u);
  EXPECT_EQ(got[2].charCode, 0u);
}

TEST_F(DesktopTest, AutoRepeatSaysTheKeyWasDown) {
  ASSERT_NO_FATAL_FAILURE(Start());
  MakeWindow("repeat", 320, 240);
  SDL_Window* w = NativeOf("repeat");
  ASSERT_NE(w, nullptr);
  Drain();
  PushKey(w, true, SDLK_SPACE, SDL_SCANCODE_SPACE);
  PushText(w, " ");
  PushKey(w, true, SDLK_SPACE, SDL_SCANCODE_SPACE, 0, true);
  PushText(w, " ");
  std::vector<Message> got = Only(Drain(), {WM_KEYDOWN, WM_CHAR});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].lParam & (LParam(1) << 30), 0);
  // SDL's repeat flag turns into bit 30, and the repeated press takes the text event behind it
  // just as the first one did.
  EXPECT_NE(got[1].lParam & (LParam(1) << 30), 0);
  EXPECT_EQ(got[0].charCode, 0x20u);
  EXPECT_EQ(got[1].charCode, 0x20u);
}

TEST_F(DesktopTest, OtherLayoutsKeepLetterAndDigitCodesByPosition) {
  ASSERT_NO_FATAL_FAILURE(Start());
  MakeWindow("layout", 320, 240);
  SDL_Window* w = NativeOf("layout");
  ASSERT_NE(w, nullptr);
  Drain();
  // The key symbol is no Latin letter, so the code has to come from the scancode, the key's
  // position; the same holds for '&' on the 1 key.
  PushKey(w, true, 0x0444, SDL_SCANCODE_A);  // Cyrillic "ef" on the A key
  PushText(w, "ф");
  PushKey(w, true, '&', SDL_SCANCODE_1);  // AZERTY's number row
  PushText(w, "&");
  PushKey(w, true, ';', SDL_SCANCODE_SEMICOLON);  // a key we have no code for
  PushText(w, ";");
  // Drained once and filtered twice: a second Drain would find the queue already empty.
  std::vector<Message> all = Drain();
  std::vector<Message> keys = Only(all, {WM_KEYDOWN});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].wParam, WParam('A'));
  EXPECT_EQ(keys[0].charCode, 0u);  // not ASCII: it comes as WM_CHAR instead
  EXPECT_EQ(keys[1].wParam, WParam('1'));
  EXPECT_EQ(keys[1].charCode, uint32_t('&'));
  std::vector<Message> chars = Only(all, {WM_CHAR});
  // "ф" is in code page 932 (0x84 0x86); ";" had no key-down to take it.
  ASSERT_EQ(chars.size(), 3u);
  // A double-byte character comes as two WM_CHAR messages, lead byte first, so a receiver has to
  // join them.
  EXPECT_EQ(chars[0].wParam, 0x84u);
  EXPECT_EQ(chars[1].wParam, 0x86u);
  EXPECT_EQ(chars[2].wParam, WParam(';'));
}

TEST_F(DesktopTest, InputMethodTextBecomesShiftJisCharacters) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WindowHandle h = MakeWindow("ime", 320, 240);
  SDL_Window* w = NativeOf("ime");
  ASSERT_NE(w, nullptr);
  Drain();
  PushText(w, "日本");
  PushText(w, "ok");  // an input method's ASCII result, with no key-down
  std::vector<Message> chars = Only(Drain(), {WM_CHAR});
  std::vector<WParam> bytes;
  for (const Message& m : chars) {
    EXPECT_EQ(m.window, h);
    bytes.push_back(m.wParam);
  }
  // The two kanji give two bytes each and the two letters one each: six messages, in typing order.
  EXPECT_EQ(bytes, (std::vector<WParam>{0x93, 0xFA, 0x96, 0x7B, 'o', 'k'}));
}

TEST_F(DesktopTest, AnOpenTextFieldTakesTheCompositionAndTheInputMethodsText) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WindowHandle h = MakeWindow("field", 320, 240);
  SDL_Window* w = NativeOf("field");
  ASSERT_NE(w, nullptr);
  TextFieldDesc desc;
  desc.window = h;
  desc.rect = Rect{10, 10, 200, 30};
  desc.text = "a";
  OpenTextField(desc);
  SDL_Event e{};
  // An editing event carries the input method's unfinished text. It belongs to the field's
  // composition and must not enter its text yet.
  e.type = SDL_TEXTEDITING;
  e.edit.windowID = SDL_GetWindowID(w);
  SDL_strlcpy(e.edit.text, "にほ", sizeof e.edit.text);
  SDL_PushEvent(&e);
  // These messages are dispatched, not drained, so that input can reach the open field; QuietProc
  // would do nothing with it.
  Message m;
  while (PeekMessage(m, 0, 0, 0, true)) DispatchMessage(m);
  ASSERT_NE(ui::FocusedEditField(), nullptr);
  EXPECT_EQ(SjisToUtf8(ui::FocusedEditField()->Composition()), "にほ");
  // An empty editing event ends the composition; the finished text then follows as ordinary text
  // input.
  SDL_strlcpy(e.edit.text, "", sizeof e.edit.text);
  SDL_PushEvent(&e);
  PushText(w, "日本");
  while (PeekMessage(m, 0, 0, 0, true)) DispatchMessage(m);
  // The finished text is added after the "a" the field was opened with.
  EXPECT_EQ(SjisToUtf8(GetTextFieldText()), "a日本");
  EXPECT_EQ(ui::FocusedEditField()->Composition(), "");
  CloseTextField();
  EXPECT_EQ(ui::FocusedEditField(), nullptr);
}

TEST_F(DesktopTest, KeysBeforeTheFocusIsKnownGoToTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Created first, which is what makes it the main window for a key that names no window; the
  // second is there as the wrong choice.
  WindowHandle main = MakeWindow("main", 320, 240);
  MakeWindow("second", 100, 100);
  Drain();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = 0;  // SDL's keyboard focus was still unset
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = SDLK_SPACE;
  e.key.keysym.scancode = SDL_SCANCODE_SPACE;
  SDL_PushEvent(&e);
  std::vector<Message> got = Only(Drain(), {WM_KEYDOWN});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, main);
  EXPECT_EQ(got[0].wParam, WParam(VK_SPACE));
}

// ---- window events ---------------------------------------------------------------------

TEST_F(DesktopTest, CloseAndExposeBecomeOurMessages) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WindowHandle h = MakeWindow("events", 320, 240);
  SDL_Window* w = NativeOf("events");
  ASSERT_NE(w, nullptr);
  Drain();
  PushWindowEvent(w, SDL_WINDOWEVENT_CLOSE);
  std::vector<Message> got = Only(Drain(), {WM_CLOSE});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, h);

  PushWindowEvent(w, SDL_WINDOWEVENT_EXPOSED);
  Message m;
  // The earlier Drain validated the paint left from creation, so this one comes from the expose
  // event. The false leaves it in the queue.
  ASSERT_TRUE(PeekMessage(m, h, WM_PAINT, WM_PAINT, false));
  EXPECT_EQ(m.window, h);
}

TEST_F(DesktopTest, EventsForForeignWindowsAreDropped) {
  ASSERT_NO_FATAL_FAILURE(Start());
  MakeWindow("ours", 320, 240);
  Drain();
  // Made through SDL directly, so its id is valid for SDL but belongs to no window of the
  // registry.
  SDL_Window* foreign = SDL_CreateWindow("foreign", 0, 0, 10, 10, SDL_WINDOW_HIDDEN);
  ASSERT_NE(foreign, nullptr);
  PushMotion(foreign, 1, 1);
  PushKey(foreign, true, SDLK_a, SDL_SCANCODE_A);
  PushText(foreign, "a");
  // Both kinds of text are tried: the "a" with a key-down before it and this one alone, as from an
  // input method.
  PushText(foreign, "日");
  PushWindowEvent(foreign, SDL_WINDOWEVENT_CLOSE);
  EXPECT_TRUE(Only(Drain(), {WM_MOUSEMOVE, WM_KEYDOWN, WM_CHAR, WM_CLOSE}).empty());
  // Destroyed here because the backend does not know it, and before TearDown shuts the backend
  // down.
  SDL_DestroyWindow(foreign);
}

// ---- the key-state table ------------------------------------------------------------------

TEST(DesktopKeyState, BothShiftKeysMustBeUp) {
  std::vector<SDL_Event> events;
  auto key = [&](bool down, SDL_Keycode sym, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    events.push_back(e);
  };
  // No window resolves: only the table changes, nothing is posted.
  desktop::InputTranslator input([](uint32_t, WindowHandle&, int32_t&) { return false; });
  auto run = [&] {
    // Handle returns how many events it used, which can be more than one when a key takes the text
    // behind it. Counting at least 1 keeps the loop moving if it returns 0.
    for (size_t i = 0; i < events.size();) i += std::max<size_t>(1, input.Handle(events, i));
    events.clear();
  };
  key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
  key(true, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT);
  key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
  run();
  // VK_SHIFT stands for both keys, so letting go of the left one must not clear it while the right
  // one is held.
  EXPECT_TRUE(input.IsDown(VK_SHIFT));
  key(false, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT);
  key(false, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT);  // a stray second release
  run();
  EXPECT_FALSE(input.IsDown(VK_SHIFT));

  key(true, SDLK_q, SDL_SCANCODE_Q);
  run();
  EXPECT_TRUE(input.IsDown('Q'));
  // The layout changed while it was held (AZERTY): its release still lets Q go.
  key(false, SDLK_a, SDL_SCANCODE_Q);
  run();
  // The release arrives as the symbol a but with Q's scancode. It has to be matched to its press
  // by position, or Q would stay down.
  EXPECT_FALSE(input.IsDown('Q'));
  EXPECT_FALSE(input.IsDown('A'));

  key(true, SDLK_z, SDL_SCANCODE_Z);
  run();
  input.ReleaseAll();
  EXPECT_FALSE(input.IsDown('Z'));
}

}  // namespace
}  // namespace velm::platform
