#include "text/string_sprite.h"

#include <algorithm>
#include <vector>

#include "commands/sprite_commands.h"
#include "core/sjis_text.h"
#include "graphics/alpha.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"
#include "text/glyph.h"
#include "text/line_layout.h"
#include "text/text.h"
#include "text/text_window.h"

namespace velm {

int32_t characterType = 0;

namespace {

constexpr int32_t kMaxGlyphSize = 1000;
constexpr int32_t kWhite = 0xFFFFFF;
// Readings are kept to this many bytes, as the text display keeps them.
constexpr size_t kReadingLimit = 99;

bool DrawableGlyph(int32_t w, int32_t h) { return w > 0 && h > 0 && w <= kMaxGlyphSize && h <= kMaxGlyphSize; }

// The part of a surface the renderers may write: its first shown cell.
struct CellArea {
  Dib* dib = nullptr;
  int64_t width = 0, height = 0;

  explicit CellArea(Surface& s) {
    if (!s.HasImage() || s.dib.BitCount() != 24) return;
    dib = &s.dib;
    width = std::clamp<int64_t>(s.SurfaceCellWidth(), 0, s.dib.width);
    height = s.dib.height;
  }
  bool Empty() const { return !dib || width <= 0 || height <= 0; }
  uint8_t* At(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return dib->Row(int32_t(y)) + x * 3;
  }
  void Fill(int32_t rgb) const {
    const uint8_t b = uint8_t(rgb), g = uint8_t(rgb >> 8), r = uint8_t(rgb >> 16);
    for (int64_t y = 0; y < height; ++y) {
      uint8_t* p = dib->Row(int32_t(y));
      for (int64_t x = 0; x < width; ++x, p += 3) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
    }
  }
};

// Channels of 0xRRGGBB in the surfaces' order (blue, green, red).
struct Bgr {
  uint8_t c[3];
};
Bgr Channels(int32_t rgb) { return {{uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)}}; }

// The target over coverage `cov` of `colour`: S (255 - cov) / 255 + C cov / 255.
inline void Blend(uint8_t* p, const Bgr& colour, uint8_t cov) {
  const auto& keep = AlphaTable[size_t(255 - cov)];
  const auto& take = AlphaTable[cov];
  for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::min(255, keep[p[k]] + take[colour.c[k]]));
}

inline void Darken(uint8_t* p, uint8_t cov) {
  if (!p) return;
  const auto& keep = AlphaTable[size_t(255 - cov)];
  p[0] = keep[p[0]];
  p[1] = keep[p[1]];
  p[2] = keep[p[2]];
}

// The system's drawing of one cell (types 1 and 2): its coverage at
// (x, y) of a scratch buffer that reaches past the cell on every side by
// the outline's pixel, blended in the colour into the target.
class SystemCell {
 public:
  SystemCell(platform::FontHandle font, int32_t w, int32_t h)
      : font_(font), width_(2 * w + 4), height_(h + 4), cov_(size_t(width_) * size_t(height_)) {}

  void Draw(const CellArea& area, std::string_view cell, int64_t x, int64_t y, const Bgr& colour) {
    std::fill(cov_.begin(), cov_.end(), uint8_t(0));
    const platform::GlyphTarget target{cov_.data(), width_, width_, height_, 8};
    // One pixel of margin left and above, so that (x - 1, y - 1) is drawn too.
    platform::TextOut(font_, target, 1, 1, cell);
    for (int32_t j = 0; j < height_; ++j) {
      for (int32_t i = 0; i < width_; ++i) {
        const uint8_t c = cov_[size_t(j) * size_t(width_) + size_t(i)];
        if (c == 0) continue;
        if (uint8_t* p = area.At(x + i - 1, y + j - 1)) Blend(p, colour, c);
      }
    }
  }

 private:
  platform::FontHandle font_;
  int32_t width_, height_;
  std::vector<uint8_t> cov_;
};

