// Transitions declared and run, the screen shaken and flushed out, the
// screen filters, bar gauges and number displays, three define-block mode
// flags, and the drawing commands that paint straight into BackBuffer (what
// the window shows) without composition, with `draw` to show the result.
#include <algorithm>
#include <string>

#include "commands/executor.h"
#include "commands/families.h"
#include "core/debug_window.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/bars.h"
#include "graphics/blit.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/image_load.h"
#include "graphics/rotate.h"
#include "graphics/screen_effects.h"
#include "graphics/sprites.h"
#include "graphics/surface.h"
#include "input/input.h"
#include "platform/platform.h"
#include "text/text_window.h"

namespace velm {
namespace {

// Mask images of effects and of the window effect keep at most 255 bytes.
constexpr size_t kMaskLimit = 255;
constexpr int32_t kFirstDeclarableEffect = 2;
// A type that needs no time and no mask: the commands that declare a transition stop reading after
// it.
constexpr int32_t kInstant = 1;
constexpr char kBgCopyName[] = "*bgcpy";

// Every argument but the first is read this way. Arguments must be read in script order, so keep
// each call in its own declaration or statement; the order in which C++ evaluates the arguments of
// one call is not fixed.
int32_t NextInt() {
  ExpectComma();
  return EvalIntExpr();
}

// Types 15 and 18 are wipes through a mask image.
bool TakesMask(int32_t type) { return type == 15 || type == 18; }

void ReadMask(std::string& mask) {
  ReadStringExpr(mask);
  TruncateSjis(mask, kMaskLimit);
}

// "#rrggbb" at the cursor as 0xRRGGBB; the cursor goes behind it.
int32_t ReadHashColour() {
  const int32_t colour = int32_t(ParseColor(scriptBuffer.c_str() + scriptCursor + 1));
  // The `#` and its six digits.
  scriptCursor += 7;
  return colour;
}

void MarkWholeScreen() { AddDirtyRect(0, 0, ScreenSize.width, ScreenSize.height); }

// A rectangle of a script's numbers, which may lie anywhere.
void MarkRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  // Edges are added in 64 bits and clamped only here: a left of 2000000000 with the same width
  // gives a right edge of 2147483647 and not a negative one.
  auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  AddDirtyRect(c(left), c(top), c(right), c(bottom));
}

bool CheckTableNumber(int32_t n, int32_t count, const char* what) {
  if (n >= 0 && n < count) return true;
  // A number outside the table does not stop the script. It is noted when the debug window is
  // open, and the caller then does nothing.
  if (DebugWindowOpen()) {
    const std::string line =
        std::string(what) + ": number " + std::to_string(n) + " is outside 0.." + std::to_string(count - 1);
    DebugLogWrite(line.c_str());
  }
  return false;
}

// The edges are the last pixels inside, 799 and 599 on a screen of 800 by 600, while the dirty
// rectangles above are given the full width and height.
ClipRect ScreenClip() { return ClipRect{0, 0, ScreenSize.width - 1, ScreenSize.height - 1}; }

// ---- transitions --------------------------------------------------------------

void Effect() {
  const int32_t n = EvalIntExpr();
  if (n < kFirstDeclarableEffect || n >= kEffectCount) {
    ScriptError(SJ("パラメータエラー"), SJ("effect命令の第一パラメータは2～255です。"));
  }
  // The entry is written while the arguments are read. What a type does not use is not cleared:
  // after type 1 the time and mask of an earlier declaration are still there.
  EffectEntry& e = EffectTable.entries[size_t(n)];
  e.type = NextInt();
  if (e.type == kInstant) return;
  e.time = NextInt();
  if (TakesMask(e.type)) {
    ExpectComma();
    ReadMask(e.maskImage);
  }
}

void EffectBlank() { effectPause = EvalIntExpr(); }

void EffectCut() { effectCut = 1; }

void SetEffectSpeed() { effectSpeed = EvalIntExpr(); }

void GetEffectSpeed() {
  const int32_t variable = ReadVariableTarget('%', "構文エラー", "geteffectspeedの第一引数は数字変数です。");
  WriteNumVariable(variable, effectSpeed);
  ClampVariables();
}

// A transition type, not an effect number.
void WindowEffectCommand() {
  WindowEffect.type = EvalIntExpr();
  // As with `effect`, the time and mask from before stay in place when the type does not need
  // them.
  if (WindowEffect.type == kInstant) return;
  WindowEffect.time = NextInt();
  if (TakesMask(WindowEffect.type)) {
    ExpectComma();
    ReadMask(WindowEffect.mask);
  }
}

void Print() { ReadAndRunEffect(); }

void Repaint() {
  // Composition has to come first; the instant effect then shows its result.
  ComposeRect(nullptr);
  RunEffect(kInstant, 0, std::string(), nullptr);
}

// ---- shakes and filters -----------------------------------------------------------

void QuakeCommand() {
  // Read into a local first, so that the amplitude is taken from the script before the second
  // number. The two commands below do the same.
  const int32_t amplitude = EvalIntExpr();
  Quake(amplitude, NextInt());
}

void QuakeXCommand() {
  const int32_t n = EvalIntExpr();
  QuakeX(n, NextInt());
}

void QuakeYCommand() {
  const int32_t n = EvalIntExpr();
  QuakeY(n, NextInt());
}

void FlushOut() { FlushOutEffect(EvalIntExpr()); }

[[noreturn]] void MonocroSyntaxError() {
  ScriptError(SJ("構文エラー"),
              SJ("monocro命令の次は#rrggbbで色指定、もしくは、offでモノクロ指定を解除、です。"));
}

void Monocro() {
  // The first byte decides: a letter o leads to the word `off`, a `#` to a colour, and everything
  // else is the syntax error.
  const unsigned char c = ScriptByte(scriptCursor);
  if (c == 'o' || c == 'O') {
    std::string word;
    ReadToken(word);
    if (word != "off") MonocroSyntaxError();
    // Only the switch is cleared; the three colour parts keep their values.
    ScreenFilter.monocro = 0;
  } else {
    if (c != '#') MonocroSyntaxError();
    const int32_t colour = ReadHashColour();
    // The colour has red in its high byte, so #ff8040 gives 255, 128 and 64.
    ScreenFilter.monocroRed = (colour >> 16) & 0xFF;
    ScreenFilter.monocroGreen = (colour >> 8) & 0xFF;
    ScreenFilter.monocroBlue = colour & 0xFF;
    ScreenFilter.monocro = 1;
  }
  // The filter changes the whole picture, so all of it is marked for repainting, for `off` too.
  AddDirtyRect(0, 0, ScreenSize.width, ScreenSize.height);
}

void Nega() {
  ScreenFilter.nega = EvalIntExpr();
  MarkWholeScreen();
}

// ---- drawing into BackBuffer ------------------------------------------------------

// What the window shows, read back from its own picture.
void OfsCpy() {
  // Without an engine or a window there is no picture to read, and BackBuffer stays as it is.
  if (!enginePtr || !enginePtr->window) return;
  ReadPictureIntoBackBuffer(platform::GetWindowPicture(enginePtr->window));
}

void DrawClear() { BackBuffer.FillSurfaceRect(0, 0, ScreenSize.width, ScreenSize.height, 0); }

void DrawFill() {
  // Only the low eight bits count: 256 becomes 0 and -1 becomes 255.
  const uint32_t r = uint32_t(EvalIntExpr()) & 0xFF;
  const uint32_t g = uint32_t(NextInt()) & 0xFF;
  const uint32_t b = uint32_t(NextInt()) & 0xFF;
  // The fill colour has red in its low byte, the reverse of ReadHashColour: 255, 128, 0 becomes
  // 0x0080FF.
  BackBuffer.FillSurfaceRect(0, 0, ScreenSize.width, ScreenSize.height, b << 16 | g << 8 | r);
}

void DrawBg() { BackBuffer.BltIntoSurface(0, 0, ScreenSize.width, ScreenSize.height, BackgroundSurface, 0, 0); }

void DrawBg2() {
  const int32_t cx = EvalIntExpr(), cy = NextInt(), scaleX = NextInt(), scaleY = NextInt(), angle = NextInt();
  Surface& s = BackgroundSurface;
  // The blit takes these settings from the surface, so they are written to the background itself
  // and remain after the command.
  s.transMode = 3;
  s.cellCount = 1;
  s.cell = 0;
  s.alpha = 255;
  BlitSpriteRotZoom(s, BackBuffer, cx, cy, scaleX, scaleY, angle, 0);
}

// The screen becomes the background, so that a save writes it as an image.
void BgCopy() {
  // Replaces BackBuffer with the window's picture first, so anything drawn there and not yet shown
  // is lost and does not reach the background.
  OfsCpy();
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  // The surface is made anew only when its size or depth does not match; otherwise its memory is
  // used again.
  if (BackgroundSurface.dib.width != W || BackgroundSurface.dib.height != H ||
      BackgroundSurface.dib.BitCount() != 24) {
    BackgroundSurface.CreateSurface(W, H, 24);
  }
  BackgroundSurface.BltIntoSurface(0, 0, W, H, BackBuffer, 0, 0);
  // The picture no longer comes from the file that was loaded, so the surface's name is emptied
  // and backgroundName gets the marker.
  BackgroundSurface.name.clear();
  backgroundName = kBgCopyName;
}

// The sprite's cell as the drawing commands set it: clamped, and kept.
void SetDrawnCell(Surface& s, int32_t cell) { s.cell = std::clamp(cell, 0, std::max(s.cellCount - 1, 0)); }

void DrawSp() {
  // All arguments are read before the sprite number is checked, so a wrong number still leaves the
  // cursor behind the statement.
  const int32_t n = EvalIntExpr(), cell = NextInt(), alpha = NextInt(), x = NextInt(), y = NextInt();
  if (!CheckSpriteNumber(n, "drawsp")) return;
  Surface& s = SpriteTable.surface[n];
  SetDrawnCell(s, cell);
  // This alpha stays with the sprite, as the cell does; `drawsp2` and `drawsp3` put the former
  // alpha back.
  s.alpha = std::clamp(alpha, 0, 255);
  const ClipRect clip = ScreenClip();
  BlitSprite(s, BackBuffer, &clip, x, y);
}

// `drawsp2` and `drawsp3`: the alpha is this drawing's only.
template <typename Draw>
void DrawSpriteWithAlpha(const char* word, int32_t n, int32_t cell, int32_t alpha, Draw draw) {
  if (!CheckSpriteNumber(n, word)) return;
  Surface& s = SpriteTable.surface[n];
  SetDrawnCell(s, cell);
  // The blits read the alpha from the surface, so it is swapped for the length of `draw` and then
  // restored. The cell set above is not restored.
  const int32_t kept = s.alpha;
  s.alpha = std::clamp(alpha, 0, 255);
  draw(s);
  s.alpha = kept;
}

void DrawSp2() {
  const int32_t n = EvalIntExpr(), cell = NextInt(), alpha = NextInt(), cx = NextInt(), cy = NextInt();
  const int32_t scaleX = NextInt(), scaleY = NextInt(), angle = NextInt();
  DrawSpriteWithAlpha("drawsp2", n, cell, alpha,
                      [&](Surface& s) { BlitSpriteRotZoom(s, BackBuffer, cx, cy, scaleX, scaleY, angle, 0); });
}

void DrawSp3() {
  const int32_t n = EvalIntExpr(), cell = NextInt(), alpha = NextInt(), cx = NextInt(), cy = NextInt();
  const int32_t m11 = NextInt(), m12 = NextInt(), m21 = NextInt(), m22 = NextInt();
  DrawSpriteWithAlpha("drawsp3", n, cell, alpha,
                      [&](Surface& s) { BlitSpriteAffine(s, BackBuffer, cx, cy, m11, m12, m21, m22); });
}

void DrawText() { ComposeTextWindow(); }

void Draw() {
  if (!enginePtr || !enginePtr->window) return;
  platform::InvalidateRect(enginePtr->window, nullptr, false);
  // Paints now; after InvalidateRect alone the window would wait for its next paint message.
  platform::UpdateWindow(enginePtr->window);
}

// A part of the button image stretched onto the window's picture with a
// plain copy; the back buffer stays, so the next repaint takes it away.
// Only what lies inside both the picture and the image is copied.
void StretchButtonImage(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                        int32_t sh) {
  if (!enginePtr || !enginePtr->window) return;
  const Dib& src = ButtonSurface.dib;
  if (!ButtonSurface.HasImage() || src.width <= 0 || src.height <= 0) return;
  // Sizes of zero or less draw nothing, which also keeps the divisions below from dividing by
  // zero.
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  platform::WindowPicture& p = platform::GetWindowPicture(enginePtr->window);
  // The rows below are addressed by the picture's width and height, so a pixel buffer smaller than
  // they say is left alone.
  if (p.pixels.size() < size_t(std::max(p.width, 0)) * size_t(std::max(p.height, 0))) return;
  // Only the loop's range is clipped. The source position is still counted from the unclipped dy
  // and dx, so a part hanging over the edge is cut off and not squeezed.
  const int64_t y0 = std::max<int64_t>(dy, 0), y1 = std::min<int64_t>(int64_t(dy) + dh, p.height);
  const int64_t x0 = std::max<int64_t>(dx, 0), x1 = std::min<int64_t>(int64_t(dx) + dw, p.width);
  for (int64_t y = y0; y < y1; ++y) {
    // The nearest source row, without smoothing: with dy -10, dh 100 and sh 50, window row 0 takes
    // row sy + 5. The 64-bit y keeps the product from overflowing.
    const int64_t row = sy + (y - dy) * sh / dh;
    if (row < 0 || row >= src.height) continue;
    uint32_t* out = p.pixels.data() + size_t(y) * size_t(p.width);
    for (int64_t x = x0; x < x1; ++x) {
      const int64_t column = sx + (x - dx) * sw / dw;
      if (column < 0 || column >= src.width) continue;
      uint8_t bgr[3];
      DibPixelBgr(src, int32_t(column), int32_t(row), bgr);
      // DibPixelBgr gives blue first; the window's picture wants red in the high byte.
      out[x] = uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
    }
  }
  platform::PresentWindow(enginePtr->window);
}

void Blt() {
  const int32_t dx = EvalIntExpr(), dy = NextInt(), dw = NextInt(), dh = NextInt(), sx = NextInt(), sy = NextInt();
  // Without a source size the part has the size of its target, so it is copied unscaled.
  int32_t sw = dw, sh = dh;
  if (OptionalComma()) {
    sw = EvalIntExpr();
    sh = NextInt();
  }
  StretchButtonImage(dx, dy, dw, dh, sx, sy, sw, sh);
}

// ---- bars and number displays ----------------------------------------------------

void BarCommand() {
  const int32_t n = EvalIntExpr();
  Bar bar;
  bar.value = NextInt();
  bar.x = NextInt();
  bar.y = NextInt();
  bar.width = NextInt();
  bar.height = NextInt();
  bar.max = NextInt();
  ExpectComma();
  bar.colour = ReadHashColour();
  // Checked after the last argument, so that a wrong number still leaves the cursor behind the
  // statement.
  if (!CheckTableNumber(n, kBarCount, "bar")) return;
  const Bar& old = BarTable[size_t(n)];
  // `old` refers to the entry that the next line overwrites, so its area must be marked first, or
  // the former bar would stay on the screen. An x of kBarOff means that the entry holds no bar.
  if (old.x != kBarOff) MarkRect(old.x, old.y, int64_t(old.x) + old.width, int64_t(old.y) + old.height);
  BarTable[size_t(n)] = bar;
  MarkRect(bar.x, bar.y, int64_t(bar.x) + bar.width, int64_t(bar.y) + bar.height);
}

void BarClear() { ClearBars(); }

void PrNum() {
  const int32_t n = EvalIntExpr();
  NumberDisplay d;
  d.value = NextInt();
  d.x = NextInt();
  d.y = NextInt();
  d.width = NextInt();
  d.height = NextInt();
  ExpectComma();
  d.colour = ReadHashColour();
  if (!CheckTableNumber(n, kNumberDisplayCount, "prnum")) return;
  const NumberDisplay& old = NumberDisplayTable[size_t(n)];
  // A display covers three times its width: at x 100 with a width of 16 the marked area ends at
  // 148. As with the bars, the old area is marked before the entry is replaced.
  if (old.x != kBarOff) MarkRect(old.x, old.y, int64_t(old.x) + 3 * int64_t(old.width), int64_t(old.y) + old.height);
  NumberDisplayTable[size_t(n)] = d;
  MarkRect(d.x, d.y, int64_t(d.x) + 3 * int64_t(d.width), int64_t(d.y) + d.height);
}

void PrNumClear() { ClearNumberDisplays(); }

// ---- define-block flags ------------------------------------------------------------

void JpegMode() { jpegRetry = 1; }
// Like `jpegmode`, these commands take no argument and only switch their flag on; no command in
// this table switches it off.
void ModeTorvel() { modeTorvel = 1; }
void ModeQuil() { modeQuil = 1; }

// Some words are second names for one handler: `bgcopy` and `bgcpy`, `ofscopy` and `ofscpy`,
// `flushout` and `yugami`. A change to such a handler changes both words.
constexpr CommandDef kCommands[] = {
    {"geteffectspeed", CommandGroup::A, GetEffectSpeed},
    {"seteffectspeed", CommandGroup::A, SetEffectSpeed},
    {"windoweffect", CommandGroup::A, WindowEffectCommand},
    {"effect", CommandGroup::D, Effect},
    {"effectblank", CommandGroup::D, EffectBlank},
    {"effectcut", CommandGroup::D, EffectCut},
    {"jpegmode", CommandGroup::D, JpegMode},
    {"mode_quil", CommandGroup::D, ModeQuil},
    {"mode_torvel", CommandGroup::D, ModeTorvel},
    {"bar", CommandGroup::R, BarCommand},
    {"barclear", CommandGroup::R, BarClear},
    {"bgcopy", CommandGroup::R, BgCopy},
    {"bgcpy", CommandGroup::R, BgCopy},
    {"blt", CommandGroup::R, Blt},
    {"draw", CommandGroup::R, Draw},
    {"drawbg", CommandGroup::R, DrawBg},
    {"drawbg2", CommandGroup::R, DrawBg2},
    {"drawclear", CommandGroup::R, DrawClear},
    {"drawfill", CommandGroup::R, DrawFill},
    {"drawsp", CommandGroup::R, DrawSp},
    {"drawsp2", CommandGroup::R, DrawSp2},
    {"drawsp3", CommandGroup::R, DrawSp3},
    {"drawtext", CommandGroup::R, DrawText},
    {"flushout", CommandGroup::R, FlushOut},
    {"yugami", CommandGroup::R, FlushOut},
    {"monocro", CommandGroup::R, Monocro},
    {"nega", CommandGroup::R, Nega},
    {"ofscopy", CommandGroup::R, OfsCpy},
    {"ofscpy", CommandGroup::R, OfsCpy},
    {"print", CommandGroup::R, Print},
    {"prnum", CommandGroup::R, PrNum},
    {"prnumclear", CommandGroup::R, PrNumClear},
    {"quake", CommandGroup::R, QuakeCommand},
    {"quakex", CommandGroup::R, QuakeXCommand},
    {"quakey", CommandGroup::R, QuakeYCommand},
    {"repaint", CommandGroup::R, Repaint},
};

}  // namespace

// `extern` gives the constant external linkage; the table and handlers it leads to stay private to
// this file.
extern const CommandFamily kDrawingCommands{"drawing", kCommands};

}  // namespace velm
