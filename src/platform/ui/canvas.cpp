/*
 * Paints filled rectangles, frames, bevels and text into a buffer of 32-bit pixels and measures
 * text for layouts. Shapes all go through Canvas::Fill, which clips them to the canvas. Drawing
 * and measuring text share one font and one cache of rendered strings, both made on first use and
 * kept until ResetKitText, so a width measured for a layout is the width drawn later. Without a
 * font, text is not drawn but still gets an estimated size.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "platform/glyphs.h"
#include "platform/sjis.h"

namespace velm::platform::ui {
namespace {

// The size of a menu's text on a classic desktop.
constexpr int32_t kFontEmHeight = 12;
// Bounded, as captions come from scripts; the bar redraws the same few.
constexpr size_t kMaxCachedTexts = 512;

struct KitText {
  FontHandle font = 0;
  // Apart from `font`, so that a failed creation is not tried again with each text.
  bool tried = false;
  int32_t height = 0;
  std::unordered_map<std::string, TextCoverageImage> cache;
};

KitText& TheText() {
  static KitText t;
  return t;
}

FontHandle KitFont() {
  KitText& t = TheText();
  if (!t.tried) {
    t.tried = true;
    FontDesc desc;
    desc.height = -kFontEmHeight;
    t.font = CreateFont(desc);
    if (t.font) t.height = GetTextMetrics(t.font).height;
    // Without a usable metric the height is 12 + 2 = 14, so rows never collapse.
    if (t.height <= 0) t.height = kFontEmHeight + 2;
  }
  return t.font;
}

// The pointer leads into the cache: it holds until a new text finds the cache full and clears it,
// or until ResetKitText.
const TextCoverageImage* Rendered(std::string_view utf8) {
  FontHandle font = KitFont();
  if (!font) return nullptr;
  KitText& t = TheText();
  std::string key(utf8);
  auto it = t.cache.find(key);
  if (it != t.cache.end()) return &it->second;
  if (t.cache.size() >= kMaxCachedTexts) t.cache.clear();
  auto [at, added] = t.cache.emplace(key, RenderTextCoverage(font, utf8, TextEncoding::Utf8));
  return &at->second;
}

// Mixes the three low bytes, rounding to the nearest; the top byte comes out 0. From 0x20 to 0xE0
// at alpha 64: (32 * 191 + 224 * 64 + 127) / 255 = 80.
uint32_t Blend(uint32_t under, uint32_t over, uint32_t alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
    out |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

void Canvas::Fill(const Rect& r, uint32_t color) {
  int32_t x0 = std::max(r.left, 0), x1 = std::min(r.right, width);
  int32_t y0 = std::max(r.top, 0), y1 = std::min(r.bottom, height);
  // Wholly off the canvas (or inverted): nothing, not a backwards fill.
  if (x0 >= x1) return;
  for (int32_t y = y0; y < y1; ++y) {
    std::fill(pixels + size_t(y) * size_t(width) + x0, pixels + size_t(y) * size_t(width) + x1, color);
  }
}

void Canvas::FrameRect(const Rect& r, uint32_t color) {
  if (r.Empty()) return;
  Fill(Rect{r.left, r.top, r.right, r.top + 1}, color);
  Fill(Rect{r.left, r.bottom - 1, r.right, r.bottom}, color);
  Fill(Rect{r.left, r.top, r.left + 1, r.bottom}, color);
  Fill(Rect{r.right - 1, r.top, r.right, r.bottom}, color);
}

void Canvas::Bevel(const Rect& r, bool raised) {
  // Two rings of one pixel on each side need at least 4 pixels.
  if (r.Width() < 4 || r.Height() < 4) return;
  uint32_t outerLight = raised ? kFace : kShadow, outerDark = raised ? kDarkShadow : kLight;
  uint32_t innerLight = raised ? kLight : kDarkShadow, innerDark = raised ? kShadow : kFace;
  // The light lines stop one pixel short, which leaves the top right and bottom left corners to
  // the dark ones.
  auto edge = [&](const Rect& e, uint32_t light, uint32_t dark) {
    Fill(Rect{e.left, e.top, e.right - 1, e.top + 1}, light);
    Fill(Rect{e.left, e.top, e.left + 1, e.bottom - 1}, light);
    Fill(Rect{e.left, e.bottom - 1, e.right, e.bottom}, dark);
    Fill(Rect{e.right - 1, e.top, e.right, e.bottom}, dark);
  };
  edge(r, outerLight, outerDark);
  edge(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, innerLight, innerDark);
}

int32_t Canvas::Text(int32_t x, int32_t y, std::string_view utf8, uint32_t color) {
  const TextCoverageImage* img = Rendered(utf8);
  if (!img) return 0;  // no font at all: the layout stands without text
  return DrawCoverage(*this, x, y, *img, color);
}

int32_t DrawCoverage(Canvas& canvas, int32_t x, int32_t y, const TextCoverageImage& img, uint32_t color) {
  // An image with fewer coverage bytes than its size calls for is not drawn, but its width still
  // counts.
  if (img.coverage.size() < size_t(std::max(img.width, 0)) * size_t(std::max(img.height, 0))) return img.width;
  for (int32_t row = 0; row < img.height; ++row) {
    int32_t py = y + row;
    if (py < 0 || py >= canvas.height) continue;
    for (int32_t col = 0; col < img.width; ++col) {
      int32_t px = x + col;
      if (px < 0 || px >= canvas.width) continue;
      uint32_t a = img.coverage[size_t(row) * size_t(img.width) + size_t(col)];
      if (a == 0) continue;
      uint32_t& p = canvas.pixels[size_t(py) * size_t(canvas.width) + size_t(px)];
      // Full coverage stores the color unchanged, top byte included.
      p = a >= 255 ? color : Blend(p, color, a);
    }
  }
  return img.width;
}

int32_t TextHeight() {
  // Called for its effect: the height is 0 until the font has been tried.
  KitFont();
  return TheText().height;
}

int32_t TextWidth(std::string_view utf8) {
  const TextCoverageImage* img = Rendered(utf8);
  if (img) return img->width;
  // No font: an estimate, so layouts keep their proportions.
  return int32_t(utf8.size()) * (kFontEmHeight / 2);
}

// Removes the menu mark: "&Save && Quit" becomes "Save & Quit", and a single & at the end
// vanishes. The scan runs on the Shift-JIS bytes, so the conversion comes last.
std::string CaptionText(const std::string& sjis) {
  std::string shown;
  for (size_t i = 0; i < sjis.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(sjis[i]);
    // A lead byte keeps its trail byte whatever it is.
    if (IsSjisLead(c)) {
      shown += sjis[i];
      if (i + 1 < sjis.size()) shown += sjis[++i];
      continue;
    }
    if (c == '&') {
      if (i + 1 < sjis.size() && sjis[i + 1] == '&') {
        shown += '&';
        ++i;
      }
      continue;
    }
    shown += sjis[i];
  }
  return SjisToUtf8(shown);
}

void ResetKitText() {
  KitText& t = TheText();
  if (t.font) DeleteFont(t.font);
  // Also clears `tried`, so the next text creates the font afresh.
  t = KitText{};
}

}  // namespace velm::platform::ui
