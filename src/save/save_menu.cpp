/*
 * Shows the save or load menu over the game window, waits until a slot is picked or the menu is
 * left, and builds the full-width Shift-JIS text of its lines. SaveLoadMenu makes one MenuRun per
 * showing: Begin lays out and draws, then Handled runs after each event until it gives a result.
 * Mouse and keyboard share one path, since a key step only moves the pointer and the mouse move
 * that follows changes the lit line. Indexes are 0-based here, while the files are numbered from
 * 1.
 */
#include "save/save_menu.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "core/engine.h"
#include "core/run_loop.h"
#include "core/sjis_text.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "core/main_window.h"
#include "input/input.h"
#include "platform/files.h"
#include "save/persist.h"
#include "save/save.h"
#include "text/choice.h"
#include "text/system_menu.h"
#include "text/text_item.h"
#include "text/text_window.h"
#include "text/wait_input.h"

namespace velm {
namespace {

using namespace platform;
using namespace wait_input;

constexpr char kFullWidthSpace[] = "\x81\x40";

// Positions are computed in 64 bits, as long names times large advances could overflow 32, and are
// saturated only when handed to the drawing.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Never below 1, which Begin relies on when it measures lines_[0].
int32_t SlotCount() { return std::clamp(saveSlotCount, 1, kMaxSaveSlots); }

struct SlotLine {
  std::string text;
  bool hasFile = false;
};

// name_ is the caller's string and is written only when a slot is chosen. count_ is fixed at
// construction, so lines_ and the bounds checks agree for the whole run.
class MenuRun {
 public:
  MenuRun(bool isSave, std::string& name) : isSave_(isSave), name_(name), count_(SlotCount()) {}

  int32_t Run() {
    Begin();
    for (;;) {
      if (!DoEventsIdle()) continue;
      if (menuResetRequested) return -1;
      if (int32_t result; Handled(result)) return result;
    }
  }

 private:
  MenuWindowSettingsT& M() { return MenuWindowSettings; }

  void Begin() {
    // Only outside menu mode does the text window's area have to be brought up first.
    if (!menuMode) {
      ComposeRect(nullptr);
      const TextWindowSettingsT& s = TextWindowSettings;
      const DirtyRectT rect{s.windowLeft, s.windowTop, s.windowRight + 2, s.windowBottom + 2};
      RunEffect(1, 0, std::string(), &rect);
      textWindowDrawn = 1;
      textWindowShown = 1;
    }
    const int64_t w = ScreenSize.width, h = ScreenSize.height;
    const std::string& title = isSave_ ? SaveMenuNames.saveTitle : SaveMenuNames.loadTitle;
    // size() counts bytes and a full-width character has two, so bytes * advance / 4 is half the
    // width. A title of 8 bytes at advance 26 is 104 wide; in a 640 window it starts at 320 - 52 =
    // 268.
    int32_t tx = Clamp32(std::max<int64_t>(1, w / 2 - int64_t(title.size()) * M().charAdvance / 4));
    int32_t ty = Clamp32(std::max<int64_t>(1, h / 2 - (int64_t(count_) / 2 + 1) * M().lineAdvance));
    // Relight divides by the advance, so zero must not get through. The raised value stays in the
    // shared settings.
    if (M().lineAdvance < 1) M().lineAdvance = 1;
    PlayIfSet(MenuSounds.entry);
    DrawTextItem(title.c_str(), ItemPlace::Absolute, tx, ty, TextColorRgb());

    lines_.resize(size_t(count_));
    // File presence and time are taken once here; a file that changes while the menu is up does
    // not change its line.
    for (int32_t i = 0; i < count_; ++i) {
      std::tm t{};
      lines_[size_t(i)].hasFile = SaveSlotTime(i + 1, t);
      lines_[size_t(i)].text = SlotLineText(i, lines_[size_t(i)].hasFile ? &t : nullptr);
    }
    // The first line's length serves for every line: one-digit numbers are padded and the dashes
    // are as long as a date.
    const int64_t half = int64_t(lines_[0].text.size()) * M().charAdvance / 4;
    x0_ = std::max<int64_t>(1, w / 2 - half);
    x1_ = w / 2 + half;
    // With 9 slots, advance 30 and height 480 the lines start at 240 - 3 * 30 = 150, and the title
    // stands at 240 - 5 * 30 = 90.
    y0_ = std::max<int64_t>(1, h / 2 - (int64_t(count_) / 2 - 1) * M().lineAdvance);
    for (int32_t i = 0; i < count_; ++i) DrawNormal(i);
    // Input from before the menu was drawn must not pick or cancel anything in it.
    DropClicksAndChars();
    ClickFlags = ClickFlagsT{};
  }

  int64_t LineTop(int32_t i) const { return y0_ + int64_t(i) * MenuWindowSettings.lineAdvance; }