// The oversampled cell: the filtered coverage blended in, with its shadow
// either at ShadowOffset (darkened before the pixel is stored) or on the
// pixel to the right (after it).
void DrawFilteredCell(const CellArea& area, const std::vector<uint8_t>& cov, int32_t w, int32_t h, int64_t x,
                      const Bgr& colour, bool shadow) {
  const bool offsetShadow = shadow && ShadowOffset.set;
  const bool rightShadow = shadow && !ShadowOffset.set;
  for (int32_t j = 0; j < h && j < area.height; ++j) {
    const uint8_t* line = cov.data() + size_t(j) * size_t(w);
    for (int32_t i = 0; i < w; ++i) {
      const uint8_t c = line[i];
      // T[S][255] is S: an uncovered pixel and its shadow stay as they are.
      if (c == 0) continue;
      const int64_t px = x + i;
      uint8_t* p = area.At(px, j);
      Bgr blended{};
      if (p) {
        std::copy_n(p, 3, blended.c);
        Blend(blended.c, colour, c);
      }
      if (offsetShadow) Darken(area.At(px + ShadowOffset.x, int64_t(j) + ShadowOffset.y), c);
      if (p) std::copy_n(blended.c, 3, p);
      if (rightShadow) Darken(area.At(px + 1, j), c);
    }
  }
}

// Where a two-byte cell starts; a cell whose second byte is the text's end
// is not drawn.
bool NextCell(const std::string& text, size_t& i, std::string_view& cell) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i >= text.size() || text[i] == '\0' || i + 1 >= text.size() || text[i + 1] == '\0') return false;
  cell = std::string_view(text).substr(i, 2);
  i += 2;
  return true;
}

struct GlyphFont {
  int32_t w = 0, h = 0, advance = 0, lineStep = 0;
  bool bold = false, shadow = false;
  const std::string* face = nullptr;
};

bool UsingSpriteFont(int32_t useSpriteFont) { return useSpriteFont == 1 && SpriteFontSettings.width != -1; }

GlyphFont FontFor(int32_t useSpriteFont) {
  GlyphFont f;
  if (UsingSpriteFont(useSpriteFont)) {
    const SpriteFontSettingsT& s = SpriteFontSettings;
    f = {s.width, s.height, s.charAdvance, s.lineAdvance, s.bold != 0, s.shadow != 0, &s.face};
  } else {
    const TextWindowSettingsT& s = TextWindowSettings;
    f = {s.fontWidth, s.fontHeight, s.charAdvance, s.lineAdvance, s.bold != 0, s.shadow != 0, &textFontFace};
  }
  return f;
}

// The colour and mask images of one cell side by side for every colour;
// the colour image is not cleared between colours.
template <typename RenderColour, typename RenderMask>
void AssembleCells(Surface& surface, const int32_t* colours, int64_t w, int64_t h, RenderColour renderColour,
                   RenderMask renderMask) {
  int32_t count = 0;
  while (colours && count < kMaxStringImageColours && colours[count] != -1) ++count;
  surface.FreeSurfaceDC();
  if (w <= 0 || h <= 0 || count == 0 || 2 * w * count > INT32_MAX || h > INT32_MAX) return;
  surface.CreateSurface(int32_t(2 * w * count), int32_t(h), 24);
  if (!surface.HasImage()) return;
  Surface image, mask;
  image.CreateSurface(int32_t(w), int32_t(h), 24);
  mask.CreateSurface(int32_t(w), int32_t(h), 24);
  if (!image.HasImage() || !mask.HasImage()) {
    surface.FreeSurfaceDC();
    return;
  }
  renderMask(mask);
  for (int32_t i = 0; i < count; ++i) {
    renderColour(image, colours[i]);
    const int32_t left = int32_t(2 * w * i);
    surface.BltIntoSurface(left, 0, int32_t(w), int32_t(h), image, 0, 0);
    surface.BltIntoSurface(left + int32_t(w), 0, int32_t(w), int32_t(h), mask, 0, 0);
  }
}

// Room for the shadow beside the text: its offset, or one pixel to the right.
void AddShadowRoom(int64_t& w, int64_t& h, bool shadow, bool onlyPositive) {
  if (!shadow) return;
  if (ShadowOffset.set) {
    if (!onlyPositive || ShadowOffset.x > 0) w += ShadowOffset.x;
    if (!onlyPositive || ShadowOffset.y > 0) h += ShadowOffset.y;
  } else {
    w += 1;
  }
}

}  // namespace

