// The main window procedure in process: menu commands and input posted to a
// window with the real procedure and menu, pumped as the waits pump them.
#include "core/main_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/dialogs.h"
#include "core/engine.h"
#include "core/menu_words.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "input/input.h"
#include "interpreter_world.h"
#include "platform/display.h"
#include "platform/instance_lock.h"
#include "platform/menu.h"
#include "platform/sjis.h"
#include "save/save.h"
#include "sound/sound.h"
#include "test_backend.h"
#include "test_support.h"
#include "text/text.h"
#include "text/text_window.h"
#include "graphics/surface.h"

namespace velm::test {
namespace {

using namespace platform;

// The display can refuse the switch; the exit box can look at the queue.
class WindowBackend : public TestBackend {
 public:
  // Both switches start out granted, so a test opts in to refusal. The two directions are set
  // separately because a display may enter full screen and then fail to leave it.
  bool fullScreenWorks = true;
  bool restoreWorks = true;
  // Counts requests to leave full screen, refused ones included. It keeps growing for the life of
  // the backend, so a test that measures retries must zero it first.
  int restoreAttempts = 0;
  std::function<void()> onMessageBox;

  bool SetFullScreen(bool on, int32_t, int32_t, int32_t) override {
    if (!on) {
      ++restoreAttempts;
      return restoreWorks;
    }
    return fullScreenWorks;
  }
  int MessageBox(WindowHandle owner, const std::string& text, const std::string& title, uint32_t type) override {
    // The hook runs before the base class records the box and gives the answer, so it sees the
    // program's state as it stands while the question is still open.
    if (onMessageBox) onMessageBox();
    return TestBackend::MessageBox(owner, text, title, type);
  }
};

// Every item of a radio group of IDR_MENU, and the default-font item.
const uint32_t kRadioItems[] = {kMenuFull,       kMenuWindow,   kMenuDefaultFont, kMenuClickDef,
                                kMenuClickPage,  kMenuTextSlow, kMenuTextMiddle,  kMenuTextFast,
                                kMenuWaveOn,     kMenuWaveOff,  kMenuCdOn,        kMenuCdOff};

// The state under test is process-wide, so each test gets it back at known values before a window
// is built around the real procedure. Tests then drive that window through the helpers below and
// read the globals, the menu marks and the backend's log.
class MainWindowTest : public ::testing::Test {
 protected:
  // The window's destruction writes the global data into the current folder.
  TempDir dir_;
  // Declared after dir_ because members are built in declaration order and destroyed in reverse:
  // the path must exist when this is built, and this scope has to end before the folder's owner
  // does.
  CurrentDirScope cwd_{dir_.path()};

  MainWindowTest() {
    ResetMessageQueue();
    ResetWindows();
    ResetMenus();
    ResetDisplay();
    // The backend is a member whose own constructor has already finished here, since members are
    // built before the constructor body runs. The destructor takes the pointer away again.
    SetBackend(&backend_);
    ResetInterpreterWorld();
    clickPageMode = 0;
    textSpeedMenu = 1;
    soundEnabled = 1;
    cdAudioEnabled = 1;
    voiceShortcutPlaying = 0;
    AutoClick = AutoClickT{};
    ButtonWaitOptions = ButtonWaitOptionsT{};
    MainWindowState = MainWindowStateT{};
    MoviePlayer = MoviePlayerT{};
    ResetMidiAndCd();
    ClickPosition = ClickPositionT{};
    VersionInfo = VersionInfoT{};
    InputDialog = InputDialogT{};
    // This has to agree with the freshly loaded menu, in which the default-font item carries the
    // check mark.
    fontMenuCheckedId = kMenuDefaultFont;
    fontFaceCount = 0;
    for (std::string& face : FontFaceTable) face.clear();
    menuDeleted = 0;
    debugMode = 0;
    mouseCursorHandle = 0;
    scriptFromTextFiles = 0;
    defaultFontFace = kInitialDefaultFontFace;
    selectedFontFace = defaultFontFace;
    // What a fatal error in an earlier test of the process left.
    fatalErrorRaised = 0;
    FadeTimes.cdFadeOut = 1000;
    // Set before the window rectangle is worked out. Several tests later expect a client area of
    // exactly 320 by 240 after the window has been resized.
    ScreenSize = ScreenSizeT{320, 240};
    enginePtr = &engine_;
    LoadMainMenu(engine_);
    const Rect r = CenteredWindowRect(true);
    WindowDesc desc;
    desc.proc = MainWndProc;
    desc.x = r.left;
    desc.y = r.top;
    // The rectangle's right and bottom edges are inclusive, hence the + 1: left 0 and right 319
    // give a width of 320.
    desc.outerWidth = r.right - r.left + 1;
    desc.outerHeight = r.bottom - r.top + 1;
    desc.hasMenu = true;
    // The fixture and the engine share one handle, so code that reaches the window through the
    // engine acts on the window the tests inspect.
    window_ = engine_.window = CreateWindow(desc);
    SetMenu(window_, engine_.menu);
  }
  // A destructor's body runs before its members are destroyed. The globals therefore stop pointing
  // at engine_ and backend_ while both still exist, and the windows are reset while the temporary
  // folder is still the current one.
  ~MainWindowTest() override {
    enginePtr = nullptr;
    ResetMessageQueue();
    ResetWindows();
    ResetMenus();
    ResetDisplay();
    SetBackend(nullptr);
    ResetInterpreterWorld();
    ScreenSize = ScreenSizeT{};
  }

