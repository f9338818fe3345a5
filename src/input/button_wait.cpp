/*
 * Waits until the player picks a button, presses a reported key or a limit runs out, and answers
 * with a button number or a code. Begin drops old input and draws the buttons unlit, then Pass
 * repeats until it returns true with the result set. Mouse moves go through HoverIndex to Relight,
 * and the arrow keys merely move the pointer, so both light buttons the same way. One index covers
 * both tables: slots from 0 to Count() - 1, then the text buttons, and -1 for nothing.
 * CommitButtonSlot and DecodeButtonKind prepare the slots that the wait reads.
 */
#include "input/button_wait.h"

#include <algorithm>
#include <climits>

#include "core/engine.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/blit.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/sprite_string.h"
#include "graphics/sprites.h"
#include "graphics/window_area.h"
#include "input/input.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "sound/channels.h"
#include "sound/sound_module.h"
#include "text/choice.h"
#include "text/text.h"
#include "text/text_item.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm {

ButtonTableT ButtonTable;
ButtonStateT ButtonState;

namespace {

using namespace platform;

// Keys repeat and the keyboard moves the pointer at most this often.
constexpr uint32_t kKeyRepeatMs = 125;
// With this value in pressReport a left press ends the wait while nothing is lit; with another
// non-zero value it ends the wait wherever the pointer is.
constexpr int32_t kPressOutsideOnly = -9999;

ButtonWaitOptionsT& O() { return ButtonWaitOptions; }

WindowHandle MainWindow() { return enginePtr ? enginePtr->window : 0; }
// Without the first test, having no window and no foreground window would compare equal as 0.
bool MainWindowInFront() { return MainWindow() != 0 && GetForegroundWindow() == MainWindow(); }
// Keys held while another window is in front do not count.
bool Held(uint32_t vk) { return IsKeyDown(vk) && MainWindowInFront(); }
int32_t LastMessage() { return enginePtr ? enginePtr->lastMessage : 0; }

void DropQueued(uint32_t message) {
  Message m;
  while (TakeQueuedMessage(m, 0, message, message)) {
  }
}

// Shows what the DirtySpriteRect calls have marked, so a sprite change has to be marked before
// this runs.
void ShowDirtyAtOnce() {
  ComposeRect(&DirtyRect);
  RunEffect(1, 0, std::string(), &DirtyRect);
}

bool IsSpriteKind(ButtonKind k) { return k == ButtonKind::Sprite || k == ButtonKind::Extended; }

// The sprite of a sprite-based slot; the defining commands only make such a
// slot for a sprite of the table.
Surface& SpriteOf(const ButtonSlot& b) { return SpriteTable.surface[b.target]; }

// Marks the sprite but draws nothing, so several changes can share one ShowDirtyAtOnce, as in
// Begin.
void ShowSpriteAtCell(const ButtonSlot& b, int32_t cell) {
  SpriteOf(b).cell = cell;
  SpriteTable.visible[b.target] = 1;
  DirtySpriteRect(b.target);
}

// Pixel (x, y) of the sprite's shown cell is see-through. The slot keeps
// the size the sprite had when it was defined: a point beyond the present
// cell shows nothing of the sprite and is see-through too.
bool TransparentAt(const ButtonSlot& b, int32_t x, int32_t y) {
  const Surface& s = SpriteOf(b);
  if (x < 0 || y < 0 || x >= s.SurfaceCellWidth() || y >= s.dib.height) return true;
  return IsSpritePixelTransparent(s, x, y) != 0;
}

// The text of custom choice n, as the last `csel` gave it.
const char* ChoiceText(int32_t n) {
  return n >= 0 && n < CselTableT::kCapacity ? CselTable.text[size_t(n)].c_str() : "";
}

void DrawChoiceButton(const ButtonSlot& b, int32_t colour) {
  const char* text = ChoiceText(b.target);
  if (!*text) return;
  int32_t x = b.x, y = b.y;
  DrawTextItem(text, ItemPlace::Absolute, x, y, colour);
}

// The text area's right edge, one past its last column.
int64_t TextRight() {
  const TextWindowSettingsT& s = TextWindowSettings;
  return s.x + int64_t(s.charAdvance) * s.charsPerLine;
}

// startX beyond endX means the label wraps onto a second line. With startX = 400 and endX = 60 it
// is hit from 400 to the text area's right edge on the first line, and from the left edge to 60 on
// the next. The edges themselves do not count.
bool TextButtonHit(const TextButtonT& t, int64_t mx, int64_t my) {
  const TextWindowSettingsT& s = TextWindowSettings;
  const int64_t line = s.lineAdvance;
  if (t.startX <= t.endX) return t.startX < mx && mx < t.endX && t.startY < my && my < t.startY + line;
  return (t.startX < mx && mx < TextRight() && t.startY < my && my < t.startY + line) ||
         (s.x < mx && mx < t.endX && t.startY + line < my && my < t.startY + 2 * line);
}

class ButtonWaitRun {
 public:
  int32_t Run() {
    // Begin can already end the wait, for instance when text is being skipped.
    if (int32_t result; Begin(result)) return result;
    for (;;) {
      if (int32_t result; Pass(result)) return result;
    }
  }