void RenderGlyphString(Surface& target, const std::string& text, int32_t colour, int32_t w, int32_t h,
                       int32_t advance, int32_t lineStep, bool bold, bool shadow, const std::string& face,
                       int32_t type) {
  (void)lineStep;
  const CellArea area(target);
  if (area.Empty() || !DrawableGlyph(w, h)) return;
  const bool system = type == kPlainGlyphs || type == kOutlinedGlyphs;
  platform::FontDesc desc;
  desc.height = system ? h : 3 * h;
  desc.width = system ? w / 2 : 3 * w / 2;
  desc.weight = bold ? 700 : 0;
  desc.fixedPitch = true;
  desc.face = face;
  const platform::FontHandle font = platform::CreateFont(desc);
  if (!font) return;

  Bgr ink = Channels(colour);
  if (colour == kMaskColour) {
    area.Fill(kWhite);
    ink = Channels(0);
  }
  const Bgr black = Channels(0);
  SystemCell systemCell(font, system ? w : 0, system ? h : 0);
  size_t i = 0;
  std::string_view cell;
  for (int64_t k = 0; NextCell(text, i, cell); ++k) {
    const int64_t x = k * advance;
    if (x >= area.width) break;
    if (type == kPlainGlyphs) {
      systemCell.Draw(area, cell, x, 0, ink);
    } else if (type == kOutlinedGlyphs) {
      systemCell.Draw(area, cell, x + 1, 0, black);
      systemCell.Draw(area, cell, x, 1, black);
      systemCell.Draw(area, cell, x + 2, 1, black);
      systemCell.Draw(area, cell, x + 1, 2, black);
      systemCell.Draw(area, cell, x + 1, 1, ink);
    } else {
      const std::vector<uint8_t>& cov = GlyphCellCoverage(font, cell, w, h, false, bold);
      if (!cov.empty()) DrawFilteredCell(area, cov, w, h, x, ink, shadow);
    }
  }
  platform::DeleteFont(font);
}

void RenderStringWithTextFont(Surface& target, const std::string& text, int32_t colour, int32_t type,
                              int32_t useSpriteFont) {
  const GlyphFont f = FontFor(useSpriteFont);
  RenderGlyphString(target, text, colour, f.w, f.h, f.advance, f.lineStep, f.bold, f.shadow, *f.face, type);
}

void RenderStringSprite(Surface& surface, const int32_t* colours, const std::string& text, int32_t type,
                        int32_t useSpriteFont) {
  const GlyphFont f = FontFor(useSpriteFont);
  const int64_t length = int64_t(text.size());
  int64_t w = length * f.advance / 2;
  if (f.advance < f.w) w += int64_t(f.w) - f.advance;
  int64_t h = f.h;
  // The sprite font's offsets count with their sign, the text window's only
  // when they widen the cell.
  AddShadowRoom(w, h, f.shadow, !UsingSpriteFont(useSpriteFont));
  if (type == kOutlinedGlyphs) {
    w += 2;
    h += 2;
  }
  AssembleCells(
      surface, colours, w, h,
      [&](Surface& image, int32_t colour) { RenderStringWithTextFont(image, text, colour, type, useSpriteFont); },
      [&](Surface& mask) { RenderStringWithTextFont(mask, text, kMaskColour, type, 1); });
}

void RenderStringSpriteSized(Surface& surface, const int32_t* colours, const std::string& text, int32_t w,
                             int32_t h, int32_t advance, int32_t type) {
  const GlyphFont f = FontFor(1);
  int64_t cw = int64_t(text.size()) * advance / 2;
  if (advance < w) cw += int64_t(w) - advance;
  int64_t ch = h;
  AddShadowRoom(cw, ch, f.shadow, false);
  if (type == kOutlinedGlyphs) {
    cw += 2;
    ch += 2;
  }
  const auto render = [&](Surface& image, int32_t colour) {
    RenderGlyphString(image, text, colour, w, h, advance, 0, f.bold, f.shadow, *f.face, type);
  };
  AssembleCells(surface, colours, cw, ch, render, [&](Surface& mask) { render(mask, kMaskColour); });
}

// ---- string sprites: a page of text ----------------------------------------------