  void Draw(int32_t i, int32_t colour) {
    if (i < 0 || i >= count_) return;
    int32_t x = Clamp32(x0_), y = Clamp32(LineTop(i));
    DrawTextItem(lines_[size_t(i)].text.c_str(), ItemPlace::Absolute, x, y, colour);
  }
  // Index -1 (no line lit) draws nothing, so callers pass s_ unchecked.
  void DrawNormal(int32_t i) {
    if (i < 0 || i >= count_) return;
    Draw(i, lines_[size_t(i)].hasFile ? MenuSelectColors.off : MenuSelectColors.noFile);
  }

  // Sets `result` only when it returns true: a slot index, or -1 for cancel.
  bool Handled(int32_t& result) {
    MoveByKeyboard();
    const int32_t message = LastMessage();
    if (message == int32_t(WM_MOUSEMOVE)) Relight();
    const bool enter = message == int32_t(WM_CHAR) && enginePtr->inputX == '\r';
    if (message == int32_t(WM_LBUTTONUP) || enter) {
      ClickFlags.left = 0;
      if (s_ >= 0) {
        // Saving accepts an empty slot; loading one sounds the warning and the menu goes on.
        if (isSave_ || lines_[size_t(s_)].hasFile) {
          PlayIfSet(MenuSounds.click);
          DrawNormal(s_);
          name_ = SlotShortName(s_);
          result = s_;
          return true;
        }
        PlayIfSet(MenuSounds.warning);
      }
    }
    if (message == int32_t(WM_RBUTTONUP) || Held(VK_ESCAPE)) {
      // Waits for the key's release, so that one press of Escape does not also act on what follows
      // the menu.
      WaitForEscapeUp();
      ClickFlags.right = 0;
      if (!MenuSounds.cancel.empty()) {
        DrawNormal(s_);
        PlayIfSet(MenuSounds.cancel);
      }
      result = -1;
      return true;
    }
    return false;
  }

  void MoveByKeyboard() {
    int32_t target = 0;
    if (!KeyboardStep(s_, count_, nextMoveTime_, target)) return;
    // The warp's mouse-move lights the line.
    WarpPointer(x0_, LineTop(target));
  }

  void Relight() {
    const int64_t mx = enginePtr->inputX, my = enginePtr->inputY;
    int32_t under = -1;
    // The test against y0_ must precede the division, which truncates towards zero: one pixel
    // above the first line would give -1 / 30 = 0 and light it. With y0_ 150 and advance 30, y 215
    // gives 65 / 30 = 2, the third line.
    if (x0_ <= mx && mx <= x1_ && my >= y0_) {
      const int64_t i = (my - y0_) / MenuWindowSettings.lineAdvance;
      if (i < count_) under = int32_t(i);
    }
    if (under < 0) {
      if (s_ >= 0) DrawNormal(s_);
      s_ = -1;
      return;
    }
    // Moves within the lit line neither redraw it nor repeat the sound.
    if (under == s_) return;
    PlayIfSet(MenuSounds.mouseover);
    DrawNormal(s_);
    Draw(under, MenuSelectColors.on);
    s_ = under;
  }

  const bool isSave_;
  std::string& name_;
  const int32_t count_;
  std::vector<SlotLine> lines_;
  int64_t x0_ = 0, x1_ = 0, y0_ = 0;
  int32_t s_ = -1;
  uint32_t nextMoveTime_ = 0;
};

// ASCII digits and spaces full-width. No trail byte of a two-byte
// character is a digit or a space, so bytes are read one by one.
std::string FullWidthDigits(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= '0' && c <= '9') {
      // '7' becomes 0x82 0x56, as 0x4F + 7 = 0x56.
      out += '\x82';
      out += char(0x4F + (c - '0'));
    } else if (c == ' ') {
      out += kFullWidthSpace;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

bool SaveSlotTime(int32_t slot, std::tm& out) {
  int64_t seconds = 0;
  if (!platform::FileModifiedTime(SaveFileName(slot, "dat"), seconds)) return false;
  const std::time_t t = std::time_t(seconds);
  return localtime_r(&t, &out) != nullptr;
}

std::string FullWidthNumber(int32_t n) { return FullWidthDigits(std::to_string(n)); }

std::string SlotDateText(const std::tm& t) {
  char buffer[64];
  // tm_mon counts from 0. The padded fields keep the text at 12 characters, 24 bytes once widened,
  // whatever the date.
  std::snprintf(buffer, sizeof buffer, SJ("%2d月%2d日%2d時%02d分"), t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return FullWidthDigits(buffer);
}

std::string SlotShortName(int32_t index) {
  std::string name = SaveMenuNames.slotName;
  // One-digit numbers line up with two-digit ones.
  if (SlotCount() > 9 && index < 9) name += kFullWidthSpace;
  name += FullWidthNumber(index + 1);
  return name;
}

std::string SlotLineText(int32_t index, const std::tm* time) {
  std::string line = SlotShortName(index);
  line += kFullWidthSpace;
  line += time ? SlotDateText(*time) : std::string(SJ("－－－－－－－－－－－－"));
  return line;
}

int32_t SaveLoadMenu(bool isSave, std::string& name) { return MenuRun(isSave, name).Run(); }

}  // namespace velm
