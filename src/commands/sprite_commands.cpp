// The sprites and the extended (rotated and scaled) sprites: images and
// texts loaded into them, moved, shown, hidden and cleared, their cells and
// the wait for an animation's end, and their state read back. Commands only
// change the records and widen the pending rectangle; the screen is composed
// by the next command with an effect or by an animation step.
#include "commands/sprite_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/executor.h"
#include "commands/families.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/debug_window.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/compose.h"
#include "graphics/image_load.h"
#include "graphics/sprite_string.h"
#include "graphics/sprites.h"
#include "graphics/surface.h"
#include "platform/platform.h"
#include "text/glyph.h"
#include "text/string_sprite.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm {

SpriteFontSettingsT SpriteFontSettings;

void SpriteFontRunDefaults() { SpriteFontSettings.width = -1; }

namespace {

// `csp -1` and `csp2 -1` clear every sprite and put them out of sight here.
constexpr int32_t kAllSprites = -1;
constexpr int32_t kClearedPosition = -1000;
// The interval of an image that stands still.
constexpr int32_t kStillInterval = 16777215;
// While `spwait` shows the end cell of a looping animation, the animation
// waits this long, which is longer than the wait itself.
constexpr int32_t kHeldInterval = 99999;
constexpr int32_t kWhite = 0xFFFFFF;
// The name of every string sprite; the save data writes it as empty.
constexpr char kStringSpriteName[] = "bklg";

// Positions and scales keep 32-bit arithmetic: they wrap, never trap.
int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// An opacity as the renderers read it: -1 none, else 0..255.
int32_t ClampOpacity(int32_t alpha) { return std::clamp(alpha, -1, 255); }

// The argument behind a comma.
int32_t NextInt() {
  ExpectComma();
  return EvalIntExpr();
}

[[noreturn]] void UndefinedSpriteError(const char* utf8Format, int32_t n) {
  std::snprintf(messageBuffer, kMessageBufferSize, SJ(utf8Format), int(n));
  ScriptError(SJ("エラー"), messageBuffer);
}

void MarkWholeScreen() { AddDirtyRect(0, 0, ScreenSize.width, ScreenSize.height); }

// A layer placeholder may paint anywhere.
void MarkSprite(int32_t n) {
  const std::string& name = SpriteTable.name[n];
  if (!name.empty() && name[0] == '*') {
    MarkWholeScreen();
  } else {
    DirtySpriteRect(n);
  }
}

void MarkIfShown(int32_t n) {
  if (!SpriteTable.name[n].empty() && SpriteTable.visible[n]) MarkSprite(n);
}

void MarkExtIfShown(int32_t n) {
  const ExtSprite& e = ExtSpriteTable[n];
  if (!e.name.empty() && e.visible) DirtySprite2Rect(n);
}

// ---- loading images ------------------------------------------------------------

// `lsp` and `lsph`. A layer placeholder ("*n") takes no position.
void LoadSprite(const char* word, int32_t visible) {
  const int32_t n = EvalIntExpr();
  ExpectComma();
  std::string name;
  ReadStringExpr(name);
  const bool placeholder = !name.empty() && name[0] == '*';
  int32_t x = 0, y = 0;
  if (!placeholder) {
    x = NextInt();
    y = NextInt();
  }
  const bool withAlpha = OptionalComma();
  const int32_t alpha = withAlpha ? EvalIntExpr() : 0;
  if (!CheckSpriteNumber(n, word)) return;

  HideTextWindow();
  MarkIfShown(n);
  if (!placeholder) {
    SpriteTable.x[n] = x;
    SpriteTable.y[n] = y;
  }
  TruncateSjis(name, kSpriteNameLimit);
  SpriteTable.name[n] = name;
  Surface& surface = SpriteTable.surface[n];
  LoadImageToSurface(surface, name);
  SpriteTable.visible[n] = visible;
  if (withAlpha) surface.alpha = ClampOpacity(alpha);
  if (visible) MarkSprite(n);
}

void Lsp() { LoadSprite("lsp", 1); }
void Lsph() { LoadSprite("lsph", 0); }

// `lsp2` and its three forms. Centre, scales and angle are kept as written.
void LoadExtSprite(const char* word, int32_t visible, int32_t additive) {
  const int32_t n = EvalIntExpr();
  ExpectComma();
  std::string name;
  ReadStringExpr(name);
  const int32_t cx = NextInt(), cy = NextInt(), sx = NextInt(), sy = NextInt(), angle = NextInt();
  const bool withAlpha = OptionalComma();
  const int32_t alpha = withAlpha ? EvalIntExpr() : 0;
  if (!CheckExtSpriteNumber(n, word)) return;

  HideTextWindow();
  ExtSprite& e = ExtSpriteTable[n];
  e.additive = additive;
  MarkExtIfShown(n);
  e.centerX = cx;
  e.centerY = cy;
  e.scaleX = sx;
  e.scaleY = sy;
  e.angle = angle;
  TruncateSjis(name, kSpriteNameLimit);
  e.name = name;
  LoadImageToSurface(e.surface, name);
  e.surface.alpha = 255;
  e.visible = visible;
  if (withAlpha) e.surface.alpha = ClampOpacity(alpha);
  if (visible) DirtySprite2Rect(n);
}

void Lsp2() { LoadExtSprite("lsp2", 1, 0); }
void Lsph2() { LoadExtSprite("lsph2", 0, 0); }
void Lsp2Add() { LoadExtSprite("lsp2add", 1, 1); }
void Lsph2Add() { LoadExtSprite("lsph2add", 0, 1); }

// ---- string sprites ------------------------------------------------------------

// The trailing colours: every comma gives one more cell, in the `#rrggbb`
// behind it (white without one). No comma: one white cell. Colours past
// the last cell are read and dropped, and the trace says so.
std::vector<int32_t> ReadColourList(const char* word) {
  std::vector<int32_t> colours;
  int32_t dropped = 0;
  SkipBlanks();
  while (ScriptByte(scriptCursor) == ',') {
    ExpectComma();
    int32_t colour = kWhite;
    if (ScriptByte(scriptCursor) == '#') {
      colour = int32_t(ParseColor(scriptBuffer.c_str() + scriptCursor + 1));
      scriptCursor += 7;
    }
    if (colours.size() < kMaxStringSpriteColours) {
      colours.push_back(colour);
    } else {
      ++dropped;
    }
    SkipBlanks();
  }
  if (dropped > 0 && DebugWindowOpen()) {
    const std::string line = std::string(word) + ": a string sprite holds at most " +
                             std::to_string(kMaxStringSpriteColours) + " colours; " + std::to_string(dropped) +
                             " more were dropped";
    DebugLogWrite(line.c_str());
  }
  if (colours.empty()) colours.push_back(kWhite);
  return colours;
}

// The size of one cell: the text window's page with room for the shadow
// and a pixel of margin on each side. In 64 bits: the metrics are the
// script's.
void StringSpriteCellSize(int64_t& w, int64_t& h) {
  const TextWindowSettingsT& t = TextWindowSettings;
  w = int64_t(t.charsPerLine) * t.charAdvance;
  if (t.fontWidth > t.charAdvance) w += int64_t(t.fontWidth) - t.charAdvance;
  h = int64_t(t.lines) * t.lineAdvance;
  if (t.fontHeight > t.lineAdvance) h += int64_t(t.fontHeight) - t.lineAdvance;
  if (t.shadow) {
    if (ShadowOffset.set) {
      w += std::abs(int64_t(ShadowOffset.x));
      h += std::abs(int64_t(ShadowOffset.y));
    } else {
      w += 1;
    }
  }
  w += 2;
  h += 2;
}

// The sprite's surface as a string sprite of the text window's current
// settings: one cell per colour, mask beside image, standing still. A size
// that no bitmap can have leaves the cells without an image.
void MakeStringSprite(Surface& surface, const std::string& text, const std::vector<int32_t>& colours) {
  int64_t w = 0, h = 0;
  StringSpriteCellSize(w, h);
  const int64_t count = int64_t(colours.size());
  surface.FreeSurfaceDC();
  surface.cellIntervals.clear();
  if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX && 2 * w * count <= INT32_MAX) {
    surface.CreateSurface(int32_t(2 * w * count), int32_t(h), 24);
  }
  surface.transMode = 1;
  surface.cellCount = int32_t(count);
  surface.cell = 0;
  surface.cellInterval = kStillInterval;
  surface.loopMode = 3;
  surface.alpha = 255;
  surface.lastFrameTime = platform::TimeGetTime();
  if (surface.HasImage()) DrawStringSpriteCells(surface, text, colours, int32_t(w), int32_t(h));
}