 private:
  ButtonTableT& T() { return ButtonTable; }
  // Clamped because the loops and the split between slots and text buttons index the tables with
  // it.
  int32_t Count() const { return std::clamp(ButtonTable.count, 0, ButtonTableT::kCapacity); }
  bool TextWait() const { return ButtonState.textButtonWaitMode && !ButtonState.selectButtonWait; }
  // Numbers up to the mask stay drawn but cannot be lit by the pointer.
  bool Selectable(int32_t number) const { return number > O().mask; }

  // ---- the start ------------------------------------------------------------------
  bool Begin(int32_t& result) {
    // Taken once for the whole wait, and 0 when text buttons are off, so the rest of the run needs
    // no further test of that switch.
    textCount_ = ButtonState.textButtonsEnabled ? std::clamp(TextButtonTable.count, 0, TextButtonTableT::kCapacity) : 0;
    // Noted before the lines below can clear the modes: with skipOffReport, a wait entered while
    // skipping sees the change on its first pass and answers -60.
    skipAtStart_ = skipMode;
    autoAtStart_ = autoMode;
    if (!O().keepTextWindow && !ButtonState.selectButtonWait && !ButtonState.textButtonWaitMode) HideTextWindow();
    ButtonState.lastTextButton = -1;
    if (!TextWait()) skipMode = 0;
    Message m;
    if (ButtonState.selectButtonWait) TakeQueuedMessage(m, 0, WM_COMMAND, WM_COMMAND);
    if (TextWait()) {
      // A click made while skipping or in auto mode ends those modes.
      if (TakeQueuedMessage(m, 0, WM_LBUTTONUP, WM_LBUTTONUP)) autoMode = skipMode = 0;
      if (TakeQueuedMessage(m, 0, WM_RBUTTONUP, WM_RBUTTONUP)) autoMode = skipMode = 0;
    }
    // Clicks and characters from before the wait must not answer it. This has to follow the test
    // above, which looks for those same clicks to end the modes.
    DropQueued(WM_LBUTTONUP);
    DropQueued(WM_RBUTTONUP);
    DropQueued(WM_CHAR);
    DoEventsOnce();
    // Cleared after the events have run, since handling them may set flags for an old click.
    ClickFlags = ClickFlagsT{};

    const int32_t count = Count();
    bool extended = false;
    for (int32_t i = 0; i < count; ++i) {
      const ButtonSlot& b = T().slots[i];
      if (!IsSpriteKind(b.kind)) continue;
      extended |= b.kind == ButtonKind::Extended;
      // Sprites already visible at cell 0 are not marked, which saves redrawing them.
      if (!SpriteTable.visible[b.target] || SpriteOf(b).cell != 0) ShowSpriteAtCell(b, 0);
    }
    for (int32_t k = 0; k < textCount_; ++k) {
      DrawTextButton(k, 0);
      extended |= !TextButtonTable.buttons[k].exString.empty();
    }
    // Set when at least one extended slot or one text button with its own string exists. PutBack
    // then has sprite changes to undo after a text button too.
    usesChangeStrings_ = extended;
    if (usesChangeStrings_) RunSpriteString(ButtonState.exButtonDefault);
    ShowDirtyAtOnce();
    // Comes after the drawing, so the buttons are on the screen even when skipping ends the wait
    // here.
    if (TextWait() && SkippingText()) {
      result = 0;
      return true;
    }
    for (int32_t i = 0; i < count; ++i) {
      const ButtonSlot& b = T().slots[i];
      if (b.kind != ButtonKind::Choice) continue;
      DrawChoiceButton(b, SelectColors.off);
      // Finish reads this to know that the page holds choice items to clear.
      choicesShown_ = true;
    }
    int32_t x = 0, y = 0;
    if (!modeTorvel && GetCursorClientPos(MainWindow(), x, y)) {
      // A mouse move at the present position lights a button that already lies under the pointer,
      // without the player having to move it.
      PostMessage(MainWindow(), WM_MOUSEMOVE, 0, MakeLParam(x, y));
    }
    // Taken after the drawing, so that time does not count towards the timeout.
    start_ = TimeGetTime();
    saveAfterASecond_ = true;
    NoteEnterUp();
    return false;
  }

