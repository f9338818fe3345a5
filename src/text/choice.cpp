/*
 * Draws a list of texts or a yes/no question and handles messages until an answer is picked or the
 * wait is left. SelectWait hands its arguments to a SelectRun, whose Begin lays out the items and
 * whose Pass then repeats, either in the text window or, with menuMode set, centred on the screen.
 * The keyboard does not change the lit item itself: it moves the pointer, and the mouse-move
 * message lights what lies under it. ConfirmYesNo runs a loop of its own on the same principle.
 */
#include "text/choice.h"

#include <algorithm>
#include <climits>

#include "core/engine.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/screen_effects.h"
#include "graphics/sprites.h"
#include "input/input.h"
#include "platform/display.h"
#include "sound/sound.h"
#include "text/lookback.h"
#include "text/system_menu.h"
#include "text/text.h"
#include "text/text_item.h"
#include "text/text_window.h"
#include "text/wait_input.h"

namespace velm {

SelectSoundsT SelectSounds;
MenuSoundsT MenuSounds;
CselTableT CselTable;

namespace {

using namespace platform;
using namespace wait_input;

// Positions are computed in 64 bits; this brings them back into range for drawing without
// wrapping.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// So that the item under the pointer lights up at once.
void PostPointerPosition() {
  int32_t x = 0, y = 0;
  if (!modeTorvel && GetCursorClientPos(MainWindow(), x, y)) PostMessage(MainWindow(), WM_MOUSEMOVE, 0, MakeLParam(x, y));
}

// One wait from start to result. menuMode is read once, in the constructor, so the layout cannot
// change midway even if a nested call alters the mode. The texts are held by reference and must
// outlive the run.
class SelectRun {
 public:
  SelectRun(const std::vector<std::string>& texts, int32_t column, int32_t line)
      : texts_(texts), count_(int32_t(std::min<size_t>(texts.size(), INT32_MAX))), column_(column), line_(line),
        menu_(menuMode != 0) {}

  int32_t Run() {
    if (!menu_ && count_ > kMaxChoiceItems) TooManyChoices();
    Begin();
    for (;;) {
      // Checked before every pass, so a reset confirmed during the previous one ends the wait with
      // 0.
      if (menuResetRequested) return 0;
      if (int32_t result; Pass(result)) return result;
    }
  }

 private:
  const SelectColorsT Colours() const {
    return menu_ ? SelectColorsT{MenuSelectColors.on, MenuSelectColors.off} : SelectColors;
  }
  int32_t CharAdvance() const { return menu_ ? MenuWindowSettings.charAdvance : TextWindowSettings.charAdvance; }
  int32_t LineAdvance() const { return menu_ ? MenuWindowSettings.lineAdvance : TextWindowSettings.lineAdvance; }

  // ---- the start ------------------------------------------------------------------
  void Begin() {
    PlayIfSet(menu_ ? MenuSounds.entry : SelectSounds.entry);
    rgosubActive = 0;
    lit_ = -1;
    skipMode = 0;
    if (menu_) {
      ShadeScreenForMenu();
    } else {
      const int32_t shown = textWindowShown;
      textWindowDrawn = 1;
      ComposeRect(nullptr);
      if (shown) RunEffect(1, 0, std::string(), nullptr);
      else RunEffect(WindowEffect.type, WindowEffect.time, WindowEffect.mask, nullptr);
    }
    // Lengths are in bytes, and a two-byte character takes one full advance, so half the list's
    // width is advance * bytes / 4. With a screen width of 800, an advance of 24 and a longest
    // text of 10 bytes, the list spans 400 - 60 to 400 + 60.
    size_t maxLen = 0;
    for (const std::string& t : texts_) maxLen = std::max(maxLen, t.size());
    const int64_t w = ScreenSize.width, h = ScreenSize.height;
    menuLeft_ = w / 2 - int64_t(CharAdvance()) * int64_t(maxLen) / 4;
    menuRight_ = w / 2 + int64_t(CharAdvance()) * int64_t(maxLen) / 4;
    menuMiddle_ = h / 2;
    // One entry more than there are items: the last holds the line after the final item, so
    // HoverIndex can take entry i + 1 as the bottom of item i.
    startLine_.assign(size_t(count_) + 1, 0);
    int32_t line = line_;
    for (int32_t i = 0; i < count_; ++i) {
      if (menu_) {
        Draw(i, Colours().off);
        continue;
      }
      startLine_[size_t(i)] = line;
      int32_t x = column_;
      maxCols_ = std::max(maxCols_, DrawTextItem(texts_[size_t(i)].c_str(), ItemPlace::Column, x, line, Colours().off));
    }
    startLine_[size_t(count_)] = line;
    // Input from before the items appeared must not pick one of them.
    DropClicksAndChars();
    ClickFlags = ClickFlagsT{};
    PostPointerPosition();
  }