// `logsp` renders with the text window as it is; `logsp2` with its own
// glyph size and pitch; `strsp` also with its own page, weight, shadow and
// the sprite font's face.
enum class StringMetrics { Window, Glyphs, Page };

struct StringSpriteArgs {
  int32_t columns = 0, lines = 0;
  int32_t fw = 0, fh = 0, px = 0, py = 0;
  int32_t bold = 0, shadow = 0;
};

void ApplyStringMetrics(StringMetrics kind, const StringSpriteArgs& a) {
  if (kind == StringMetrics::Window) return;
  TextWindowSettingsT& t = TextWindowSettings;
  if (kind == StringMetrics::Page) {
    t.charsPerLine = a.columns;
    t.lines = a.lines;
  }
  t.fontWidth = a.fw;
  t.fontHeight = a.fh;
  t.charAdvance = Wrap32(int64_t(a.fw) + a.px);
  t.lineAdvance = Wrap32(int64_t(a.fh) + a.py);
  if (kind == StringMetrics::Page) {
    t.bold = a.bold;
    t.shadow = a.shadow;
    if (SpriteFontSettings.width != -1) textFontFace = SpriteFontSettings.face;
  }
}

void StringSprite(const char* word, StringMetrics kind, int32_t visible) {
  const int32_t n = EvalIntExpr();
  ExpectComma();
  std::string text;
  ReadStringExpr(text);
  const int32_t x = NextInt(), y = NextInt();
  StringSpriteArgs a;
  if (kind == StringMetrics::Page) {
    a.columns = NextInt();
    a.lines = NextInt();
  }
  if (kind != StringMetrics::Window) {
    a.fw = NextInt();
    a.fh = NextInt();
    a.px = NextInt();
    a.py = NextInt();
  }
  if (kind == StringMetrics::Page) {
    a.bold = NextInt();
    a.shadow = NextInt();
  }
  const std::vector<int32_t> colours = ReadColourList(word);
  if (!CheckSpriteNumber(n, word)) return;

  HideTextWindow();
  MarkIfShown(n);
  SpriteTable.x[n] = x;
  SpriteTable.y[n] = y;
  SpriteTable.name[n] = kStringSpriteName;
  const TextWindowSettingsT savedSettings = TextWindowSettings;
  const std::string savedFace = textFontFace;
  ApplyStringMetrics(kind, a);
  MakeStringSprite(SpriteTable.surface[n], text, colours);
  TextWindowSettings = savedSettings;
  textFontFace = savedFace;
  SpriteTable.visible[n] = visible;
  if (visible) MarkSprite(n);
}