  // Handles what is queued, as a wait's pump would.
  void Pump() {
    // Stops when the queue is empty. The limit of 100 keeps a handler that posts a new message
    // each time from hanging the test run.
    for (int i = 0; i < 100 && DoEventsOnce(); ++i) {
    }
  }
  // The command goes through the queue instead of straight to the procedure, and anything it posts
  // in turn is handled before this returns. The high word of wParam is zero, as for a menu choice.
  void Command(uint32_t id) {
    PostMessage(window_, WM_COMMAND, id, 0);
    Pump();
  }
  // Uses the input queue, where Command and Char post ordinary messages. The caller packs
  // coordinates or a wheel delta into the parameters.
  void Input(uint32_t message, WParam wParam, LParam lParam) {
    platform::Message m;
    m.window = window_;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    PostInputMessage(m);
    Pump();
  }
  void Char(char c) {
    // Going through unsigned char avoids sign extension: where char is signed, byte 0x82 would
    // otherwise widen to a huge wParam instead of 0x82.
    PostMessage(window_, WM_CHAR, WParam(static_cast<unsigned char>(c)), 0);
    Pump();
  }
  // An item missing from the menu reads as unchecked, so a false result alone does not prove that
  // the item exists.
  bool Checked(uint32_t id) const {
    const MenuItem* item = FindMenuItem(engine_.menu, id);
    return item && (item->flags & MF_CHECKED);
  }
  std::set<uint32_t> CheckedRadioItems() const {
    std::set<uint32_t> out;
    for (uint32_t id : kRadioItems) {
      if (Checked(id)) out.insert(id);
    }
    return out;
  }
  // Moves the fake clock on by one period and looks for a due timer message without removing it.
  // Calling it therefore changes state: the clock stays advanced, and a message that was found is
  // left for a later pump.
  bool TimerRuns() {
    backend_.clock += kMainTimerPeriodMs;
    platform::Message m;
    return PeekMessage(m, window_, WM_TIMER, WM_TIMER, false);
  }