  // The integer half of the count puts item count / 2 at the middle. Five items with a middle of
  // 300 and an advance of 30 start at 240, 270, 300, 330 and 360.
  int64_t MenuTop(int32_t i) const { return menuMiddle_ - (int64_t(count_) / 2 - i) * LineAdvance(); }

  void Draw(int32_t i, int32_t colour) {
    // Lets callers pass lit_ while it is -1, when there is nothing to redraw.
    if (i < 0 || i >= count_) return;
    if (menu_) {
      int32_t x = Clamp32(menuLeft_), y = Clamp32(MenuTop(i));
      DrawTextItem(texts_[size_t(i)].c_str(), ItemPlace::Absolute, x, y, colour);
      return;
    }
    int32_t x = column_, y = startLine_[size_t(i)];
    DrawTextItem(texts_[size_t(i)].c_str(), ItemPlace::Column, x, y, colour);
  }

  // ---- one pass -------------------------------------------------------------------
  bool Pass(int32_t& result) {
    if (DoEventsIdle()) {
      if (Handled(result)) return true;
    }
    if (!menu_) AnimateSprites();
    return false;
  }

  bool Handled(int32_t& result) {
    // Only warps the pointer; lit_ changes in Relight once a mouse-move message is seen.
    MoveByKeyboard();
    if (LastMessage() == int32_t(WM_MOUSEMOVE)) Relight(HoverIndex());
    if (ClickFlags.left) {
      // Cleared even when no item is lit, so a click beside the list is used up and cannot select
      // an item reached later.
      ClickFlags.left = 0;
      if (lit_ >= 0) {
        PlayIfSet(menu_ ? MenuSounds.click : SelectSounds.click);
        Draw(lit_, Colours().off);
        result = lit_;
        return true;
      }
    }
    // For a wheel message inputX is tested for its sign, not used as a position; a positive value
    // opens the lookback view.
    if (!menu_ && LastMessage() == int32_t(WM_MOUSEWHEEL) && enginePtr->inputX > 0) {
      waitGlyphKind = 2;
      LookbackView();
    }
    if (ClickFlags.right || Held(VK_ESCAPE)) {
      // Waits for the key's release, or the same press would also cancel whatever menu opens next.
      WaitForEscapeUp();
      ClickFlags.right = 0;
      Draw(lit_, Colours().off);
      if (menu_) {
        PlayIfSet(MenuSounds.cancel);
        result = -1;
        return true;
      }
      waitGlyphKind = 2;
      SystemCall(-1);
      // The system menu may have moved control elsewhere, which ends the choice with -1. Otherwise
      // the wait goes on.
      if (rgosubActive || resetPending || gameLoaded) {
        result = -1;
        return true;
      }
    }
    return false;
  }

  void MoveByKeyboard() {
    int32_t target = 0;
    if (!KeyboardStep(lit_, count_, nextMoveTime_, target)) return;
    if (menu_) {
      WarpPointer(menuLeft_, MenuTop(target));
      return;
    }
    const TextWindowSettingsT& s = TextWindowSettings;
    // The extra 1 is needed because HoverIndex excludes the left edge in the text window. With s.x
    // 100, column 2 and an advance of 24 the edge is 148, and the pointer goes to 149. The menu
    // layout includes its left edge and needs no such step.
    WarpPointer(int64_t(s.x) + int64_t(column_) * s.charAdvance + 1,
                int64_t(startLine_[size_t(target)]) * s.lineAdvance + s.y);
  }