void StrSp() { StringSprite("strsp", StringMetrics::Page, 1); }
void StrSph() { StringSprite("strsph", StringMetrics::Page, 0); }
void LogSp() { StringSprite("logsp", StringMetrics::Window, 1); }
void LogSph() { StringSprite("logsph", StringMetrics::Window, 0); }
void LogSp2() { StringSprite("logsp2", StringMetrics::Glyphs, 1); }
void LogSph2() { StringSprite("logsph2", StringMetrics::Glyphs, 0); }

// A word must be `clear`; any other argument is the face, followed by the
// metrics or taking them from the text window.
void SpFont() {
  SpriteFontSettingsT& f = SpriteFontSettings;
  SkipBlanks();
  if (ScriptByte(scriptCursor) == 'c') {
    std::string word;
    ReadToken(word);
    if (word != "clear") ScriptError(SJ("エラー"), SJ("spfontの引数は、文字列もしくはclearです。"));
    f.width = -1;
    return;
  }
  ReadStringExpr(f.face);
  TruncateSjis(f.face, kSpriteNameLimit);
  if (!OptionalComma()) {
    const TextWindowSettingsT& t = TextWindowSettings;
    f.width = t.fontWidth;
    f.height = t.fontHeight;
    f.charAdvance = t.charAdvance;
    f.lineAdvance = t.lineAdvance;
    f.bold = t.bold;
    f.shadow = t.shadow;
    return;
  }
  const int32_t fw = EvalIntExpr(), fh = NextInt(), px = NextInt(), py = NextInt();
  f.width = fw;
  f.height = fh;
  f.charAdvance = Wrap32(int64_t(fw) + px);
  f.lineAdvance = Wrap32(int64_t(fh) + py);
  f.bold = NextInt();
  f.shadow = NextInt();
}