  // Auto click overrides skip mode, but the skip key still works during it.
  bool SkippingText() const { return (!AutoClick.on && skipMode) || IsSkipKeyDown(); }

  // ---- one pass -------------------------------------------------------------------
  // Enter held as the wait begins is the key of the last command.
  void NoteEnterUp() {
    if (!IsKeyDown(VK_RETURN)) enterSeenUp_ = true;
  }

  // Mode changes, skipping and timeouts are tested before input, so they win over a click in the
  // same pass. They leave through Return, which keeps the choice items on the page.
  bool Pass(int32_t& result) {
    NoteEnterUp();
    if (O().skipOffReport) {
      if (skipMode != skipAtStart_) return Return(result, -60);
      if (autoMode != autoAtStart_) return Return(result, -61);
    }
    if (TextWait() && SkippingText()) return Return(result, 0);
    if (menuResetRequested) return Return(result, 0);
    // Happens once per wait: an answer within the first second causes no write here.
    if (saveAfterASecond_ && TimeGetTime() - start_ > 1000) {
      writeGlobalData();
      saveAfterASecond_ = false;
    }
    if (TimedOut()) {
      writeGlobalData();
      O().elapsed = O().timeout;
      // With wheelInput on, -2 already means a turn of the wheel, so the timeout needs another
      // code.
      return Return(result, O().wheelInput ? -5 : -2);
    }
    if (TextWait()) {
      if (autoMode && AutoModeMayEnd(start_)) return Return(result, 0);
      if (AutoClick.on && int64_t(TimeGetTime() - start_) >= AutoClick.intervalMs) return Return(result, 0);
      // Gives up the rest of the time slice, as this loop would otherwise keep the processor busy.
      platform::Sleep(0);
    }
    // Clicks and keys are looked at only on passes where this returns true; hovering and animation
    // go on without it.
    if (DoEventsIdle()) {
      if (HandledMessagePass(result)) return true;
    }
    if (MouseOverReport(result)) return true;
    AnimateSprites();
    return false;
  }

  bool Return(int32_t& result, int32_t value) {
    result = value;
    return true;
  }

  // The end of a wait that took input: the choice items leave the page.
  bool Finish(int32_t& result, int32_t value) {
    if (choicesShown_ && !ButtonState.selectButtonWait) {
      // The page is committed to the log first, while its text is still there.
      CommitLogPage();
      ClearTextPage();
    }
    O().elapsed = int32_t(TimeGetTime() - start_);
    result = value;
    return true;
  }

