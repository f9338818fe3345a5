// The background and the three standing images, and the define-block
// settings that govern them: where the images stand, their order and depth,
// the background's area, the default transparency and quiet loading.
#include <algorithm>
#include <cstdio>
#include <string>

#include "commands/families.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "graphics/surface.h"
#include "text/text_window.h"

namespace velm {
namespace {

// Names of the background and of the slots hold at most 255 bytes.
constexpr size_t kNameLimit = 255;
// `humanorder` keeps at most 11 letters.
constexpr size_t kOrderLimit = 11;

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The letter at the cursor, lower-cased, and the cursor behind it. The end
// of the line is no letter and stays where it is, so a missing letter is
// reported on the command's own line.
char ReadSlotLetter() {
  SkipBlanks();
  const unsigned char c = ScriptByte(scriptCursor);
  if (c == '\n' || c == '\0') return '\0';
  ++scriptCursor;
  return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// l, c, r to the slot index; -1 for any other letter.
int SlotOf(char letter) {
  switch (letter) {
    case 'l': return 0;
    case 'c': return 1;
    case 'r': return 2;
    default: return -1;
  }
}

// The slot's rectangle at its current place and image size, one pixel
// wider and taller, as a sprite's.
void DirtySlotRect(int i) {
  const Surface& s = StandingImages.surface[i];
  const int64_t x = StandingImages.x[i], y = StandingImages.y[i];
  AddDirtyRect(Clamp32(x), Clamp32(y), Clamp32(x + s.SurfaceCellWidth() + 1), Clamp32(y + s.dib.height + 1));
}

void RemoveSlot(int i) {
  DirtySlotRect(i);
  StandingImages.surface[i].FreeSurfaceDC();
  StandingImages.name[i].clear();
}

// `ld`, `cl` and `tal` leave the window up after `erasetextwindow 2`.
void HideTextWindowForSlots() {
  if (eraseTextWindow2 != 1) HideTextWindow();
}

// An image that is not screen-sized is centred on black in WorkSurface and
// the background becomes screen-sized; a failed quiet load ends black.
void CentreBackgroundImage() {
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  const int32_t cw = BackgroundSurface.SurfaceCellWidth(), ch = BackgroundSurface.dib.height;
  if (cw == W && ch == H) return;
  WorkSurface.FillSurfaceRect(0, 0, W, H, 0);
  WorkSurface.BltIntoSurface(W / 2 - cw / 2, H / 2 - ch / 2, cw, ch, BackgroundSurface, 0, 0);
  BackgroundSurface.CreateSurface(W, H, 24);
  BackgroundSurface.BltIntoSurface(0, 0, W, H, WorkSurface, 0, 0);
}

// ---- main script ---------------------------------------------------------------

void Bg() {
  HideTextWindow();
  SkipBlanks();
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  bool image = ScriptByte(scriptCursor) == '"';
  if (!image) {
    // The colour forms fill the `bgalia` area's size; composition places it.
    if (BackgroundArea.x != -1) {
      BackgroundSurface.CreateSurface(BackgroundArea.width, BackgroundArea.height, 24);
    } else {
      BackgroundSurface.CreateSurface(W, H, 24);
    }
    if (ScriptByte(scriptCursor) == '#') {
      const char* b = scriptBuffer.c_str() + scriptCursor;
      const uint32_t colour = ParseColor(b + 1);
      backgroundName.assign(b, 7);
      scriptCursor += 7;
      BackgroundSurface.FillSurfaceRect(0, 0, W, H, RgbToGdi(colour));
    } else {
      const int32_t start = scriptCursor;
      std::string word;
      ReadToken(word);
      if (word == "black" || word == "white") {
        backgroundName = word;
        BackgroundSurface.FillSurfaceRect(0, 0, W, H, word == "black" ? 0x000000 : 0xFFFFFF);
      } else {
        scriptCursor = start;
        image = true;
      }
    }
  }
  if (image) {
    ReadStringExpr(backgroundName);
    TruncateSjis(backgroundName, kNameLimit);
    LoadImageToSurface(BackgroundSurface, backgroundName);
    BackgroundSurface.transMode = 3;
    CentreBackgroundImage();
  }
  for (int i = 0; i < kStandingImageCount; ++i) {
    StandingImages.name[i].clear();
    StandingImages.surface[i].FreeSurfaceDC();
  }
  ExpectComma();
  AddDirtyRect(0, 0, W, H);
  ReadAndRunEffect();
}

void Ld() {
  HideTextWindowForSlots();
  const int i = SlotOf(ReadSlotLetter());
  if (i >= 0) {
    DirtySlotRect(i);
    ExpectComma();
    std::string& name = StandingImages.name[i];
    ReadStringExpr(name);
    TruncateSjis(name, kNameLimit);
    Surface& s = StandingImages.surface[i];
    LoadImageToSurface(s, name);
    StandingImages.x[i] = Clamp32(int64_t(StandingImages.centreX[i]) - s.SurfaceCellWidth() / 2);
    StandingImages.y[i] = Clamp32(int64_t(StandingImages.baseline) - s.dib.height);
    DirtySlotRect(i);
  }
  ExpectComma();
  ReadAndRunEffect();
}

void Cl() {
  HideTextWindowForSlots();
  const char letter = ReadSlotLetter();
  if (letter == 'a') {
    for (int i = 0; i < kStandingImageCount; ++i) RemoveSlot(i);
  } else if (const int i = SlotOf(letter); i >= 0) {
    RemoveSlot(i);
  }
  ExpectComma();
  ReadAndRunEffect();
}

void Tal() {
  HideTextWindowForSlots();
  const int i = SlotOf(ReadSlotLetter());
  if (i >= 0) {
    ExpectComma();
    StandingImages.surface[i].alpha = std::clamp(EvalIntExpr(), 0, 255);
    DirtySlotRect(i);
  }
  ExpectComma();
  ReadAndRunEffect();
}

void HumanOrder() {
  std::string& order = StandingImages.order;
  ReadStringExpr(order);
  TruncateSjis(order, kOrderLimit);
  ExpectComma();
  AddDirtyRect(0, 0, ScreenSize.width, ScreenSize.height);
  ReadAndRunEffect();
}

// ---- define block --------------------------------------------------------------

void NoLoadError() { ignoreLoadErrors = 1; }

void NotEraseMan() { keepStandingImages = 1; }

void BgAlia() {
  BackgroundAreaT a;
  a.x = EvalIntExpr();
  ExpectComma();
  a.y = EvalIntExpr();
  ExpectComma();
  a.width = EvalIntExpr();
  ExpectComma();
  a.height = EvalIntExpr();
  BackgroundArea = a;
}

// Any other word is no `transmode` at all: the executor finds no other
// command of that name and reports the word as unknown.
void TransMode() {
  std::string word;
  ReadToken(word);
  if (word == "leftup") {
    defaultTransMode = 0;
  } else if (word == "copy") {
    defaultTransMode = 3;
  } else if (word == "alpha") {
    defaultTransMode = 1;
  } else {
    std::snprintf(messageBuffer, kMessageBufferSize, SJ("不正な命令\"%s\"です。"), "transmode");
    ScriptError(SJ("構文エラー"), messageBuffer);
  }
}

void HumanZ() {
  const int32_t n = EvalIntExpr();
  if (n < 0 || n > 999) ScriptError(SJ("エラー"), SJ("humanz指定が範囲外です。"));
  standingImageDepth = n;
}

void HumanPos() {
  int32_t centre[kStandingImageCount];
  centre[0] = EvalIntExpr();
  ExpectComma();
  centre[1] = EvalIntExpr();
  ExpectComma();
  centre[2] = EvalIntExpr();
  std::copy(std::begin(centre), std::end(centre), StandingImages.centreX);
}

constexpr CommandDef kCommands[] = {
    {"noloaderror", CommandGroup::D, NoLoadError},
    {"noteraseman", CommandGroup::D, NotEraseMan},
    {"bgalia", CommandGroup::D, BgAlia},
    {"transmode", CommandGroup::D, TransMode},
    {"humanz", CommandGroup::D, HumanZ},
    {"humanpos", CommandGroup::D, HumanPos},
    {"bg", CommandGroup::R, Bg},
    {"ld", CommandGroup::R, Ld},
    {"cl", CommandGroup::R, Cl},
    {"tal", CommandGroup::R, Tal},
    {"humanorder", CommandGroup::R, HumanOrder},
};

}  // namespace

extern const CommandFamily kBackgroundCommands{"background", kCommands};

}  // namespace velm