// ---- clearing, showing, hiding ---------------------------------------------------

void ClearSprite(int32_t n) {
  if (SpriteTable.visible[n]) MarkSprite(n);
  SpriteTable.name[n].clear();
  SpriteTable.surface[n].FreeSurfaceDC();
}

// `visible` survives: the next load decides it again.
void Csp() {
  const int32_t n = EvalIntExpr();
  if (n != kAllSprites && !CheckSpriteNumber(n, "csp")) return;
  HideTextWindow();
  if (n != kAllSprites) {
    if (!SpriteTable.name[n].empty()) ClearSprite(n);
    return;
  }
  for (int32_t i = 0; i < kSpriteCount; ++i) {
    if (SpriteTable.name[i].empty()) continue;
    ClearSprite(i);
    SpriteTable.x[i] = SpriteTable.y[i] = kClearedPosition;
  }
}

void ClearExtSprite(int32_t n) {
  ExtSprite& e = ExtSpriteTable[n];
  if (e.visible) DirtySprite2Rect(n);
  e.name.clear();
  e.surface.FreeSurfaceDC();
}

void Csp2() {
  const int32_t n = EvalIntExpr();
  if (n != kAllSprites && !CheckExtSpriteNumber(n, "csp2")) return;
  HideTextWindow();
  if (n != kAllSprites) {
    if (!ExtSpriteTable[n].name.empty()) ClearExtSprite(n);
    return;
  }
  for (int32_t i = 0; i < kExtSpriteCount; ++i) {
    if (ExtSpriteTable[i].name.empty()) continue;
    ClearExtSprite(i);
    ExtSpriteTable[i].centerX = ExtSpriteTable[i].centerY = kClearedPosition;
  }
}

// Any non-zero value shows the sprite and is kept as given (`getspmode`
// reads it back).
void Vsp() {
  const int32_t n = EvalIntExpr();
  const int32_t v = NextInt();
  if (!CheckSpriteNumber(n, "vsp")) return;
  HideTextWindow();
  if (SpriteTable.name[n].empty() || SpriteTable.visible[n] == v) return;
  SpriteTable.visible[n] = v;
  MarkSprite(n);
}

void Vsp2() {
  const int32_t n = EvalIntExpr();
  const int32_t v = NextInt();
  if (!CheckExtSpriteNumber(n, "vsp2")) return;
  HideTextWindow();
  ExtSprite& e = ExtSpriteTable[n];
  if (e.name.empty() || e.visible == v) return;
  e.visible = v;
  DirtySprite2Rect(n);
}

void SpHide() {
  const int32_t low = EvalIntExpr();
  const int32_t high = NextInt();
  SpriteHideRange = SpriteHideRangeT{low, high};
  MarkWholeScreen();
}

void SpResume() {
  SpriteHideRange = SpriteHideRangeT{};
  MarkWholeScreen();
}

void AllSpHide() {
  spritesHidden = 1;
  MarkWholeScreen();
}
void AllSpResume() {
  spritesHidden = 0;
  MarkWholeScreen();
}
void AllSp2Hide() {
  extSpritesHidden = 1;
  MarkWholeScreen();
}
void AllSp2Resume() {
  extSpritesHidden = 0;
  MarkWholeScreen();
}

// ---- moving ----------------------------------------------------------------------

// An opacity changed by an offset or set: "none" counts as opaque first.
void ChangeOpacity(Surface& surface, bool relative) {
  if (!OptionalComma()) return;
  const int64_t value = EvalIntExpr();
  const int64_t from = surface.alpha == -1 ? 255 : surface.alpha;
  surface.alpha = int32_t(std::clamp<int64_t>(relative ? from + value : value, 0, 255));
}