  bool TimedOut() {
    // A negative timeout means no limit. The unsigned difference stays right when the clock wraps:
    // from 0xFFFFFFF0 to 0x00000010 is 32 ms.
    if (O().timeout < 0 || TimeGetTime() - start_ <= uint32_t(O().timeout)) return false;
    // In this mode the elapsed time is not enough: the voice must have ended as well.
    if (!O().time2Mode) return true;
    // The voice on the sound module, else channel 0 (whose ended sound is
    // stopped by the test).
    if (soundModuleLoaded && soundModuleChannel[kVoiceChannel]) return !ModuleIsPlaying(kVoiceChannel);
    return IsChannelPlaying(kVoiceChannel) == 0;
  }

  bool HandledMessagePass(int32_t& result) {
    // The left button's state as its messages told it.
    if (LastMessage() == int32_t(WM_LBUTTONDOWN)) leftHeld_ = true;
    if (LastMessage() == int32_t(WM_LBUTTONUP)) leftHeld_ = false;
    if (LastMessage() == int32_t(WM_MOUSEMOVE)) {
      if (BandLeft()) {
        if (!O().keepTextWindow) {
          // Takes the whole screen back from NextImage, which removes the lit buttons; lit_ is
          // reset to match.
          BackBuffer.BltIntoSurface(0, 0, ScreenSize.width, ScreenSize.height, NextImage, 0, 0);
          RunEffect(1, 0, std::string(), nullptr);
        }
        lit_ = -1;
        return Finish(result, -4);
      }
      Relight(HoverIndex());
    }
    // When the arrow keys are reported as codes they must not move the pointer too.
    if (!O().cursorKeys) MoveByKeyboard();
    if (ReportedKey(result)) return true;
    if (O().escSpace && EscSpace(result)) return true;
    const bool pressed = LeftPressEnds();
    if (ClickFlags.left || pressed) {
      // Cleared so that the same click cannot answer a second wait. A click beside the buttons
      // gives 0.
      ClickFlags.left = 0;
      return Finish(result, LitNumber());
    }
    if (O().wheelInput && LastMessage() == int32_t(WM_MOUSEWHEEL)) {
      return Finish(result, enginePtr->inputX > 0 ? -2 : -3);
    }
    if (ClickFlags.right) {
      ClickFlags.right = 0;
      return Finish(result, -1);
    }
    return false;
  }

  // The number of what is lit, 0 for nothing; a text button is remembered.
  int32_t LitNumber() {
    if (lit_ < 0) return 0;
    const int32_t count = Count();
    if (lit_ < count) return T().slots[lit_].number;
    // With 3 slots, lit_ = 4 is text button 1.
    ButtonState.lastTextButton = lit_ - count;
    return TextButtonTable.buttons[lit_ - count].number;
  }

  bool MouseOverReport(int32_t& result) {
    // Merely hovering ends the wait for numbers from mouseOverMin to mouseOverMax; a minimum of 0
    // or less switches this off. Finish is not called, so elapsed and the page stay as they are.
    if (lit_ < 0 || O().mouseOverMin <= 0) return false;
    const int32_t count = Count();
    const int32_t number = lit_ < count ? T().slots[lit_].number : TextButtonTable.buttons[lit_ - count].number;
    if (number < O().mouseOverMin || number > O().mouseOverMax) return false;
    if (lit_ >= count) ButtonState.lastTextButton = lit_ - count;
    result = number;
    return true;
  }

  bool LeftPressEnds() const {
    if (O().pressReport == 0 || !leftHeld_) return false;
    return O().pressReport != kPressOutsideOnly || lit_ < 0;
  }

  // ---- the pointer ----------------------------------------------------------------
  bool BandLeft() const {
    // An area of 100 ends the wait above y = 100, so 99 is out; an area of -100 ends it below, so
    // 101 is out; 0 sets no band.
    const int32_t my = enginePtr->inputY, area = O().area;
    return (area > 0 && my < area) || (area < 0 && int64_t(my) > -int64_t(area));
  }

