/*
 * Holds the state of the text window and draws it in two steps: a background over the scene, then
 * the glyphs from the text layers. The layers are a colour image and a coverage plane of the same
 * size, kept apart from the scene so that text can be laid again over any part that is recomposed.
 * Clearing a page empties the layers and resets the cursor, while hiding the window lowers its
 * flags and recomposes the area without emptying them. MakeTextLayers has to run first, since the
 * layer sizes start at 0 and no coverage can be reached until then.
 */
#include "text/text_window.h"

#include <algorithm>

#include "core/engine.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/alpha.h"
#include "graphics/blit.h"
#include "graphics/effect.h"
#include "graphics/sprites.h"
#include "text/glyph.h"
#include "text/text.h"
#include "text/text_log.h"

namespace velm {

TextWindowSettingsT TextWindowSettings;
Surface windowSurface;
TextCursorT TextCursor;
TextColorT TextColor;
int32_t verticalText = 0;
int32_t verticalTextPending = 0;
int32_t indentCount = 0;
int32_t textMode = 1;
int32_t textWindowShown = 0;
int32_t textWindowDrawn = 0;
int32_t textHidden = 0;
int32_t eraseTextWindow = 1;
int32_t eraseTextWindow2 = 0;
WindowEffectT WindowEffect;
std::string selectedFontFace;
std::string textFontFace;
// "ＭＳ ゴシック" in Shift-JIS; the glyph layer maps it to the IPA Gothic face.
const char kInitialDefaultFontFace[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
std::string defaultFontFace = kInitialDefaultFontFace;
WindowChipsT WindowChips;

void SetWindowChipsVisible(int32_t visible) {
  for (const int32_t n : WindowChips.sprites) {
    if (n >= 0 && n < kSpriteCount) SpriteTable.visible[n] = visible;
  }
}
Surface TextColorLayer;
std::vector<uint8_t> TextCoverage;
int32_t textLayerWidth = 0, textLayerHeight = 0;

namespace {

// An inclusive area cut to the screen and to the target's bitmap; false
// when nothing of it is left.
bool ClampToTarget(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom, const Surface& target) {
  // The bitmap may differ in size from the screen, so the smaller of the two sets the bound. Edges
  // are inclusive: on a 640-pixel screen a right edge of 640 becomes 639.
  const int32_t w = std::min(ScreenSize.width, target.dib.width);
  const int32_t h = std::min(ScreenSize.height, target.dib.height);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, w - 1);
  bottom = std::min(bottom, h - 1);
  return left <= right && top <= bottom;
}

bool Is24Bit(const Surface& s) { return s.HasImage() && s.dib.BitCount() == 24; }

// Darkens the pixel at (x, y) of the target by the coverage, when the target
// has it.
inline void Darken(Dib& dib, int32_t x, int32_t y, uint8_t cov) {
  if (x < 0 || y < 0 || x >= dib.width || y >= dib.height) return;
  // The row is the share of the pixel that stays: coverage 255 takes row 0, coverage 0 takes row
  // 255.
  const auto& keep = AlphaTable[size_t(255 - cov)];
  uint8_t* p = dib.Row(y) + 3 * size_t(x);
  p[0] = keep[p[0]];
  p[1] = keep[p[1]];
  p[2] = keep[p[2]];
}

// The layer colour is added without scaling, so it has to be stored already weighted by its
// coverage. The cap keeps the sum within a byte.
inline void BlendPixel(uint8_t* s, const uint8_t* layer, uint8_t cov) {
  const auto& keep = AlphaTable[size_t(255 - cov)];
  for (int c = 0; c < 3; ++c) s[c] = uint8_t(std::min(255, keep[s[c]] + layer[c]));
}

}  // namespace

// Rows are stored bottom up, as in the bitmap: in a layer 480 high, y 0 is the last row and y 479
// the first. Points outside the layer give null, which callers must check unless they have cut
// their range beforehand.
uint8_t* TextCoverageAt(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= textLayerWidth || y >= textLayerHeight) return nullptr;
  const size_t index = size_t(textLayerHeight - 1 - y) * size_t(textLayerWidth) + size_t(x);
  return index < TextCoverage.size() ? &TextCoverage[index] : nullptr;
}

void MakeTextLayers() {
  TextColorLayer.CreateSurface(ScreenSize.width, ScreenSize.height, 24);
  if (TextColorLayer.HasImage()) {
    // The coverage takes its size from the bitmap really made, so the same coordinates fit both.
    // When none was made, both sizes are 0 and TextCoverageAt returns null for every point.
    textLayerWidth = TextColorLayer.dib.width;
    textLayerHeight = TextColorLayer.dib.height;
  } else {
    textLayerWidth = textLayerHeight = 0;
  }
  TextCoverage.assign(size_t(textLayerWidth) * size_t(textLayerHeight), 0);
}