// Numbers outside the table name no defined sprite either.
void MoveSprite(bool relative) {
  HideTextWindow();
  const int32_t n = EvalIntExpr();
  if (!CheckSpriteNumber(n, relative ? "msp" : "amsp") || SpriteTable.name[n].empty()) {
    UndefinedSpriteError("定義されていないスプライト%dを使おうとしました。", n);
  }
  const int32_t a = NextInt(), b = NextInt();
  const bool shown = SpriteTable.visible[n] != 0;
  if (shown) MarkSprite(n);
  SpriteTable.x[n] = relative ? Wrap32(int64_t(SpriteTable.x[n]) + a) : a;
  SpriteTable.y[n] = relative ? Wrap32(int64_t(SpriteTable.y[n]) + b) : b;
  if (shown) MarkSprite(n);
  ChangeOpacity(SpriteTable.surface[n], relative);
}

void Msp() { MoveSprite(true); }
void Amsp() { MoveSprite(false); }

// Any angle, also beyond one turn, to 0..359.
int32_t NormalisedAngle(int64_t angle) {
  const int64_t a = angle % 360;
  return int32_t(a < 0 ? a + 360 : a);
}

void MoveExtSprite(bool relative) {
  HideTextWindow();
  const int32_t n = EvalIntExpr();
  if (!CheckExtSpriteNumber(n, relative ? "msp2" : "amsp2") || ExtSpriteTable[n].name.empty()) {
    UndefinedSpriteError("定義されていないスプライト２%dを使おうとしました。", n);
  }
  const int32_t cx = NextInt(), cy = NextInt(), sx = NextInt(), sy = NextInt(), angle = NextInt();
  ExtSprite& e = ExtSpriteTable[n];
  const bool shown = e.visible != 0;
  if (shown) DirtySprite2Rect(n);
  if (relative) {
    e.centerX = Wrap32(int64_t(e.centerX) + cx);
    e.centerY = Wrap32(int64_t(e.centerY) + cy);
    e.scaleX = Wrap32(int64_t(e.scaleX) + sx);
    e.scaleY = Wrap32(int64_t(e.scaleY) + sy);
    e.angle = NormalisedAngle(int64_t(e.angle) + angle);
  } else {
    e.centerX = cx;
    e.centerY = cy;
    e.scaleX = sx;
    e.scaleY = sy;
    e.angle = NormalisedAngle(angle);
  }
  if (shown) DirtySprite2Rect(n);
  ChangeOpacity(e.surface, relative);
}

void Msp2() { MoveExtSprite(true); }
void Amsp2() { MoveExtSprite(false); }

// ---- cells and animation ---------------------------------------------------------

// The cell stays one of the image's.
void Cell() {
  const int32_t n = EvalIntExpr();
  const int32_t c = NextInt();
  if (!CheckSpriteNumber(n, "cell")) return;
  Surface& s = SpriteTable.surface[n];
  s.cell = std::clamp(c, 0, std::max(s.cellCount - 1, 0));
  s.lastFrameTime = platform::TimeGetTime();
  if (SpriteTable.visible[n]) MarkSprite(n);
}

// Whether the animation of sprite n can ever reach the cell `spwait`
// waits for: animation passes over hidden and cleared sprites, single
// cells, still images and loop modes without an end.
bool AnimationCanEnd(int32_t n) {
  const std::string& name = SpriteTable.name[n];
  if (name.empty() || name[0] == '*' || !SpriteTable.visible[n]) return false;
  const Surface& s = SpriteTable.surface[n];
  const bool still = s.cellInterval == kStillInterval || (s.cellInterval == -1 && s.cellIntervals.empty());
  if (s.cellCount <= 1 || still) return false;
  return s.loopMode == 0 || s.loopMode == 1 || s.loopMode == 2;
}

// The program closing, a reset asked for from the menu or a game loaded
// ends the wait early.
bool SpWaitStep() {
  WaitMs(1, 0);
  return !quitting && !menuResetRequested && !resetPending && !gameLoaded;
}

bool WaitWhileCellIs(int32_t n, int32_t cell) {
  while (SpriteTable.surface[n].cell == cell) {
    if (!SpWaitStep() || !AnimationCanEnd(n)) return false;
  }
  return true;
}

bool WaitUntilCellIs(int32_t n, int32_t cell) {
  while (SpriteTable.surface[n].cell != cell) {
    if (!SpWaitStep() || !AnimationCanEnd(n)) return false;
  }
  return true;
}