  int32_t HoverIndex() const {
    const int64_t mx = enginePtr->inputX, my = enginePtr->inputY;
    const int32_t count = Count();
    int32_t h = -1;
    // The search runs on after a hit, so where buttons overlap the higher index wins, and a text
    // button wins over a slot.
    for (int32_t i = 0; i < count; ++i) {
      const ButtonSlot& b = ButtonTable.slots[i];
      if (!Selectable(b.number) || b.kind == ButtonKind::Inert) continue;
      if (mx < b.x || mx > b.right || my < b.y || my > b.bottom) continue;
      if (O().transparentHit && IsSpriteKind(b.kind) &&
          TransparentAt(b, int32_t(mx - b.x), int32_t(my - b.y))) {
        continue;
      }
      h = i;
    }
    for (int32_t k = 0; k < textCount_; ++k) {
      const TextButtonT& t = TextButtonTable.buttons[k];
      if (Selectable(t.number) && TextButtonHit(t, mx, my)) h = count + k;
    }
    return h;
  }

  void Relight(int32_t h) {
    // Mouse moves within one button draw nothing.
    if (h == lit_) return;
    // The old button goes back first: its redraw and the default string would otherwise undo what
    // the new one has just shown.
    if (lit_ >= 0) PutBack(lit_);
    if (h >= 0) Light(h);
    lit_ = h;
  }

  void PutBack(int32_t index) {
    const int32_t count = Count();
    if (index >= count) {
      DrawTextButton(index - count, 0);
      if (usesChangeStrings_) {
        RunSpriteString(ButtonState.exButtonDefault);
        ShowDirtyAtOnce();
      }
      return;
    }
    const ButtonSlot& b = T().slots[index];
    switch (b.kind) {
      case ButtonKind::Extended:
        ShowSpriteAtCell(b, 0);
        RunSpriteString(ButtonState.exButtonDefault);
        // Marked again, as the string may have changed this sprite since ShowSpriteAtCell.
        DirtySpriteRect(b.target);
        ShowDirtyAtOnce();
        return;
      case ButtonKind::Sprite:
        ShowSpriteAtCell(b, 0);
        ShowDirtyAtOnce();
        return;
      case ButtonKind::Choice:
        DrawChoiceButton(b, SelectColors.off);
        return;
      case ButtonKind::Image:
        // NextImage has the picture without the lit button, at the same place.
        BackBuffer.BltIntoSurface(b.x, b.y, b.width, b.height, NextImage, b.x, b.y);
        CopyBackBufferToWindow(b.x, b.y, b.width, b.height);
        return;
      case ButtonKind::Inert:
        return;
    }
  }

  void Light(int32_t index) {
    const int32_t count = Count();
    if (index >= count) {
      const int32_t k = index - count;
      DrawTextButton(k, 1);
      const std::string& own = TextButtonTable.buttons[k].exString;
      if (!own.empty()) {
        // The default string runs first, so the button's own string starts from the same state
        // whichever button was lit before.
        RunSpriteString(ButtonState.exButtonDefault);
        RunSpriteString(own);
        ShowDirtyAtOnce();
      }
      return;
    }
    const ButtonSlot& b = T().slots[index];
    switch (b.kind) {
      case ButtonKind::Extended:
        // A sprite with a single cell keeps it, and the strings make the difference.
        ShowSpriteAtCell(b, SpriteOf(b).cellCount > 1 ? 1 : SpriteOf(b).cell);
        RunSpriteString(ButtonState.exButtonDefault);
        RunSpriteString(b.exString);
        ShowDirtyAtOnce();
        return;
      case ButtonKind::Sprite:
        // A sprite of one cell shows its last cell.
        ShowSpriteAtCell(b, 1);
        ShowDirtyAtOnce();
        return;
      case ButtonKind::Choice:
        DrawChoiceButton(b, SelectColors.on);
        return;
      case ButtonKind::Image:
        // Only what lies inside both the button image and the screen.
        BackBuffer.BltIntoSurface(b.x, b.y, b.width, b.height, ButtonSurface, b.srcX, b.srcY);
        CopyBackBufferToWindow(b.x, b.y, b.width, b.height);
        return;
      case ButtonKind::Inert:
        return;
    }
  }