namespace {

// One layout of a text over a cell, the text window's rules in the cell's
// own coordinates. Positions are 64-bit: the metrics are the script's.
class PageLayout {
 public:
  PageLayout(Surface& target, const std::string& text, int32_t colour, bool maskMode)
      : area_(target), target_(target), text_(text), mask_(maskMode), colour_(Channels(colour)), rgb_(colour) {}

  void Render();

 private:
  const TextWindowSettingsT& S() const { return TextWindowSettings; }
  int64_t LineStep() const {
    return S().lineAdvance + (rubyActive_ && RubySettings.on2 ? rubyHeight_ : 0);
  }
  // The next line or column; false when the cell has no room for it.
  bool LineFeed();
  bool Wrap(int64_t extraY);
  bool RubyOpen();
  void RubyReading();
  void RubyClose();
  void DrawCell(std::string_view cell);
  bool AfterCell();
  size_t Find(size_t from, char c) const;

  CellArea area_;
  Surface& target_;
  const std::string& text_;
  bool mask_;
  Bgr colour_;
  int32_t rgb_;
  bool vertical_ = verticalText != 0;
  platform::FontHandle font_ = 0;
  size_t i_ = 0;
  int64_t x_ = 0, y_ = 0;
  // Columns used in vertical text; a page has charsPerLine of them.
  int64_t column_ = 0;
  bool wrapped_ = false;
  bool rubyActive_ = false;
  int32_t rubyWidth_ = 0, rubyHeight_ = 0;
  int32_t rubyState_ = 0;
  int64_t rubyExtra_ = 0, anchorX_ = 0, anchorY_ = 0;
  size_t groupStart_ = 0, readingStart_ = 0;
};

size_t PageLayout::Find(size_t from, char c) const {
  size_t i = from;
  while (i < text_.size() && text_[i] != '\0' && text_[i] != c) {
    i += platform::IsSjisLead(static_cast<unsigned char>(text_[i])) && i + 1 < text_.size() ? 2 : 1;
  }
  return std::min(i, text_.size());
}

bool PageLayout::LineFeed() {
  const TextWindowSettingsT& s = S();
  if (vertical_) {
    y_ = 0;
    x_ -= s.charAdvance;
    return ++column_ < s.charsPerLine;
  }
  x_ = 0;
  y_ += s.lineAdvance;
  return y_ < int64_t(s.lines) * LineStep();
}

// Vertical text wraps as a line feed does: the next column to the left.
bool PageLayout::Wrap(int64_t extraY) {
  const TextWindowSettingsT& s = S();
  wrapped_ = true;
  if (vertical_) return LineFeed();
  x_ = 0;
  y_ += s.lineAdvance + extraY;
  return y_ < int64_t(s.lines) * LineStep();
}

bool PageLayout::RubyOpen() {
  const TextWindowSettingsT& s = S();
  rubyState_ = 1;
  groupStart_ = i_;
  ++i_;
  const size_t slash = Find(i_, '/');
  const bool hasReading = slash < text_.size() && text_[slash] == '/';
  const size_t close = hasReading ? Find(slash + 1, ')') : slash;
  const int64_t nb = int64_t(slash - i_) / 2;
  const int64_t nr = hasReading ? int64_t(close - slash - 1) / 2 : 0;
  if (!vertical_) {
    const int64_t limit = int64_t(s.charAdvance) * (int64_t(s.charsPerLine) - 1);
    const bool wider = nr * rubyWidth_ > nb * s.charAdvance;
    const int64_t reach = wider ? x_ + nr * rubyWidth_ : x_ + nb * s.charAdvance;
    if (reach > limit && !Wrap(rubyHeight_)) return false;
    rubyExtra_ = wider ? nr * rubyWidth_ - nb * s.fontWidth : 0;
    anchorX_ = x_;
    anchorY_ = y_;
    x_ += rubyExtra_ / 2;
  } else {
    anchorX_ = x_;
    anchorY_ = y_;
    rubyExtra_ = std::max<int64_t>(nr * rubyHeight_ - nb * s.fontHeight, 0);
    y_ += rubyExtra_ / 2;
  }
  return true;
}

void PageLayout::RubyReading() {
  rubyBaseCentre =
      int32_t(std::clamp<int64_t>(rubyExtra_ + int64_t(i_ - groupStart_) * S().charAdvance / 2, INT32_MIN, INT32_MAX));
  rubyState_ = 2;
  ++i_;
  readingStart_ = i_;
}

void PageLayout::RubyClose() {
  std::string reading;
  if (rubyState_ == 2) {
    reading = text_.substr(readingStart_, i_ - readingStart_);
    TruncateSjis(reading, kReadingLimit);
  }
  ++i_;
  rubyState_ = 3;
  if (vertical_) {
    y_ += rubyExtra_ / 2;
  } else {
    x_ += rubyExtra_ / 2;
  }
  const Bgr ink = mask_ ? Channels(0) : colour_;
  const auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  DrawRubyTextToDib(target_, clamp32(anchorX_), clamp32(anchorY_), reading, ink.c[2], ink.c[1], ink.c[0]);
  rubyExtra_ = 0;
}

void PageLayout::DrawCell(std::string_view cell) {
  const TextWindowSettingsT& s = S();
  const int32_t w = s.fontWidth, h = s.fontHeight;
  const std::vector<uint8_t>& cov = GlyphCellCoverage(font_, cell, w, h, vertical_, s.bold != 0);
  if (cov.empty()) return;
  const bool shadow = s.shadow != 0;
  if (shadow && !ShadowOffset.set) {
    ShadowOffset.x = 1;
    ShadowOffset.y = 0;
  }
  const int64_t sx = ShadowOffset.x, sy = ShadowOffset.y;
  // Rows and columns of the cell that can touch the target at all.
  const int32_t j0 = int32_t(std::clamp<int64_t>(-y_ - std::max<int64_t>(sy, 0), 0, h));
  const int32_t j1 = int32_t(std::clamp<int64_t>(area_.height - y_ - std::min<int64_t>(sy, 0), 0, h));
  const int32_t i0 = int32_t(std::clamp<int64_t>(-x_ - std::max<int64_t>(sx, 0), 0, w));
  const int32_t i1 = int32_t(std::clamp<int64_t>(area_.width - x_ - std::min<int64_t>(sx, 0), 0, w));
  if (mask_) {
    for (int32_t j = j0; j < j1; ++j) {
      for (int32_t i = i0; i < i1; ++i) {
        const uint8_t c = cov[size_t(j) * size_t(w) + size_t(i)];
        if (c == 0) continue;
        const uint8_t limit = uint8_t(255 - c);
        auto darken = [limit](uint8_t* p) {
          if (!p) return;
          for (int k = 0; k < 3; ++k) p[k] = std::min(p[k], limit);
        };
        darken(area_.At(x_ + i, y_ + j));
        if (shadow) darken(area_.At(x_ + i + sx, y_ + j + sy));
      }
    }
    return;
  }
  if (shadow) {
    for (int32_t j = j0; j < j1; ++j) {
      for (int32_t i = i0; i < i1; ++i) {
        if (cov[size_t(j) * size_t(w) + size_t(i)] == 0) continue;
        if (uint8_t* p = area_.At(x_ + i + sx, y_ + j + sy)) p[0] = p[1] = p[2] = 0;
      }
    }
  }
  // Only pixels with a dark channel take the glyph: a colour without zero
  // channels keeps its ground, so its glyphs are seen in the mask alone.
  for (int32_t j = j0; j < j1; ++j) {
    for (int32_t i = i0; i < i1; ++i) {
      const uint8_t c = cov[size_t(j) * size_t(w) + size_t(i)];
      uint8_t* p = c ? area_.At(x_ + i, y_ + j) : nullptr;
      if (!p || (p[0] != 0 && p[1] != 0 && p[2] != 0)) continue;
      for (int k = 0; k < 3; ++k) p[k] = AlphaTable[colour_.c[k]][c];
    }
  }
}

// The pen moves on; the line wraps where the next character, with those
// the line-break rules keep with it, would pass the last cell.
bool PageLayout::AfterCell() {
  const TextWindowSettingsT& s = S();
  LookaheadBuffer ahead;
  FillLookahead(std::string_view(text_).substr(i_), ahead);
  if (vertical_) {
    y_ += s.lineAdvance;
  } else {
    x_ += s.charAdvance;
  }
  const int32_t kept = KeptWithNext(ahead, KinsokuRules.noLineStart, KinsokuRules.noLineEnd, kinsokuOff == 1);
  const bool wrap = vertical_ ? BreaksBefore(y_, s.lineAdvance, kept, int64_t(s.lineAdvance) * (int64_t(s.lines) - 1), s.lines)
                              : BreaksBefore(x_, s.charAdvance, kept,
                                             int64_t(s.charAdvance) * (int64_t(s.charsPerLine) - 1), s.charsPerLine);
  if (!wrap) return true;
  return Wrap(rubyActive_ && RubySettings.on2 ? rubyHeight_ : 0);
}

void PageLayout::Render() {
  if (area_.Empty()) return;
  const TextWindowSettingsT& s = S();
  area_.Fill(mask_ ? kWhite : rgb_);
  rubyActive_ = RubySettings.on || text_.find('(') != std::string::npos;
  // Without rubyon or rubyon2 a group is still drawn, at the automatic
  // half size as the ruby renderer takes it then.
  rubyWidth_ = RubySettings.fontWidth == -1 ? s.fontWidth / 2 : RubySettings.fontWidth;
  rubyHeight_ = RubySettings.fontWidth == -1 ? s.fontHeight / 2 : RubySettings.fontHeight;
  if (vertical_) {
    x_ = (int64_t(s.charsPerLine) - 1) * s.charAdvance;
    if (rubyActive_) x_ += int64_t(s.fontWidth) - s.charAdvance;
  } else {
    if (RubySettings.on) y_ += int64_t(s.lineAdvance) - s.fontHeight;
    if (rubyActive_ && RubySettings.on2) y_ += rubyHeight_;
  }
  if (!DrawableGlyph(s.fontWidth, s.fontHeight)) return;
  platform::FontDesc desc;
  desc.height = 3 * s.fontHeight;
  desc.width = 3 * s.fontWidth / 2;
  desc.weight = s.bold ? 700 : 0;
  desc.fixedPitch = true;
  desc.escapement = vertical_ ? -900 : 0;
  desc.face = vertical_ ? "@" + textFontFace : textFontFace;
  font_ = platform::CreateFont(desc);
  if (!font_) return;

  bool more = true;
  while (more && i_ < text_.size() && text_[i_] != '\0') {
    const unsigned char c = static_cast<unsigned char>(text_[i_]);
    if (c == '\n' || c == '\\') {
      ++i_;
      if (!wrapped_) more = LineFeed();
      wrapped_ = false;
      continue;
    }
    if (c == '(') {
      more = RubyOpen();
      continue;
    }
    if (c == '/') {
      RubyReading();
      continue;
    }
    if (c == ')') {
      RubyClose();
      continue;
    }
    const size_t n = std::min<size_t>(2, text_.size() - i_);
    const std::string_view cell = std::string_view(text_).substr(i_, n);
    i_ += n;
    if (rubyState_ == 2) continue;
    wrapped_ = false;
    DrawCell(cell);
    more = AfterCell();
  }
  platform::DeleteFont(font_);
}

}  // namespace

void RenderStringToDib(Surface& target, const std::string& text, int32_t colour, int32_t maskMode) {
  PageLayout(target, text, colour, maskMode != 0).Render();
}

void DrawStringSpriteCells(Surface& surface, const std::string& text, std::span<const int32_t> colours, int32_t w,
                           int32_t h) {
  if (!surface.HasImage() || w <= 0 || h <= 0) return;
  Surface mask, image;
  mask.CreateSurface(w, h, 24);
  image.CreateSurface(w, h, 24);
  if (!mask.HasImage() || !image.HasImage()) return;
  RenderStringToDib(mask, text, 0, 1);
  // Only the cells the surface was made for.
  const int64_t cells = std::min<int64_t>(int64_t(colours.size()), surface.dib.width / (2 * int64_t(w)));
  for (int64_t i = 0; i < cells; ++i) {
    RenderStringToDib(image, text, colours[size_t(i)], 0);
    const int32_t left = int32_t(2 * int64_t(w) * i);
    surface.BltIntoSurface(left, 0, w, h, image, 0, 0);
    surface.BltIntoSurface(left + w, 0, w, h, mask, 0, 0);
  }
}

}  // namespace velm
