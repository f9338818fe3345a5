// The UI kit's drawing surface: 0x00RRGGBB pixels, rectangles, bevels and
// text through the glyph rasteriser, everything clipped to the surface.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace velm::platform {
struct TextCoverageImage;
}

namespace velm::platform::ui {

// Classic system colours.
constexpr uint32_t kFace = 0xF0F0F0;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kGrayText = 0x808080;
constexpr uint32_t kHighlight = 0x3399FF;
constexpr uint32_t kHighlightText = 0xFFFFFF;
constexpr uint32_t kShadow = 0xA0A0A0;
constexpr uint32_t kDarkShadow = 0x696969;
constexpr uint32_t kLight = 0xFFFFFF;
constexpr uint32_t kWindow = 0xFFFFFF;

struct Canvas {
  int32_t width = 0, height = 0;
  uint32_t* pixels = nullptr;  // rows top-down, `width` pixels each

  void Fill(const Rect& r, uint32_t color);
  void FrameRect(const Rect& r, uint32_t color);
  // A raised (or sunken) 3D edge two pixels wide.
  void Bevel(const Rect& r, bool raised);
  // UTF-8 text in the kit's font, its cell's top-left at (x, y). Returns
  // the advance.
  int32_t Text(int32_t x, int32_t y, std::string_view utf8, uint32_t color);
};

// Blends a rendered text's coverage in `color` with its cell's top-left at
// (x, y), clipped to the canvas. Returns its advance.
int32_t DrawCoverage(Canvas& canvas, int32_t x, int32_t y, const TextCoverageImage& text, uint32_t color);

// The kit's font: cell height and a string's advance.
int32_t TextHeight();
int32_t TextWidth(std::string_view utf8);

// A menu caption as shown: "&&" is "&", a lone "&" marks the mnemonic and
// is not drawn. Shift-JIS in, UTF-8 out.
std::string CaptionText(const std::string& sjis);

// Forget the kit's font and rendered texts (tests switching glyph sources).
void ResetKitText();

}  // namespace velm::platform::ui