  WindowBackend backend_;
  Engine engine_;
  WindowHandle window_ = 0;
};

TEST_F(MainWindowTest, TheWindowMenuHasEveryItemOfIdrMenu) {
  // The path is built from the source directory because the fixture has changed the current
  // folder, so a relative path would not find the golden file.
  EXPECT_EQ(DescribeMenu(engine_.menu), ReadFile(std::string(VELM_SOURCE_DIR) + "/tests/unit/golden/idr_menu.txt"));
}

TEST_F(MainWindowTest, MenuCommandsLeaveTheirFlagsAndCheckMarks) {
  // The defaults are the values each case starts from, so a table row names just the flags its
  // commands are expected to change. An empty initialiser means that nothing may change.
  struct Flags {
    int32_t clickPage = 0, textSpeed = 1, sound = 1, cd = 1, readSkip = 1, skip = 0, autoMode = 0;
    bool operator==(const Flags&) const = default;
  };
  const std::set<uint32_t> kStart = {kMenuWindow, kMenuDefaultFont, kMenuClickDef, kMenuTextMiddle, kMenuWaveOn,
                                     kMenuCdOn};
  // The set is taken by value, so kStart stays intact for the other rows. Removal comes before
  // insertion, which mirrors a radio group moving its mark from one item to another.
  auto with = [&](std::set<uint32_t> set, std::initializer_list<uint32_t> off, std::initializer_list<uint32_t> on) {
    for (uint32_t id : off) set.erase(id);
    for (uint32_t id : on) set.insert(id);
    return set;
  };
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::vector<uint32_t> commands;
    Flags flags;
    std::set<uint32_t> checked;
  };
  auto none = [] {};
  auto unreadHistory = [] {
    // Four zeroed bytes hold 32 read marks, all clear, so the statement at cursor 9 counts as
    // unread.
    ReadHistory.bits = std::make_unique<uint8_t[]>(4);
    ReadHistory.size = 4;
    scriptCursor = 9;
  };
  const std::vector<Case> cases = {
      {"nothing", none, {}, {}, kStart},
      {"click page", none, {kMenuClickPage}, {.clickPage = 1}, with(kStart, {kMenuClickDef}, {kMenuClickPage})},
      {"click page refused during autoclick", [] { AutoClick.on = 1; }, {kMenuClickPage}, {}, kStart},
      {"click def taken during autoclick", [] { AutoClick.on = 1; }, {kMenuClickDef}, {}, kStart},
      {"click page then def", none, {kMenuClickPage, kMenuClickDef}, {}, kStart},
      {"text slow", none, {kMenuTextSlow}, {.textSpeed = 0}, with(kStart, {kMenuTextMiddle}, {kMenuTextSlow})},
      {"text fast then middle", none, {kMenuTextFast, kMenuTextMiddle}, {}, kStart},
      {"text slow then fast", none, {kMenuTextSlow, kMenuTextFast}, {.textSpeed = 2},
       with(kStart, {kMenuTextMiddle}, {kMenuTextFast})},
      {"wave off", none, {kMenuWaveOff}, {.sound = 0}, with(kStart, {kMenuWaveOn}, {kMenuWaveOff})},
      {"wave off then on", none, {kMenuWaveOff, kMenuWaveOn}, {}, kStart},
      {"read-skip off", none, {kMenuKidokuOff}, {.readSkip = 0}, kStart},
      {"read-skip off then on", none, {kMenuKidokuOff, kMenuKidokuOn}, {}, kStart},
      {"skip", none, {kMenuSkip}, {.skip = 1}, kStart},
      {"skip refused on an unread statement", unreadHistory, {kMenuSkip}, {}, kStart},
      {"skip on an unread statement without read-skip", unreadHistory, {kMenuKidokuOff, kMenuSkip},
       {.readSkip = 0, .skip = 1}, kStart},
      {"skip on a read statement",
       [&] {
         unreadHistory();
         // Cursor 9 is byte 9 / 8 = 1, bit 9 % 8 = 1, so this marks exactly the current statement
         // as read and the skip command is accepted.
         ReadHistory.bits[1] = 1 << 1;
       },
       {kMenuSkip}, {.skip = 1}, kStart},
      {"skip past the bitmap's end", [&] {
         unreadHistory();
         // The four bytes cover statements 0 to 31, so 32 is the first one outside. It is treated
         // as unread and skipping is refused, where an entirely empty history refuses nothing.
         scriptCursor = 32;
       },
       {kMenuSkip}, {}, kStart},
      {"auto", none, {kMenuAuto}, {.autoMode = 1}, kStart},
      {"cd off", none, {kMenuCdOff}, {.cd = 0}, with(kStart, {kMenuCdOn}, {kMenuCdOff})},
      {"cd off then on", none, {kMenuCdOff, kMenuCdOn}, {}, kStart},
      {"an unused number", none, {40009, 40023, 40027}, {}, kStart},
      {"the text field's identifier", none, {kTextFieldControlId}, {}, kStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh menu and flags for each case.
    DestroyMenu(engine_.menu);
    LoadMainMenu(engine_);
    clickPageMode = 0;
    textSpeedMenu = 1;
    soundEnabled = cdAudioEnabled = readSkipMode = 1;
    skipMode = autoMode = 0;
    AutoClick = AutoClickT{};
    ReadHistory = ReadHistoryT{};
    scriptCursor = 0;
    // Runs after the resets, which would otherwise wipe out the autoclick state or the read
    // history that the case prepares.
    c.setup();
    // Each command is pumped to completion before the next is posted, so a later one sees the
    // flags left by the earlier. "Read-skip off, then skip" depends on this.
    for (uint32_t id : c.commands) Command(id);
    const Flags got{clickPageMode, textSpeedMenu, soundEnabled, cdAudioEnabled, readSkipMode, skipMode, autoMode};
    EXPECT_EQ(got.clickPage, c.flags.clickPage);
    EXPECT_EQ(got.textSpeed, c.flags.textSpeed);
    EXPECT_EQ(got.sound, c.flags.sound);
    EXPECT_EQ(got.cd, c.flags.cd);
    EXPECT_EQ(got.readSkip, c.flags.readSkip);
    EXPECT_EQ(got.skip, c.flags.skip);
    EXPECT_EQ(got.autoMode, c.flags.autoMode);
    EXPECT_EQ(CheckedRadioItems(), c.checked);
  }
  ReadHistory = ReadHistoryT{};
}

TEST_F(MainWindowTest, CdOnPlaysTheTrackOnlyWhenCdAudioWasOff) {
  engine_.cdTrack = 3;
  engine_.cdLoop = 1;
  Command(kMenuCdOn);  // already on: nothing restarts
  EXPECT_TRUE(backend_.observed.empty());
  Command(kMenuCdOff);
  Command(kMenuCdOn);
  Command(kMenuCdOn);
  // Two lines in total, although CD audio was switched on twice more: the first switch finds the
  // flag at 0 and tries the track, the second finds it already at 1 and does nothing.
  EXPECT_EQ(backend_.observed, (std::vector<std::string>{"[sound] cd track 3 loop", "[sound] cd open failed"}));
  // Neither value names a track to play. Switching on must still set the flag, but nothing may
  // reach the sound log.
  for (int32_t track : {-1, 0}) {
    backend_.observed.clear();
    engine_.cdTrack = track;
    Command(kMenuCdOff);
    Command(kMenuCdOn);
    EXPECT_TRUE(backend_.observed.empty()) << track;
    EXPECT_EQ(cdAudioEnabled, 1);
  }
}

TEST_F(MainWindowTest, FontItemsSelectTheirFaceAndNeverMeetTheTextField) {
  FontFaceTable[0] = "Gothic";
  FontFaceTable[1] = "Mincho";
  fontFaceCount = 3;  // the third face was met but not accepted
  InsertFontMenuItem(engine_.menu, 0, "Gothic");
  InsertFontMenuItem(engine_.menu, 1, "Mincho");
  InsertFontMenuItem(engine_.menu, 1, "Mincho");  // a refill replaces the item
  const MenuHandle fonts = GetSubMenu(engine_.menu, 1);
  // Two faces and the default-font item. Inserting slot 1 twice must not lengthen the list to
  // four.
  ASSERT_EQ(GetMenuItemCount(fonts), 3);
  EXPECT_EQ(GetMenuItems(fonts)[0].id, uint32_t(FontMenuCommandId(0)));
  EXPECT_EQ(GetMenuItems(fonts)[1].id, uint32_t(FontMenuCommandId(1)));
  EXPECT_EQ(GetMenuItems(fonts)[2].id, kMenuDefaultFont);

  Command(FontMenuCommandId(1));
  EXPECT_EQ(selectedFontFace, "Mincho");
  EXPECT_EQ(fontMenuCheckedId, FontMenuCommandId(1));
  EXPECT_TRUE(Checked(FontMenuCommandId(1)));
  EXPECT_FALSE(Checked(kMenuDefaultFont));
  // The text field's notification carries identifier 1: no face.
  PostMessage(window_, WM_COMMAND, (WParam(0x300) << 16) | kTextFieldControlId, 0);
  Pump();
  // For a command message the high word of wParam is recorded in inputX: 0x300 shifted left by 16
  // and joined with the identifier gives back 0x300.
  EXPECT_EQ(engine_.inputX, 0x300);
  EXPECT_EQ(selectedFontFace, "Mincho");
  // Beyond the faces met, and plain small numbers: nothing.
  for (uint32_t id : {uint32_t(FontMenuCommandId(3)), 0u, 2u, 39999u}) {
    Command(id);
    EXPECT_EQ(selectedFontFace, "Mincho") << id;
    EXPECT_EQ(fontMenuCheckedId, FontMenuCommandId(1)) << id;
  }
  Command(kMenuDefaultFont);
  EXPECT_EQ(selectedFontFace, defaultFontFace);
  EXPECT_EQ(fontMenuCheckedId, int32_t(kMenuDefaultFont));
  EXPECT_FALSE(Checked(FontMenuCommandId(1)));
  EXPECT_TRUE(Checked(kMenuDefaultFont));
}

TEST_F(MainWindowTest, ResetAsksAndRequestsOnlyOnYes) {
  for (int answer : {IDNO, IDYES}) {
    // Cleared on each round so that the flag read at the end can come only from this round's
    // answer.
    menuResetRequested = 0;
    backend_.answer = answer;
    backend_.boxes.clear();
    Command(kMenuReset);
    ASSERT_EQ(backend_.boxes.size(), 1u);
    EXPECT_EQ(backend_.boxes[0].title, "リセット確認");
    EXPECT_EQ(backend_.boxes[0].text, "リセットしますか？");
    EXPECT_EQ(backend_.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
    // The command does no resetting itself. It raises a request flag that is still standing once
    // the message has been handled.
    EXPECT_EQ(menuResetRequested, answer == IDYES ? 1 : 0);
  }
}

TEST_F(MainWindowTest, VersionBoxShowsBothLinesAndDebugModeSetsAVariable) {
  Command(kMenuVersion);
  ASSERT_EQ(backend_.boxes.size(), 1u);
  EXPECT_EQ(backend_.boxes[0].title, "バージョン情報");
  EXPECT_EQ(backend_.boxes[0].text, "Velmorant Version 2.82\nvelm for Linux");
  EXPECT_EQ(backend_.boxes[0].type, MB_OK | MB_ICONINFORMATION);
  VersionInfo.text = SJ("私のゲーム");
  VersionInfo.credit = "";
  Command(kMenuVersion);
  // The line break between text and credit stays even when the credit is empty, so the box text
  // ends in a newline.
  EXPECT_EQ(backend_.boxes.back().text, "私のゲーム\n");
  // Debug mode: no box; the two answers typed into the numeric dialog name
  // the variable and its value.
  debugMode = 1;
  // A marker value: the check for an empty string further down shows that the command cleared it
  // before opening the dialog.
  InputDialog.initialText = "x";
  // Queues the keys for two dialogs in a row, each entry closed by Return. They must be waiting
  // before the command is posted, since handling it does not end until both dialogs are answered.
  // The test relies on the posted command being taken ahead of input already queued; otherwise the
  // main window would receive the digits.
  const auto answer = [](const std::string& first, const std::string& second) {
    for (const std::string& text : {first, second}) {
      for (char c : text) {
        platform::Message m;
        m.window = GetMainWindow();
        m.message = WM_CHAR;
        m.wParam = static_cast<unsigned char>(c);
        PostInputMessage(m);
      }
      platform::Message enter;
      enter.window = GetMainWindow();
      enter.message = WM_KEYDOWN;
      enter.wParam = VK_RETURN;
      PostInputMessage(enter);
    }
  };
  answer("12", "-7");
  Command(kMenuVersion);
  EXPECT_EQ(backend_.boxes.size(), 2u);
  EXPECT_EQ(NumVariables[12], -7);
  EXPECT_EQ(InputDialog.maxLength, -1);
  EXPECT_EQ(InputDialog.initialText, "");
  // One value below the first index, one above the range and one too large for 32 bits, so neither
  // a negative index nor a wrapped number may reach the table.
  for (const char* outside : {"-1", "4096", "99999999999"}) {
    answer(outside, "5");
    Command(kMenuVersion);  // ignored, nothing outside the table is touched
  }
  EXPECT_EQ(backend_.boxes.size(), 2u);
}

TEST_F(MainWindowTest, ClicksDuringSkipOrAutoOnlyEndThoseModes) {
  struct Case {
    const char* name;
    int32_t skip, autoMode;
    uint32_t down, up;
    bool consumed;
  };
  const Case cases[] = {
      {"left in skip", 1, 0, WM_LBUTTONDOWN, WM_LBUTTONUP, true},
      {"left in auto", 0, 1, WM_LBUTTONDOWN, WM_LBUTTONUP, true},
      {"right in auto", 0, 1, WM_RBUTTONDOWN, WM_RBUTTONUP, true},
      {"right in skip and auto", 1, 1, WM_RBUTTONDOWN, WM_RBUTTONUP, true},
      {"left", 0, 0, WM_LBUTTONDOWN, WM_LBUTTONUP, false},
      {"right", 0, 0, WM_RBUTTONDOWN, WM_RBUTTONUP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClickFlags = ClickFlagsT{};
    ClickPosition = ClickPositionT{};
    // Arms the capture with variable 7 as its target. A real click disarms it and writes 1 for
    // left or -1 for right, while a consumed click must leave it armed for the next one.
    ClickCapture = ClickCaptureT{1, 7};
    NumVariables[7] = 0;
    skipMode = c.skip;
    autoMode = c.autoMode;
    // The press is recorded either way; only the release is the click.
    Input(c.down, 0, MakeLParam(10, 20));
    EXPECT_EQ(ClickPosition.x, 10);
    // Back to the unset position, where x is -1. Without this the press's 10 would remain, and a
    // consumed release could not be told from a recorded one.
    ClickPosition = ClickPositionT{};
    Input(c.up, 0, MakeLParam(11, 21));
    EXPECT_EQ(skipMode, 0);
    EXPECT_EQ(autoMode, 0);
    const bool left = c.up == WM_LBUTTONUP;
    if (c.consumed) {
      // The OR is zero only if both flags are zero, so one check covers both buttons.
      EXPECT_EQ(ClickFlags.left | ClickFlags.right, 0);
      EXPECT_EQ(ClickPosition.x, -1);
      EXPECT_EQ(ClickCapture.armed, 1);
      EXPECT_EQ(NumVariables[7], 0);
    } else {
      EXPECT_EQ(ClickFlags.left, left ? 1 : 0);
      EXPECT_EQ(ClickFlags.right, left ? 0 : 1);
      EXPECT_EQ(ClickPosition.x, 11);
      EXPECT_EQ(ClickPosition.y, 21);
      EXPECT_EQ(ClickCapture.armed, 0);
      EXPECT_EQ(NumVariables[7], left ? 1 : -1);
    }
  }
}

TEST_F(MainWindowTest, OnlyALeftReleaseEndsTheVoiceShortcut) {
  voiceShortcutPlaying = 1;
  // The right button goes first because the left release ends the shortcut, after which a right
  // release could no longer show that it has no effect.
  Input(WM_RBUTTONUP, 0, MakeLParam(1, 1));
  EXPECT_EQ(voiceShortcutPlaying, 1);
  Input(WM_LBUTTONUP, 0, MakeLParam(1, 1));
  EXPECT_EQ(voiceShortcutPlaying, 0);
  EXPECT_EQ(backend_.observed, std::vector<std::string>{"[sound] wave stop"});
}

TEST_F(MainWindowTest, CharactersEndSkipModeAndSomeAreClicks) {
  struct Case {
    const char* name;
    char c;
    int32_t enterKey;
    int32_t leftFlag;
    int32_t skipAfter;
  };
  const Case cases[] = {
      {"space", ' ', 0, 1, 0},
      {"space with getenter", ' ', 1, 1, 0},
      {"enter", '\r', 0, 1, 0},
      {"enter with getenter", '\r', 1, 0, 0},
      {"a letter", 'a', 0, 0, 0},
      {"n asks for skip again", 'n', 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClickFlags = ClickFlagsT{};
    ButtonWaitOptions.enterKey = c.enterKey;
    // Both modes are on before each character. The character clears skip mode first, and 'n' then
    // asks for it again, which is why that row ends at 1 while the others end at 0.
    skipMode = 1;
    autoMode = 1;
    Char(c.c);
    EXPECT_EQ(ClickFlags.left, c.leftFlag);
    EXPECT_EQ(skipMode, c.skipAfter);
    EXPECT_EQ(autoMode, 1) << "keys leave auto mode alone";
    EXPECT_EQ(engine_.inputX, int32_t(static_cast<unsigned char>(c.c)));
  }
  // With read-skip, 'n' on a statement not yet read ends skip mode for good.
  ReadHistory.bits = std::make_unique<uint8_t[]>(2);
  // Two zeroed bytes cover statements 0 to 15, so cursor 3 is unread. The character clears skip
  // mode and the renewed request is then turned down, leaving 0.
  ReadHistory.size = 2;
  scriptCursor = 3;
  skipMode = 1;
  Char('n');
  EXPECT_EQ(skipMode, 0);
  ReadHistory = ReadHistoryT{};
}

TEST_F(MainWindowTest, KeysThroughTheRealPumpTypeCharacters) {
  platform::Message m;
  m.window = window_;
  m.message = WM_KEYDOWN;
  m.wParam = VK_SPACE;
  // The character travels with the key press, and the pump makes a WM_CHAR from it. That is why
  // the last message recorded below is the character and not the key.
  m.charCode = ' ';
  PostInputMessage(m);
  Pump();
  EXPECT_EQ(ClickFlags.left, 1);
  EXPECT_EQ(engine_.lastMessage, int32_t(WM_CHAR));
}

TEST_F(MainWindowTest, WheelDeltaKeepsItsSign) {
  for (int32_t notches : {1, -1, 3, -273}) {
    // The delta occupies the high 16 bits of wParam: -1 notch is -120, packed as 0xFF88, and must
    // be read back as a signed value. At -273 notches the delta is -32760, just inside the 16-bit
    // minimum of -32768.
    Input(WM_MOUSEWHEEL, WParam(uint32_t(notches * 120) & 0xFFFF) << 16, MakeLParam(5, 5));
    EXPECT_EQ(engine_.inputX, notches * 120) << notches;
    EXPECT_EQ(engine_.lastMessage, int32_t(WM_MOUSEWHEEL));
  }
}

TEST_F(MainWindowTest, EveryMessageIsRecordedWithItsCoordinates) {
  Input(WM_MOUSEMOVE, 0, MakeLParam(300, 200));
  EXPECT_EQ(engine_.lastMessage, int32_t(WM_MOUSEMOVE));
  EXPECT_EQ(engine_.inputX, 300);
  EXPECT_EQ(engine_.inputY, 200);
  // Taken unsigned from the low and high words.
  Input(WM_MOUSEMOVE, 0, MakeLParam(-1, -2));
  EXPECT_EQ(engine_.inputX, 0xFFFF);
  EXPECT_EQ(engine_.inputY, 0xFFFE);
  EXPECT_EQ(ClickPosition.x, -1) << "a move is no click";
  SetTimer(window_, kMainTimerId, kMainTimerPeriodMs);
  // The timer falls due by the fake clock, so one full period has to pass before the pump can find
  // a timer message.
  backend_.clock += kMainTimerPeriodMs;
  Pump();
  EXPECT_EQ(engine_.lastMessage, int32_t(WM_TIMER));
  KillTimer(window_, kMainTimerId);
}

TEST_F(MainWindowTest, FunctionKeysKeepF10FromTheMenu) {
  ButtonWaitOptions.functionKeys = 1;
  // Sent instead of posted because the procedure's return value is what is tested. With the option
  // on, the releases answer 1; with it off, they answer 0.
  EXPECT_EQ(SendMessage(window_, WM_SYSKEYDOWN, VK_F10, 0), 0);
  EXPECT_EQ(SendMessage(window_, WM_SYSKEYUP, VK_F10, 0), 1);
  EXPECT_EQ(SendMessage(window_, WM_KEYUP, VK_F10, 0), 1);
  ButtonWaitOptions.functionKeys = 0;
  EXPECT_EQ(SendMessage(window_, WM_SYSKEYUP, VK_F10, 0), 0);
  EXPECT_EQ(SendMessage(window_, WM_KEYUP, 'A', 0), 0);
}

TEST_F(MainWindowTest, AltEnterSwitchesFullScreenAndBack) {
  auto altEnter = [&] {
    platform::Message m;
    m.window = window_;
    m.message = WM_SYSKEYDOWN;
    m.wParam = VK_RETURN;
    // The Alt state is carried in lParam, as a real system key message does; the key code alone is
    // just Return.
    m.lParam = kKeyAltDown;
    PostInputMessage(m);
    Pump();
  };
  int32_t x0 = 0, y0 = 0;
  // Remembered so that leaving full screen can be checked to put the window back where it was, not
  // merely to restore its size.
  GetWindowPosition(window_, x0, y0);
  altEnter();
  EXPECT_EQ(engine_.fullScreen, 1);
  EXPECT_TRUE(DisplayIsFullScreen());
  EXPECT_TRUE(Checked(kMenuFull));
  EXPECT_FALSE(Checked(kMenuWindow));
  int32_t x = -1, y = -1, w = 0, h = 0;
  GetWindowPosition(window_, x, y);
  GetClientSize(window_, w, h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // The mouse move posted at y = 1 brought the bar back.
  EXPECT_EQ(MainWindowState.fullScreenMenuHidden, 0);
  EXPECT_EQ(GetMenu(window_), engine_.menu);

  altEnter();
  EXPECT_EQ(engine_.fullScreen, 0);
  EXPECT_FALSE(DisplayIsFullScreen());
  EXPECT_TRUE(Checked(kMenuWindow));
  GetWindowPosition(window_, x, y);
  GetClientSize(window_, w, h);
  EXPECT_EQ(x, x0);
  EXPECT_EQ(y, y0);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(GetMenu(window_), engine_.menu);
}

TEST_F(MainWindowTest, TheMenuBarFollowsThePointerInFullScreen) {
  Command(kMenuFull);
  ASSERT_EQ(engine_.fullScreen, 1);
  // The bar's limit lies between 19 and 20: at y = 20 it is taken off, and at y = 19 it is
  // attached again.
  Input(WM_MOUSEMOVE, 0, MakeLParam(50, 20));
  EXPECT_EQ(MainWindowState.fullScreenMenuHidden, 1);
  EXPECT_EQ(GetMenu(window_), 0u);
  Input(WM_MOUSEMOVE, 0, MakeLParam(50, 19));
  EXPECT_EQ(MainWindowState.fullScreenMenuHidden, 0);
  EXPECT_EQ(GetMenu(window_), engine_.menu);
  Input(WM_MOUSEMOVE, 0, MakeLParam(50, 100));
  EXPECT_EQ(GetMenu(window_), 0u);
  // Alt released brings it back.
  Input(WM_SYSKEYUP, VK_MENU, kKeyAltDown);
  EXPECT_EQ(GetMenu(window_), engine_.menu);
  // FULL again only moves the check marks.
  Command(kMenuFull);
  EXPECT_EQ(engine_.fullScreen, 1);
}

TEST_F(MainWindowTest, ADeletedMenuNeverComesBack) {
  menuDeleted = 1;
  SetMenu(window_, 0);
  Command(kMenuFull);
  ASSERT_EQ(engine_.fullScreen, 1);
  // Heights 1 and 5 would bring the bar back for a window that still had its menu, and 100 would
  // hide it. After deletion none of them may attach it.
  for (int32_t y : {1, 100, 5}) {
    Input(WM_MOUSEMOVE, 0, MakeLParam(5, y));
    EXPECT_EQ(GetMenu(window_), 0u) << y;
  }
  Input(WM_SYSKEYUP, VK_MENU, kKeyAltDown);
  EXPECT_EQ(GetMenu(window_), 0u);
  Command(kMenuWindow);
  EXPECT_EQ(engine_.fullScreen, 0);
  EXPECT_EQ(GetMenu(window_), 0u);
  int32_t w = 0, h = 0;
  // The restored window has no bar to allow for, so its outer size must be worked out without one
  // for the client area to come out at 320 by 240.
  GetClientSize(window_, w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

TEST_F(MainWindowTest, ARefusedDisplaySwitchLeavesTheModeButMovesTheMarks) {
  backend_.fullScreenWorks = false;
  Command(kMenuFull);
  EXPECT_EQ(engine_.fullScreen, 0);
  EXPECT_EQ(MainWindowState.displaySwitching, 0);
  // The check mark shows what was asked for, while the engine's flag shows what the display did,
  // so the two can differ after a refusal.
  EXPECT_TRUE(Checked(kMenuFull));
  EXPECT_EQ(GetMenu(window_), engine_.menu);

  backend_.fullScreenWorks = true;
  Command(kMenuFull);
  ASSERT_EQ(engine_.fullScreen, 1);
  backend_.restoreWorks = false;
  // The first refused attempt and any earlier switch may already have counted, so the retries are
  // measured from zero.
  backend_.restoreAttempts = 0;
  Command(kMenuWindow);
  EXPECT_EQ(backend_.restoreAttempts, 10);
  // Still full screen, so the flag says so.
  EXPECT_EQ(engine_.fullScreen, 1);
  EXPECT_TRUE(DisplayIsFullScreen());
  EXPECT_TRUE(Checked(kMenuWindow));
  EXPECT_EQ(MainWindowState.displaySwitching, 0);
  // The toggle therefore tries window mode again.
  backend_.restoreWorks = true;
  // The toggle goes by the engine's flag and not by the marks: the menu already shows window mode,
  // yet the flag is still 1, so window mode is requested.
  Command(kMenuToggleFullScreen);
  EXPECT_EQ(engine_.fullScreen, 0);
}

TEST_F(MainWindowTest, ALostFullScreenModeIsEnteredAgainOnRestore) {
  Command(kMenuFull);
  ASSERT_EQ(engine_.fullScreen, 1);
  SendMessage(window_, WM_SIZE, 0, 0);  // restored onto the 1920-wide desktop
  // Sending does not pump the queue, so the step between losing the mode and entering it again can
  // be seen here.
  EXPECT_EQ(engine_.fullScreen, 0);
  Pump();  // the FULL it posted
  EXPECT_EQ(engine_.fullScreen, 1);
  // A display change in window mode re-centres only when wider than the screen.
  Command(kMenuWindow);
  MoveWindow(window_, 3, 4, 320, 240, false);
  // The new desktop size is in lParam. A width of 320 equals the game screen's and leaves the
  // window alone; 1024 exceeds it and moves the window.
  SendMessage(window_, WM_DISPLAYCHANGE, 32, MakeLParam(320, 240));
  int32_t x = 0, y = 0;
  GetWindowPosition(window_, x, y);
  EXPECT_EQ(x, 3);
  SendMessage(window_, WM_DISPLAYCHANGE, 32, MakeLParam(1024, 768));
  GetWindowPosition(window_, x, y);
  EXPECT_NE(x, 3);
}

TEST_F(MainWindowTest, TheLoopingCdIsReplayedOnTheEleventhSilentTick) {
  engine_.cdTrack = 4;
  engine_.cdLoop = 1;
  // The ticks are sent straight to the procedure, so neither a timer nor the clock is involved.
  // Ten of them stay silent and the next one starts the replay and sets the counter back to 0.
  for (int tick = 1; tick <= 10; ++tick) SendMessage(window_, WM_TIMER, kMainTimerId, 0);
  EXPECT_TRUE(backend_.observed.empty());
  SendMessage(window_, WM_TIMER, kMainTimerId, 0);
  // No disc on this machine: the open fails at once, and is not retried below.
  EXPECT_EQ(backend_.observed, (std::vector<std::string>{"[sound] cd track 4 loop", "[sound] cd open failed"}));
  EXPECT_EQ(MainWindowState.cdCheckTicks, 0);
  EXPECT_EQ(FadeTimes.cdFadeOut, 1000) << "the fade-out time is held only for the call";
  // The device's end-of-play notice replays at once.
  SendMessage(window_, MM_MCINOTIFY, 1, 0);
  // One new line, not two: the play request is logged again, but the failed open is not repeated.
  EXPECT_EQ(backend_.observed.size(), 3u);
  EXPECT_EQ(backend_.observed.back(), "[sound] cd track 4 loop");
  SendMessage(window_, MM_MCINOTIFY, 2, 0);  // aborted, not finished
  EXPECT_EQ(backend_.observed.size(), 3u);
}

TEST_F(MainWindowTest, PaintingCopiesTheBackBufferUnlessAMovieOwnsTheWindow) {
  Surface& back = BackBuffer;
  back.CreateSurface(ScreenSize.width, ScreenSize.height, 24);
  back.dib.Row(0)[0] = 0x33;  // the blue of the top-left pixel
  ShowWindow(window_, SW_SHOW);
  // Blanks the window's picture before forcing a paint, so a value of 0x33 can only have been
  // copied by this paint and 0 means that nothing was drawn.
  auto paint = [&] {
    GetWindowPicture(window_).pixels.assign(GetWindowPicture(window_).pixels.size(), 0);
    InvalidateRect(window_, nullptr, false);
    UpdateWindow(window_);
    return GetWindowPicture(window_).pixels[0];
  };
  EXPECT_EQ(paint(), 0x33u);
  MoviePlayer.playing = 1;
  EXPECT_EQ(paint(), 0u);
  // Playing is still 1 from the step before, so this covers a movie that is both playing and
  // holding the window. The asynchronous flag outweighs the other two.
  MoviePlayer.async = 1;
  MoviePlayer.windowBusy = 1;
  EXPECT_EQ(paint(), 0x33u) << "an asynchronous movie leaves painting to the window";
  MoviePlayer = MoviePlayerT{};
  MoviePlayer.windowBusy = 1;  // an exec_dll plug-in draws
  EXPECT_EQ(paint(), 0u);
  // The back buffer is shared by the whole process, so it is released here and not left to later
  // tests.
  back.ResetSurface();
}

// The exit box stops the timer while it is open; No starts it again.
TEST_F(MainWindowTest, ExitAnsweredNoRestartsTheTimer) {
  SetTimer(window_, kMainTimerId, kMainTimerPeriodMs);
  // Starts at true so that the later check for false also proves that the box was opened and the
  // hook ran.
  bool timerDuringBox = true;
  backend_.onMessageBox = [&] { timerDuringBox = TimerRuns(); };
  backend_.answer = IDNO;
  Command(kMenuEnd);
  ASSERT_EQ(backend_.boxes.size(), 1u);
  EXPECT_EQ(backend_.boxes[0].title, "終了確認");
  EXPECT_EQ(backend_.boxes[0].text, "終了しますか？");
  EXPECT_EQ(backend_.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_FALSE(timerDuringBox);
  EXPECT_TRUE(TimerRuns());
  EXPECT_EQ(quitting, 0);
  EXPECT_TRUE(IsWindow(window_));
  // Closing the window asks the same question, still answered No, so the message returns normally
  // instead of ending the process.
  EXPECT_EQ(SendMessage(window_, WM_CLOSE, 0, 0), 0);
  KillTimer(window_, kMainTimerId);
}

TEST_F(MainWindowTest, ExitAnsweredYesShutsDownInOrderAndEndsWithStatusZero) {
  TempDir runtime;
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once because the later setenv may invalidate the pointer from getenv. After that the
  // pointer serves only to tell whether the variable was set.
  const std::string savedRuntime = oldRuntime ? oldRuntime : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  ASSERT_TRUE(AcquireInstanceLock("MutexDesu2"));
  // Opens the file afresh because flock locks belong to an open file description: a second one
  // conflicts even within the same process. A refused non-blocking attempt means the lock is held;
  // if the attempt succeeds, closing the descriptor gives it up again. A missing file counts as
  // not held.
  auto lockHeld = [&] {
    const int fd = ::open((runtime / "MutexDesu2").c_str(), O_RDWR);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  };
  TempDir temp;
  const std::string savedTemp = tempFolder;
  tempFolder = temp / "Velm.x/";
  ::mkdir((temp / "Velm.x").c_str(), 0700);
  // Entering full screen first lets the test check that shutdown also gives the display back.
  Command(kMenuFull);
  ASSERT_EQ(engine_.fullScreen, 1);
  // The handle is copied because the test asks about this very menu after shutdown, whatever the
  // engine's field holds by then.
  const MenuHandle menu = engine_.menu;
  autoMode = skipMode = 1;
  AutoClick.on = 1;
  bool heldAtTheBox = false;
  backend_.onMessageBox = [&] { heldAtTheBox = lockHeld(); };
  backend_.answer = IDYES;
  int code = -1;
  try {
    // The end of the process reaches the test as a ProcessExit exception carrying the status. If
    // nothing were thrown, code would stay at -1 and the check below would fail.
    SendMessage(window_, WM_CLOSE, 0, 0);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(quitting, 1);
  EXPECT_EQ(autoMode | skipMode | AutoClick.on, 0);
  EXPECT_TRUE(heldAtTheBox);
  EXPECT_FALSE(lockHeld());
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_FALSE(DisplayIsFullScreen());
  struct stat st;
  EXPECT_NE(::stat((temp / "Velm.x").c_str(), &st), 0) << "the temporary folder is gone";
  tempFolder = savedTemp;
  ReleaseInstanceLock();
  // The pointer is tested, not the saved string, because an unset variable and one set to nothing
  // both save as an empty string.
  if (oldRuntime) {
    ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST_F(MainWindowTest, AfterDefineResetTheMenuIsAttachedAgainWithTheDefaultFontChecked) {
  Command(kMenuWaveOff);
  CheckMenuItem(engine_.menu, kMenuDefaultFont, MF_BYCOMMAND | MF_UNCHECKED);
  SetMenu(window_, 0);  // `game` after a script that took it off
  // What the next run does before its define block.
  CheckDefaultFontMenuItem();
  ReattachWindowMenu();
  EXPECT_EQ(GetMenu(window_), engine_.menu);
  // The marks of the last run stay until the user settings post theirs.
  std::string expected = ReadFile(std::string(VELM_SOURCE_DIR) + "/tests/unit/golden/idr_menu.txt");
  const auto swap = [&](const std::string& from, const std::string& to) {
    // The searched text must be present: if find returned npos, replace would throw
    // std::out_of_range, so a changed golden file shows up as a failed test.
    expected.replace(expected.find(from), from.size(), to);
  };
  // Turning sound off before the reattachment moved the mark from 40017 to 40018, and that must
  // survive. The default-font mark, removed above, must match the golden file again.
  swap("[x] オン (40017)", "[ ] オン (40017)");
  swap("[ ] オフ (40018)", "[x] オフ (40018)");
  EXPECT_EQ(DescribeMenu(engine_.menu), expected);
  // Not in full screen, nor after deletemenu.
  Command(kMenuFull);
  // Moving the pointer down to y = 100 hides the bar, so the next call has a missing bar in front
  // of it and must still leave it off.
  Input(WM_MOUSEMOVE, 0, MakeLParam(5, 100));
  ASSERT_EQ(GetMenu(window_), 0u);
  ReattachWindowMenu();
  EXPECT_EQ(GetMenu(window_), 0u);
  Command(kMenuWindow);
  menuDeleted = 1;
  SetMenu(window_, 0);
  ReattachWindowMenu();
  EXPECT_EQ(GetMenu(window_), 0u);
}

}  // namespace
}  // namespace velm::test