  // The last item that holds the pointer; -1 for none.
  int32_t HoverIndex() const {
    const int64_t mx = enginePtr->inputX, my = enginePtr->inputY;
    int32_t found = -1;
    for (int32_t i = 0; i < count_; ++i) {
      if (menu_) {
        const int64_t top = MenuTop(i);
        if (menuLeft_ <= mx && mx < menuRight_ && top <= my && my < top + LineAdvance()) found = i;
        continue;
      }
      const TextWindowSettingsT& s = TextWindowSettings;
      const int64_t left = s.x + int64_t(column_) * s.charAdvance;
      // maxCols_ is the widest item's extent, so short items react over the same width as long
      // ones.
      const int64_t right = s.x + (int64_t(column_) + maxCols_) * s.charAdvance;
      const int64_t top = int64_t(startLine_[size_t(i)]) * s.lineAdvance + s.y;
      const int64_t bottom = int64_t(startLine_[size_t(i) + 1]) * s.lineAdvance + s.y;
      if (left < mx && mx <= right && top <= my && my < bottom) found = i;
    }
    return found;
  }

  void Relight(int32_t h) {
    // Leaving the list puts out the lit item without a sound, and a later click then selects
    // nothing.
    if (h < 0) {
      Draw(lit_, Colours().off);
      lit_ = -1;
      return;
    }
    // Moving within the lit item must not replay the sound or redraw.
    if (h == lit_) return;
    PlayIfSet(menu_ ? MenuSounds.mouseover : SelectSounds.mouseover);
    Draw(lit_, Colours().off);
    Draw(h, Colours().on);
    lit_ = h;
  }