void WaitForMs(int64_t ms) {
  const uint32_t start = platform::TimeGetTime();
  while (int64_t(platform::TimeGetTime() - start) < ms) {
    if (!SpWaitStep()) return;
  }
}

// How long the current cell is shown; with one interval per cell, its own.
int64_t CellShowTime(const Surface& s) {
  if (s.cellInterval != -1) return s.cellInterval;
  if (s.cell >= 0 && size_t(s.cell) < s.cellIntervals.size()) return s.cellIntervals[size_t(s.cell)];
  return 0;
}

void RunSpriteWait(int32_t n) {
  Surface& s = SpriteTable.surface[n];
  // Loop modes 0 and 2 end on a cell they also start on: the animation
  // must have left it first.
  if (s.loopMode != 1 && !WaitWhileCellIs(n, 0)) return;
  const int32_t endCell = s.loopMode == 2 ? 0 : s.cellCount - 1;
  if (!WaitUntilCellIs(n, endCell)) return;
  const int64_t showTime = CellShowTime(s);
  if (s.loopMode == 1) {
    WaitForMs(showTime);
    return;
  }
  // The end cell stays for its time, then the animation goes on at once.
  const int32_t interval = s.cellInterval;
  s.cellInterval = kHeldInterval;
  WaitForMs(showTime);
  s.cellInterval = interval;
  s.lastFrameTime = 0;
}

// A game loaded before the wait is not one that ends it; one loaded during
// it has done its work when the wait returns.
void SpWait() {
  const int32_t n = EvalIntExpr();
  if (!CheckSpriteNumber(n, "spwait") || !AnimationCanEnd(n)) return;
  gameLoaded = 0;
  RunSpriteWait(n);
  gameLoaded = 0;
}

void SpStr() {
  std::string text;
  ReadStringExpr(text);
  RunSpriteString(text);
}

// The surface forgets its name first, so the same image string loads anew.
void SpReload() {
  const int32_t n = EvalIntExpr();
  if (n == -1) {
    const TextWindowSettingsT& t = TextWindowSettings;
    if (t.windowColor != -1 || t.windowImage.empty()) return;
    windowSurface.name.clear();
    LoadImageToSurface(windowSurface, t.windowImage);
    return;
  }
  if (!CheckSpriteNumber(n, "spreload")) return;
  const std::string& name = SpriteTable.name[n];
  Surface& s = SpriteTable.surface[n];
  // A string sprite has no file to load again.
  if (name.empty() || (name == kStringSpriteName && s.name.empty())) return;
  s.name.clear();
  LoadImageToSurface(s, name);
}

// ---- gradation -------------------------------------------------------------------

struct Gradation {
  int32_t from[3];  // r, g, b at the topmost matching row
  int32_t to[3];    // at the bottom-most
  int32_t key[3];
  int32_t mask;
};

uint8_t ToByte(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

bool IsKeyPixel(const uint8_t* p, const Gradation& g) {
  return p[2] == g.key[0] && p[1] == g.key[1] && p[0] == g.key[2];
}

// The key-coloured pixels of the first cell take a vertical gradient from
// their topmost row to their bottom-most. Only a mask image has a mask
// beside the cell: any other image keeps its other cells as they are.
void SpriteGradation(Surface& s, const Gradation& g) {
  Dib& dib = s.dib;
  if (!s.HasImage() || dib.BitCount() != 24) return;
  const int32_t width = s.SurfaceCellWidth();
  int32_t first = -1, last = -1;
  for (int32_t y = 0; y < dib.height; ++y) {
    const uint8_t* row = dib.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      if (!IsKeyPixel(row + 3 * size_t(x), g)) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  }
  if (first < 0) return;
  const int64_t span = int64_t(last) - first;
  const bool maskBeside = s.transMode == 1;
  for (int32_t y = first; y <= last; ++y) {
    const int64_t k = y - first;
    uint8_t rgb[3];
    for (int c = 0; c < 3; ++c) {
      rgb[c] = span == 0 ? ToByte(g.from[c]) : ToByte(((span - k) * g.from[c] + k * g.to[c]) / span);
    }
    uint8_t* row = dib.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = row + 3 * size_t(x);
      if (!IsKeyPixel(p, g)) continue;
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
      if (maskBeside) {
        uint8_t* m = row + 3 * (size_t(x) + size_t(width));
        m[0] = m[1] = m[2] = ToByte(g.mask);
      }
    }
  }
}