void ClearTextLayers() {
  if (TextColorLayer.HasImage()) std::fill(TextColorLayer.dib.bits.begin(), TextColorLayer.dib.bits.end(), 0);
  std::fill(TextCoverage.begin(), TextCoverage.end(), 0);
}

namespace {

void NewLine(bool logged) {
  if (logged) AppendLogByte('\n');
  ++TextCursor.line;
  TextCursor.column = 0;
  const int32_t last = verticalText ? TextWindowSettings.charsPerLine : TextWindowSettings.lines;
  if (TextCursor.line >= last) ScriptError(SJ("エラー"), SJ("文字が枠をはみ出してしまいました。"));
}

}  // namespace

void TextNewLine() { NewLine(true); }
void TextNewLineNoLog() { NewLine(false); }

void TextIndent() {
  if (indentCount <= 0) return;
  AppendLogByte('\n');
  TextCursor.column += indentCount;
  // The page keeps 4999 bytes: more spaces than that would only be cut.
  const int32_t spaces = std::min<int32_t>(indentCount, int32_t(TextLogT::kPageLimit / 2) + 1);
  // The cap is 4999 / 2 + 1 = 2500 two-byte spaces, or 5000 bytes, enough to fill even an empty
  // page. The column above still moves by the full indentCount.
  for (int32_t i = 0; i < spaces; ++i) AppendLogText(SJ("　"));
}

void HideTextWindow() {
  if (!textWindowShown || !eraseTextWindow) return;
  // Composition leaves the window out while this is 0, so it must be cleared before ComposeRect.
  textWindowDrawn = 0;
  textWindowShown = 0;
  const TextWindowSettingsT& s = TextWindowSettings;
  // The window's area joins whatever was already marked dirty, so a single effect shows both.
  AddDirtyRect(s.windowLeft, s.windowTop, s.windowRight, s.windowBottom);
  ComposeRect(&DirtyRect);
  RunEffect(WindowEffect.type, WindowEffect.time, WindowEffect.mask, &DirtyRect);
}

// Empties the page on screen only; the backlog page is neither committed nor cleared here, so that
// needs its own call.
void ClearTextPage() {
  TextCursor = TextCursorT{};
  TextButtonTable.count = 0;
  nextTextButton = textButtonStart;
  skipToPageEnd = 0;
  ClearTextLayers();
  textFontFace = selectedFontFace;
  if (textWindowShown) {
    const TextWindowSettingsT& s = TextWindowSettings;
    // The edges come from the script: two pixels beyond them saturate.
    const auto beyond = [](int32_t edge) { return int32_t(std::min<int64_t>(int64_t(edge) + 2, INT32_MAX)); };
    const DirtyRectT area{s.windowLeft, s.windowTop, beyond(s.windowRight), beyond(s.windowBottom)};
    ComposeRect(&area);
    RunEffect(1, 0, std::string(), &area);
    textWindowShown = 1;
    textWindowDrawn = 1;
  }
}

// Also marks the window as shown once part of the area lies on the target, even if the colour then
// changes no pixel.
void DrawWindowBackground(int32_t left, int32_t top, int32_t right, int32_t bottom, Surface& target) {
  if (!Is24Bit(target) || !ClampToTarget(left, top, right, bottom, target)) return;
  textWindowShown = 1;
  const TextWindowSettingsT& s = TextWindowSettings;
  if (s.windowColor == -1) {
    // Only the area: composition redraws nothing else, and an image with
    // transparency drawn again where nothing was redrawn would double.
    const ClipRect clip{left, top, right, bottom};
    BlitSprite(windowSurface, target, &clip, s.windowLeft, s.windowTop);
    return;
  }
  const uint32_t colour = uint32_t(s.windowColor) & 0xFFFFFF;
  // White keeps every channel as it is, so the loop can be skipped.
  if (colour == 0xFFFFFF) return;
  const auto& tr = AlphaTable[(colour >> 16) & 0xFF];
  const auto& tg = AlphaTable[(colour >> 8) & 0xFF];
  const auto& tb = AlphaTable[colour & 0xFF];
  for (int32_t y = top; y <= bottom; ++y) {
    uint8_t* p = target.dib.Row(y) + 3 * size_t(left);
    for (int32_t x = left; x <= right; ++x, p += 3) {
      // Pixels are stored blue, green, red, hence the reversed order of the tables.
      p[0] = tb[p[0]];
      p[1] = tg[p[1]];
      p[2] = tr[p[2]];
    }
  }
}