  // ---- the keyboard ---------------------------------------------------------------
  // Up and Left go back, Down and Right forward, through the slots and then
  // the page's text buttons; the pointer moves there and its mouse move
  // lights the button, so pointer and keyboard always agree.
  void MoveByKeyboard() {
    // Back wins when keys of both directions are held.
    const bool back = Held(VK_UP) || Held(VK_LEFT);
    const bool forward = !back && (Held(VK_DOWN) || Held(VK_RIGHT));
    if (!back && !forward) return;
    const uint32_t now = TimeGetTime();
    if (int32_t(now - nextMoveTime_) < 0) return;
    const int32_t target = back ? TargetBack() : TargetForward();
    if (target < 0) return;
    // Set only when there is somewhere to go; a held key then makes at most 1000 / 125 = 8 steps a
    // second.
    nextMoveTime_ = now + kKeyRepeatMs;
    int64_t x = 0, y = 0;
    PointOf(target, x, y);
    WarpInsideWindow(x, y);
  }

  // Used to choose a slot when the movement wraps round or leaves the text buttons.
  bool Qualifies(const ButtonSlot& b) const { return b.x > 0 && b.y > 0; }

  int32_t LastQualifyingSlot() const {
    for (int32_t i = Count() - 1; i >= 0; --i) {
      if (Qualifies(ButtonTable.slots[i])) return i;
    }
    return -1;
  }
  int32_t FirstQualifyingSlot() const {
    const int32_t count = Count();
    for (int32_t i = 0; i < count; ++i) {
      if (Qualifies(ButtonTable.slots[i])) return i;
    }
    return -1;
  }

  // With 3 qualifying slots and 2 text buttons, index 4 goes to 3, 3 to slot 2, 2 to 1, and both 0
  // and -1 go round to 4. The result is -1 when there is nowhere to go.
  int32_t TargetBack() const {
    const int32_t count = Count();
    if (lit_ > count) return lit_ - 1;
    if (lit_ == count && count > 0) {
      const int32_t slot = LastQualifyingSlot();
      return slot >= 0 ? slot : count + textCount_ - 1;
    }
    if (lit_ > 0 && lit_ < count) return lit_ - 1;
    // Nothing lit, slot 0 or the only text button: round to the end.
    if (textCount_ > 0) return count + textCount_ - 1;
    return LastQualifyingSlot();
  }

  int32_t TargetForward() const {
    const int32_t count = Count();
    // With nothing lit this is 0, the first slot. From the last index it lies past both ranges,
    // and the first qualifying slot is taken, or the first text button when no slot qualifies.
    const int32_t target = lit_ + 1;
    if (target < count) return target;
    if (target < count + textCount_) return target;
    const int32_t slot = FirstQualifyingSlot();
    if (slot >= 0) return slot;
    return textCount_ > 0 ? count : -1;
  }

  void PointOf(int32_t index, int64_t& x, int64_t& y) const {
    const int32_t count = Count();
    if (index >= count) {
      // Inside the label: its hit test is strict on every edge.
      const TextButtonT& t = TextButtonTable.buttons[index - count];
      const int64_t right = t.startX <= t.endX ? t.endX : TextRight();
      // A label from 100 to 180 gives 140; a wrapped one is aimed at on its first line.
      x = (int64_t(t.startX) + right) / 2;
      y = t.startY + int64_t(TextWindowSettings.lineAdvance) / 2;
      return;
    }
    const ButtonSlot& b = ButtonTable.slots[index];
    // The top-left corner is enough for a slot, whose bounds include their edges.
    x = b.x;
    y = b.y;
    if (!O().transparentHit || !IsSpriteKind(b.kind)) return;
    const Surface& s = SpriteTable.surface[b.target];
    const int32_t w = s.SurfaceCellWidth(), h = s.dib.height;
    // Where see-through pixels do not count as a hit, the corner may miss the button, so the
    // pointer goes to the first solid pixel, searched row by row from the top.
    for (int32_t row = 0; row < h; ++row) {
      for (int32_t col = 0; col < w; ++col) {
        if (!IsSpritePixelTransparent(s, col, row)) {
          x += col;
          y += row;
          return;
        }
      }
    }
    x += w;
    y += h;
  }