  const std::vector<std::string>& texts_;
  const int32_t count_;
  const int32_t column_, line_;
  const bool menu_;
  int64_t menuLeft_ = 0, menuRight_ = 0, menuMiddle_ = 0;
  std::vector<int32_t> startLine_;
  int32_t maxCols_ = 0;
  int32_t lit_ = -1;
  uint32_t nextMoveTime_ = 0;
};

// The two answers of ConfirmYesNo: x of "はい　" and of "いいえ".
struct Answers {
  // The index is also the value ConfirmYesNo returns, so "yes" has the higher index although it
  // stands on the left.
  int64_t x[2];  // [0] no, [1] yes
  int64_t y;
};

void DrawAnswer(const Answers& a, int32_t answer, int32_t colour) {
  static const char* const kText[2] = {SJ("いいえ"), SJ("はい　")};
  if (answer < 0 || answer > 1) return;
  int32_t x = Clamp32(a.x[answer]), y = Clamp32(a.y);
  DrawTextItem(kText[answer], ItemPlace::Absolute, x, y, colour);
}

}  // namespace

void PlayIfSet(const std::string& sound) {
  if (!sound.empty()) PlaySystemWave(sound);
}

int32_t TextColorRgb() { return (TextColor.red & 0xFF) << 16 | (TextColor.green & 0xFF) << 8 | (TextColor.blue & 0xFF); }

void TooManyChoices() {
  ScriptError(SJ("エラー"), SJ("選択肢が多すぎます。一度に表示できる選択肢は46個までです。"));
}

int32_t SelectWait(const std::vector<std::string>& texts, int32_t column, int32_t line) {
  return SelectRun(texts, column, line).Run();
}

int32_t ConfirmYesNo(const std::string& question) {
  const MenuWindowSettingsT& m = MenuWindowSettings;
  skipMode = 0;
  textWindowDrawn = 1;
  textWindowShown = 1;
  const int64_t w = ScreenSize.width, h = ScreenSize.height;
  {
    // Centred by byte length as in the lists, but never left of 1: 20 bytes at an advance of 24 on
    // a width of 800 start at 400 - 120 = 280.
    int32_t x = Clamp32(std::max<int64_t>(1, w / 2 - int64_t(question.size()) * m.charAdvance / 4));
    int32_t y = Clamp32(h / 2 - m.lineAdvance);
    DrawTextItem(question.c_str(), ItemPlace::Absolute, x, y, TextColorRgb());
  }
  PlayIfSet(MenuSounds.entry);
  // With a width of 800 and an advance of 24, "no" starts at 448 and "yes" at 304. The hover test
  // below gives each three advances, here 72 pixels.
  const Answers a{{w / 2 + 2 * int64_t(m.charAdvance), w / 2 - 4 * int64_t(m.charAdvance)},
                  h / 2 + int64_t(m.lineAdvance)};
  DrawAnswer(a, 1, MenuSelectColors.off);
  DrawAnswer(a, 0, MenuSelectColors.off);
  int32_t lit = -1;
  uint32_t nextMoveTime = 0;
  for (;;) {
    // A reset gives the same -1 as a cancel, unlike SelectWait, which returns 0.
    if (menuResetRequested) return -1;
    if (!DoEventsIdle()) continue;
    const bool back = Held(VK_LEFT) || Held(VK_UP);
    const bool forward = !back && (Held(VK_RIGHT) || Held(VK_DOWN));
    const uint32_t now = TimeGetTime();
    // The signed difference still orders the two times when the tick counter wraps between them.
    if ((back || forward) && int32_t(now - nextMoveTime) >= 0) {
      nextMoveTime = now + kKeyRepeatMs;
      int32_t target = back ? lit - 1 : lit + 1;
      // With two answers either direction switches to the other one. From lit -1, back gives -2
      // and so "yes", while forward gives 0, "no".
      if (back && target < 0) target = 1;
      if (forward && target > 1) target = 0;
      WarpPointer(a.x[target], a.y);
    }
    const int32_t message = LastMessage();
    if (message == int32_t(WM_MOUSEMOVE)) {
      const int64_t mx = enginePtr->inputX, my = enginePtr->inputY;
      int32_t under = -1;
      for (int32_t k = 0; k < 2; ++k) {
        if (a.x[k] <= mx && mx < a.x[k] + 3 * int64_t(m.charAdvance) && a.y <= my && my < a.y + m.lineAdvance) {
          under = k;
        }
      }
      if (under >= 0 && under != lit) {
        PlayIfSet(MenuSounds.mouseover);
        DrawAnswer(a, lit, MenuSelectColors.off);
        DrawAnswer(a, under, MenuSelectColors.on);
        lit = under;
      } else if (under < 0 && lit >= 0) {
        DrawAnswer(a, lit, MenuSelectColors.off);
        lit = -1;
      }
    }
    // For WM_CHAR, inputX holds the character rather than a position.
    const bool enter = message == int32_t(WM_CHAR) && enginePtr->inputX == '\r';
    // Without a lit answer a click or Enter does nothing and the question stays.
    if ((message == int32_t(WM_LBUTTONUP) || enter) && lit >= 0) {
      ClickFlags.left = 0;
      PlayIfSet(lit == 1 ? MenuSounds.yes : MenuSounds.no);
      DrawAnswer(a, lit, MenuSelectColors.off);
      return lit;
    }
    if (message == int32_t(WM_RBUTTONUP) || Held(VK_ESCAPE)) {
      WaitForEscapeUp();
      ClickFlags.right = 0;
      PlayIfSet(MenuSounds.cancel);
      return -1;
    }
  }
}

void ChoiceRunDefaults() {
  SelectSounds = SelectSoundsT{};
  // The assignment below empties the whole struct, so the two names that outlast a run are copied
  // out first and put back.
  const std::string yes = MenuSounds.yes, no = MenuSounds.no;
  MenuSounds = MenuSoundsT{};
  MenuSounds.yes = yes;
  MenuSounds.no = no;
}

}  // namespace velm