void BlendTextLayers(int32_t left, int32_t top, int32_t right, int32_t bottom, Surface& target) {
  if (!Is24Bit(target) || !Is24Bit(TextColorLayer)) return;
  if (!ClampToTarget(left, top, right, bottom, target)) return;
  // The layers can be smaller than the target, and the blend loop reads its row pointers without a
  // null check, so the area must be cut to them as well.
  right = std::min(right, textLayerWidth - 1);
  bottom = std::min(bottom, textLayerHeight - 1);
  if (left > right || top > bottom) return;
  Dib& dib = target.dib;
  const TextWindowSettingsT& s = TextWindowSettings;
  const bool offsetShadow = s.shadow && ShadowOffset.set;
  const bool edgeShadow = s.shadow && !ShadowOffset.set;
  // Shadows are darkened only inside the area, from whichever pixel casts
  // them: a shadow cast out of the area would be darkened again by every
  // composition that does not redraw what lies under it.
  if (offsetShadow) {
    // Offset shadows get a full pass before any glyph is blended; in a shared pass a later shadow
    // would darken text already drawn. With an offset of 2, 2, the pixel at 10, 10 is darkened by
    // the coverage at 8, 8.
    for (int32_t y = top; y <= bottom; ++y) {
      for (int32_t x = left; x <= right; ++x) {
        const uint8_t* cov = TextCoverageAt(int32_t(int64_t(x) - ShadowOffset.x), int32_t(int64_t(y) - ShadowOffset.y));
        if (cov && *cov > 0) Darken(dib, x, y, *cov);
      }
    }
  }
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* cov = TextCoverageAt(left, y);
    const uint8_t* layer = TextColorLayer.dib.Row(y) + 3 * size_t(left);
    uint8_t* p = dib.Row(y) + 3 * size_t(left);
    // The edge shadow: each covered pixel darkens its right-hand neighbour
    // before the neighbour's own blend.
    uint8_t before = left > 0 ? cov[-1] : 0;
    for (int32_t x = left; x <= right; ++x, p += 3, layer += 3) {
      const uint8_t c = cov[x - left];
      // The value carried in from left of the area lets a glyph cut by the area's edge still cast
      // its shadow inside it.
      if (edgeShadow && before > 0) Darken(dib, x, y, before);
      if (c > 0) BlendPixel(p, layer, c);
      before = c;
    }
  }
}

// Draws the whole window into BackBuffer and, unlike ComposeTextWindowRect, does not look at
// textMode, lookbackActive or textHidden.
void ComposeTextWindow() {
  const TextWindowSettingsT& s = TextWindowSettings;
  int32_t l = s.windowLeft, t = s.windowTop, r = s.windowRight, b = s.windowBottom;
  if (!Is24Bit(BackBuffer) || !ClampToTarget(l, t, r, b, BackBuffer)) return;
  DrawWindowBackground(l, t, r, b, BackBuffer);
  BlendTextLayers(l, t, r, b, BackBuffer);
}

// Works on NextImage; a null area means the whole window, otherwise only the overlap is drawn.
void ComposeTextWindowRect(const DirtyRectT* area) {
  if (!textMode) return;
  const TextWindowSettingsT& s = TextWindowSettings;
  int32_t l = s.windowLeft, t = s.windowTop, r = s.windowRight, b = s.windowBottom;
  if (area) {
    l = std::max(l, area->left);
    t = std::max(t, area->top);
    r = std::min(r, area->right);
    b = std::min(b, area->bottom);
  }
  if (!Is24Bit(NextImage) || !ClampToTarget(l, t, r, b, NextImage)) return;
  DrawWindowBackground(l, t, r, b, NextImage);
  // With the viewer open or the text hidden, the background stays without glyphs; the layers keep
  // them for a later composition.
  if (lookbackActive || textHidden) return;
  BlendTextLayers(l, t, r, b, NextImage);
}

void TextWindowResetState() {
  TextWindowSettings = TextWindowSettingsT{};
  // Needs ScreenSize to be set already. As inclusive edges these lie one pixel past the screen,
  // which ClampToTarget cuts off when drawing.
  TextWindowSettings.windowRight = ScreenSize.width;
  TextWindowSettings.windowBottom = ScreenSize.height;
  windowSurface.ResetSurface();
  TextCursor = TextCursorT{};
  TextColor = TextColorT{};
  indentCount = 0;
  textMode = 1;
  textWindowShown = 0;
  textWindowDrawn = 0;
  textHidden = 0;
  eraseTextWindow = 1;
  // selectedFontFace is only read here, so a caller that changes the face must do so first.
  // verticalText, WindowEffect and eraseTextWindow2 also keep their values.
  textFontFace = selectedFontFace;
  ClearTextLayers();
}

}  // namespace velm