  // The pointer never leaves the window's client area.
  static void WarpInsideWindow(int64_t x, int64_t y) {
    // At least 1, because std::clamp needs its upper bound not to lie below the lower one. A width
    // of 800 allows 0 to 799.
    const int64_t w = std::max(ScreenSize.width, 1), h = std::max(ScreenSize.height, 1);
    SetCursorClientPos(MainWindow(), int32_t(std::clamp<int64_t>(x, 0, w - 1)),
                       int32_t(std::clamp<int64_t>(y, 0, h - 1)));
  }

  struct ReportedKeyDef {
    uint32_t vk;
    int32_t code;
    int32_t ButtonWaitOptionsT::*option;
  };

  // Tests in a fixed order, so of several keys held together the earliest in this list is
  // reported.
  bool ReportedKey(int32_t& result) {
    const ButtonWaitOptionsT& o = O();
    auto report = [&](uint32_t vk, int32_t code) {
      // Waits at most 125 ms for the release, so a key held down across several waits answers them
      // no faster than that.
      const uint32_t seen = TimeGetTime();
      while (IsKeyDown(vk) && TimeGetTime() - seen < kKeyRepeatMs) platform::Sleep(0);
      // The character of the same key press must not reach whatever reads the queue next.
      DropQueued(WM_CHAR);
      result = code;
      return true;
    };
    if ((o.pageKeys || o.pageUpOnly) && Held(VK_PRIOR)) return report(VK_PRIOR, -12);
    if (o.pageKeys && Held(VK_NEXT)) return report(VK_NEXT, -13);
    if (o.insertKey && Held(VK_INSERT)) return report(VK_INSERT, -50);
    if (o.zxcKeys) {
      if (Held('Z')) return report('Z', -51);
      if (Held('X')) return report('X', -52);
      if (Held('C')) return report('C', -53);
    }
    if (o.enterKey && enterSeenUp_ && Held(VK_RETURN)) return report(VK_RETURN, -19);
    if (o.tabKey && Held(VK_TAB)) return report(VK_TAB, -20);
    if (o.functionKeys) {
      for (uint32_t f = 0; f < 12; ++f) {
        // F1 gives -21 and F12 gives -21 - 11 = -32.
        if (Held(VK_F1 + f)) return report(VK_F1 + f, -21 - int32_t(f));
      }
    }
    if (o.cursorKeys) {
      if (Held(VK_UP)) return report(VK_UP, -40);
      if (Held(VK_RIGHT)) return report(VK_RIGHT, -41);
      if (Held(VK_DOWN)) return report(VK_DOWN, -42);
      if (Held(VK_LEFT)) return report(VK_LEFT, -43);
    }
    return false;
  }

  // Unlike the wait in ReportedKey this one has no limit, so one press gives one answer however
  // long it is held.
  static void WaitForRelease(uint32_t vk) {
    while (IsKeyDown(vk)) platform::Sleep(0);
    DropQueued(WM_CHAR);
  }

  bool EscSpace(int32_t& result) {
    if (!O().specialClick && Held(VK_SPACE)) {
      WaitForRelease(VK_SPACE);
      result = -11;
      return true;
    }
    if (!Held(VK_ESCAPE)) return false;
    WaitForRelease(VK_ESCAPE);
    // While a button is lit, Escape moves the pointer to the given point and the wait goes on.
    // Once nothing is lit, the next press reports -10.
    if (O().escOutCursor && lit_ >= 0) {
      WarpInsideWindow(O().escOutCursor1, O().escOutCursor2);
      return false;
    }
    result = -10;
    return true;
  }

  int32_t textCount_ = 0;
  int32_t skipAtStart_ = 0, autoAtStart_ = 0;
  bool usesChangeStrings_ = false;
  bool choicesShown_ = false;
  bool saveAfterASecond_ = false;
  bool enterSeenUp_ = false;
  bool leftHeld_ = false;
  uint32_t start_ = 0;
  uint32_t nextMoveTime_ = 0;
  int32_t lit_ = -1;
};

}  // namespace

// A new object for each call, so nothing about lit buttons, held keys or times carries over from
// the last wait.
int32_t ButtonWait() { return ButtonWaitRun().Run(); }