// -1 is the text window's image.
void SpRgbGradation() {
  const int32_t n = EvalIntExpr();
  Gradation g;
  for (int32_t& v : g.from) v = NextInt();
  for (int32_t& v : g.to) v = NextInt();
  for (int32_t& v : g.key) v = NextInt();
  g.mask = NextInt();
  if (n == -1) {
    SpriteGradation(windowSurface, g);
    const TextWindowSettingsT& t = TextWindowSettings;
    AddDirtyRect(t.windowLeft, t.windowTop, t.windowRight, t.windowBottom);
    return;
  }
  if (!CheckSpriteNumber(n, "sp_rgb_gradation")) return;
  SpriteGradation(SpriteTable.surface[n], g);
  MarkSprite(n);
}

// ---- reading back ----------------------------------------------------------------

void Store(int32_t variable, int32_t value) {
  WriteNumVariable(variable, value);
  ClampVariables();
}

// A number outside the table reads as 0.
void GetSpMode() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "getspmodeの第一引数は数字変数です。");
  const int32_t n = NextInt();
  Store(v, CheckSpriteNumber(n, "getspmode") ? SpriteTable.visible[n] : 0);
}

void GetSpSize() {
  const int32_t n = EvalIntExpr();
  int32_t width = 0, height = 0, cells = 0;
  if (CheckSpriteNumber(n, "getspsize")) {
    const Surface& s = SpriteTable.surface[n];
    width = s.SurfaceCellWidth();
    height = s.dib.height;
    cells = s.cellCount;
  }
  ExpectComma();
  // The second message's "ニ" is the katakana, as the program has it.
  Store(ReadVariableTarget('%', "構文エラー", "getspsizeの第ニ引数は数字変数です。"), width);
  ExpectComma();
  Store(ReadVariableTarget('%', "構文エラー", "getspsizeの第三引数は数字変数です。"), height);
  if (!OptionalComma()) return;
  Store(ReadVariableTarget('%', "構文エラー", "getspsizeの第四引数は数字変数です。"), cells);
}

constexpr CommandDef kCommands[] = {
    {"getspmode", CommandGroup::A, GetSpMode},
    {"spfont", CommandGroup::A, SpFont},
    {"lsp", CommandGroup::R, Lsp},
    {"lsph", CommandGroup::R, Lsph},
    {"lsp2", CommandGroup::R, Lsp2},
    {"lsph2", CommandGroup::R, Lsph2},
    {"lsp2add", CommandGroup::R, Lsp2Add},
    {"lsph2add", CommandGroup::R, Lsph2Add},
    {"strsp", CommandGroup::R, StrSp},
    {"strsph", CommandGroup::R, StrSph},
    {"logsp", CommandGroup::R, LogSp},
    {"logsph", CommandGroup::R, LogSph},
    {"logsp2", CommandGroup::R, LogSp2},
    {"logsph2", CommandGroup::R, LogSph2},
    {"csp", CommandGroup::R, Csp},
    {"csp2", CommandGroup::R, Csp2},
    {"vsp", CommandGroup::R, Vsp},
    {"vsp2", CommandGroup::R, Vsp2},
    {"sphide", CommandGroup::R, SpHide},
    {"spresume", CommandGroup::R, SpResume},
    {"allsphide", CommandGroup::R, AllSpHide},
    {"allspresume", CommandGroup::R, AllSpResume},
    {"allsp2hide", CommandGroup::R, AllSp2Hide},
    {"allsp2resume", CommandGroup::R, AllSp2Resume},
    {"msp", CommandGroup::R, Msp},
    {"amsp", CommandGroup::R, Amsp},
    {"msp2", CommandGroup::R, Msp2},
    {"amsp2", CommandGroup::R, Amsp2},
    {"cell", CommandGroup::R, Cell},
    {"spwait", CommandGroup::R, SpWait},
    {"spstr", CommandGroup::R, SpStr},
    {"spreload", CommandGroup::R, SpReload},
    {"sp_rgb_gradation", CommandGroup::R, SpRgbGradation},
    {"getspsize", CommandGroup::R, GetSpSize},
};

}  // namespace

extern const CommandFamily kSpriteCommands{"sprite", kCommands};

}  // namespace velm