void DrawTextButton(int32_t k, int32_t lit) {
  if (k < 0 || k >= std::min(TextButtonTable.count, TextButtonTableT::kCapacity)) return;
  const TextButtonT& t = TextButtonTable.buttons[k];
  const int32_t colour = lit ? LinkColors.active : LinkColors.normal;
  if (t.startX <= t.endX) {
    int32_t x = t.startX, y = t.startY;
    DrawTextItem(t.label.c_str(), ItemPlace::Absolute, x, y, colour);
    return;
  }
  const TextWindowSettingsT& s = TextWindowSettings;
  // The number of characters on the second line, taken as two bytes each. With s.x = 20,
  // charAdvance = 24 and endX = 67 it is 48 / 24 = 2, so a label of 10 bytes splits into 6 and 4.
  // A charAdvance of 0 would divide by zero and leaves the whole label on the first line instead.
  const int64_t m = s.charAdvance > 0 ? (int64_t(t.endX) - s.x + 1) / s.charAdvance : 0;
  // Keeps the split inside the label when the second line would have room for more than it holds.
  const int64_t firstBytes = std::clamp<int64_t>(int64_t(t.label.size()) - 2 * m, 0, int64_t(t.label.size()));
  const std::string first = t.label.substr(0, size_t(firstBytes));
  const std::string second = t.label.substr(size_t(firstBytes));
  int32_t x = t.startX, y = t.startY;
  DrawTextItem(first.c_str(), ItemPlace::Absolute, x, y, colour);
  const int64_t secondY = int64_t(t.startY) + s.lineAdvance;
  int32_t x2 = s.x, y2 = int32_t(std::clamp<int64_t>(secondY, INT32_MIN, INT32_MAX));
  DrawTextItem(second.c_str(), ItemPlace::Absolute, x2, y2, colour);
}

void RaiseButtonOverflow() {
  ScriptError(SJ("エラー"), SJ("ボタン定義がオーバーフローしました。btndef命令は適切に使われていますか？"));
}

// Closes the slot at index count, which the caller has already filled, so count must be below
// kCapacity on entry.
void CommitButtonSlot() {
  ButtonSlot& b = ButtonTable.slots[ButtonTable.count];
  // The last column inside the button, not one past it: x = 10 and width 100 give 109, which
  // HoverIndex still counts as a hit.
  b.right = int32_t(std::clamp<int64_t>(int64_t(b.x) + b.width - 1, INT32_MIN, INT32_MAX));
  b.bottom = int32_t(std::clamp<int64_t>(int64_t(b.y) + b.height - 1, INT32_MIN, INT32_MAX));
  ++ButtonTable.count;
  // Raised as the last slot fills, before another call could index past the table.
  if (ButtonTable.count >= ButtonTableT::kCapacity) RaiseButtonOverflow();
}

// Reads the kind out of negative source coordinates, with srcY deciding before srcX. srcY -1 to
// -999 are sprites 0 to 998, -1000 to -1999 are extended buttons on sprites 0 to 999, and srcX -1
// is choice 0. Numbers past a table become Inert with target 0, so target stays a valid index for
// SpriteOf.
void DecodeButtonKind(ButtonSlot& b) {
  if (b.srcY <= -1 && b.srcY >= -999) {
    b.kind = ButtonKind::Sprite;
    b.target = -1 - b.srcY;
  } else if (b.srcY <= -1000) {
    const int64_t sprite = -1000 - int64_t(b.srcY);
    b.kind = sprite < kSpriteCount ? ButtonKind::Extended : ButtonKind::Inert;
    b.target = sprite < kSpriteCount ? int32_t(sprite) : 0;
  } else if (b.srcX < 0) {
    const int64_t choice = -1 - int64_t(b.srcX);
    b.kind = choice < kCustomChoiceCount ? ButtonKind::Choice : ButtonKind::Inert;
    b.target = choice < kCustomChoiceCount ? int32_t(choice) : 0;
  } else {
    b.kind = ButtonKind::Image;
    b.target = 0;
  }
}

}  // namespace velm
