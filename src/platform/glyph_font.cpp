// The glyph rasteriser on FreeType. Sizes keep the meaning the scripts were
// written for: a positive height is the cell (ascent + descent), the width
// the half-width advance, each scaled on its own axis. Glyphs are rendered
// once per font instance and kept; handles are cheap, since the text
// display makes a font for every line.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/glyph_faces.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"

namespace velm::platform {
namespace {

using glyph_detail::ResolvedFace;
using glyph_detail::ResolveFace;

// Beyond this a cell is clamped: a canvas for a 1000-pixel text font.
constexpr int32_t kMaxCellPixels = 3000;
// Rendered glyphs kept before the cache starts again.
constexpr size_t kMaxCachedBytes = size_t(64) << 20;
// A glyph larger than this is drawn but not kept.
constexpr size_t kMaxCachedGlyphBytes = size_t(1) << 20;
// Reaching this many makes MakeInstance drop every instance and its glyphs, not just the oldest.
constexpr size_t kMaxInstances = 512;

// Guards all the state below, including the static tables inside functions. The public functions
// that touch that state take it on entry and the helpers here assume it is held. It is not
// recursive, so a synthetic source, which runs under it, must not call back into those functions.
// FullCellGlyph and CodePointGlyph take no lock for that reason.
std::mutex gLock;

// ---- Shift-JIS characters ------------------------------------------------------

struct SjisChar {
  // A code point of 0 still advances the pen by a cell; it only has no pixels.
  uint32_t codePoint = 0;  // 0: nothing to draw
  int bytes = 1;
  bool fullWidth = false;  // a two-byte character: upright in vertical text
};

// Reads one character at s[i] and moves i past it; i must be inside s. Malformed or cut-off input
// gives U+FFFD and moves i by a single byte, so a caller's loop keeps advancing and picks up again
// at the next byte.
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The lead byte gives the number of continuation bytes: 0xE3 gives 2, so the mask 0x3F >> 2 =
  // 0x0F keeps its low four bits. E3 81 82 then builds 3, 0xC1, 0x3042. A stray continuation byte
  // such as 0x81 falls to -1.
  const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + size_t(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[i + size_t(k)]);
    if ((t & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = cp << 6 | (t & 0x3F);
  }
  i += size_t(extra) + 1;
  return cp;
}

// The two-byte table is filled as characters are first met.
uint32_t TwoByteCodePoint(unsigned char lead, unsigned char trail) {
  // One slot for each possible byte pair, so 82 A0 lives at index 0x82A0. 0xFFFFFFFF marks a slot
  // not yet filled; it lies outside Unicode, so no converted character can be mistaken for it.
  static std::vector<uint32_t> table(65536, 0xFFFFFFFFu);
  uint32_t& slot = table[size_t(lead) << 8 | trail];
  if (slot == 0xFFFFFFFFu) {
    const char bytes[2] = {char(lead), char(trail)};
    const std::string utf8 = SjisToUtf8(std::string_view(bytes, 2));
    size_t i = 0;
    slot = utf8.empty() ? 0xFFFD : DecodeUtf8(utf8, i);
    // A pair that does not convert gives replacement text for both bytes.
    if (i != utf8.size()) slot = 0xFFFD;
  }
  return slot;
}

// Describes the character at s[i] without moving i; the caller steps on by `bytes`, which is at
// least 1.
SjisChar NextChar(std::string_view s, size_t i, TextEncoding encoding) {
  SjisChar ch;
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (encoding == TextEncoding::Utf8) {
    size_t j = i;
    ch.codePoint = DecodeUtf8(s, j);
    ch.bytes = int(j - i);
    // Width is judged from the code point, since UTF-8 length says nothing about it: U+3042 is
    // full width, U+00E9 is half. The excluded range is the half-width katakana, which sit above
    // 0x1100 but take a half-width cell.
    ch.fullWidth = ch.codePoint >= 0x1100 && !(ch.codePoint >= 0xFF61 && ch.codePoint <= 0xFF9F);
    if (ch.codePoint < 0x20) ch.codePoint = 0;
    return ch;
  }
  // A lead byte at the end of the text or before a NUL is not paired, so the read stays inside s
  // and the NUL is handled as a character of its own.
  if (IsSjisLead(c) && i + 1 < s.size() && s[i + 1] != '\0') {
    ch.bytes = 2;
    ch.fullWidth = true;
    ch.codePoint = TwoByteCodePoint(c, static_cast<unsigned char>(s[i + 1]));
  } else if (c >= 0x20 && c <= 0x7E) {
    ch.codePoint = c;
  } else if (c >= 0xA1 && c <= 0xDF) {
    // Single-byte katakana follow the same order in both sets, so an offset is enough: 0xB1
    // becomes 0xFF61 + 0x10 = 0xFF71.
    ch.codePoint = 0xFF61 + (c - 0xA1);
  } else if (c >= 0x80) {
    // A lone lead byte, or a byte the code page leaves undefined: the
    // replacement character, in a half-width cell.
    ch.codePoint = 0xFFFD;
  }
  // Control bytes take a half-width cell, blank.
  return ch;
}

// ---- faces and instances ----------------------------------------------------------

FT_Library Library() {
  // Initialised once, at first use. A failure is kept as null, and OpenFace then opens nothing.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// An opened font file with its FreeType face, HarfBuzz font and cell proportions. It owns both
// handles, hence no copying. Instances of different sizes share one, so the size set on the face
// is whatever the last rendering left there.
struct FaceFile {
  FaceFile() = default;
  FaceFile(const FaceFile&) = delete;
  FaceFile& operator=(const FaceFile&) = delete;
  ~FaceFile() {
    if (shaper) hb_font_destroy(shaper);
    if (face) FT_Done_Face(face);
  }
  FT_Face face = nullptr;
  hb_font_t* shaper = nullptr;
  int32_t unitsPerEm = 1000;
  int32_t ascent = 880, descent = 120;  // the cell's share of the em, font units
  int32_t maxAdvance = 1000;
};

// Returns the shared FaceFile for a path and index, or null when it cannot be used. The entries
// are not erased when instances are forgotten, so the raw pointers held by instances stay valid.
FaceFile* OpenFace(const ResolvedFace& resolved) {
  static std::map<std::pair<std::string, int>, std::unique_ptr<FaceFile>> files;
  auto key = std::make_pair(resolved.path, resolved.index);
  auto it = files.find(key);
  if (it != files.end()) return it->second.get();
  std::unique_ptr<FaceFile> file;
  FT_Face face = nullptr;
  if (Library() && !resolved.path.empty() &&
      FT_New_Face(Library(), resolved.path.c_str(), resolved.index, &face) == 0) {
    // Cells are stretched separately on each axis, which needs outlines; bitmap-only faces are
    // turned down. The em check also protects the later divisions by unitsPerEm.
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
      file = std::make_unique<FaceFile>();
      file->face = face;
      file->unitsPerEm = face->units_per_EM;
      // The cell a height sizes: ascent plus descent. The faces scripts name
      // have ascent + descent = em; the IPA faces that stand in for them
      // pad their Windows descent (401 of 2048 units against 246), so the
      // horizontal-header values, which are 1802 + 246, give the glyph size
      // those scripts were laid out for.
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      // Whichever branch is taken, ascent + descent comes out above zero, and MakeInstance relies
      // on that when it divides by the sum. FreeType gives the descender as a negative number
      // below the baseline, so its sign is turned.
      if (face->ascender - face->descender > 0) {
        file->ascent = face->ascender;
        file->descent = -face->descender;
      } else if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        file->ascent = os2->usWinAscent;
        file->descent = os2->usWinDescent;
      } else {
        file->ascent = file->unitsPerEm * 7 / 8;
        file->descent = file->unitsPerEm - file->ascent;
      }
      file->maxAdvance = std::max<int32_t>(face->max_advance_width, 1);
      file->shaper = hb_ft_font_create_referenced(face);
    } else {
      FT_Done_Face(face);
    }
  }
  FaceFile* raw = file.get();
  // Failures are stored too, as null, so a file that did not open is not tried again on each font
  // request. The raw pointer has to be taken before the move empties `file`.
  files.emplace(key, std::move(file));
  return raw;
}

// Rotated turns every character a quarter clockwise. VerticalForms keeps full-width characters
// upright and turns the rest.
enum class Direction { Horizontal, Rotated, VerticalForms };

// A rendered glyph, placed relative to the cell's reference point (the
// top-left, or the top-right of a vertical cell).
struct Glyph {
  int32_t left = 0, top = 0, width = 0, rows = 0;
  // How far the pen moves along the run, downwards in vertical text. It is independent of the
  // bitmap's width, which may be smaller or overhang.
  int32_t advance = 0;
  std::vector<uint8_t> pixels;
};

// A face at one size, weight and direction, with the glyphs rendered so far. Fonts whose
// descriptions come to the same result share one. It is owned by gInstances and dies in
// ForgetInstances, so a pointer to it must not be kept without checking gGeneration.
struct Instance {
  uint64_t identity = 0;
  FaceFile* file = nullptr;  // null: the synthetic source
  Direction direction = Direction::Horizontal;
  int32_t cellHeight = 0, ascent = 0, descent = 0;
  int32_t halfWidth = 0, maxWidth = 0;
  // Kept unrounded so that glyph sizes and advances are derived from the exact em, while the cell
  // values above are whole pixels.
  double emX = 0, emY = 0;  // pixels per em across and down, as drawn horizontally
  FT_Pos bolden = 0;        // 26.6 widening of emboldened outlines
  std::unordered_map<uint64_t, Glyph> glyphs;
};

// Non-empty means synthetic drawing. MakeInstance chooses by this, but rendering goes by the
// instance's null file, so a change here must be followed by ForgetInstances.
SyntheticGlyphSource gSynthetic;
// Goes up whenever the instances are dropped; a handle with an older number holds a dangling
// pointer and is resolved again by InstanceFor.
uint64_t gGeneration = 1;
// Not reset by ForgetInstances, so a rebuilt instance gets a new identity and outside caches
// cannot match it with earlier drawings. Starting at 1 leaves 0 to mean no font.
uint64_t gNextIdentity = 1;
// The total over all instances, not one; it goes back to 0 wherever the glyphs are cleared.
size_t gCachedBytes = 0;
std::map<std::string, std::unique_ptr<Instance>> gInstances;

// The description is kept beside the pointer so that a handle survives ForgetInstances: its
// instance can be built again from it.
struct HandleEntry {
  FontDesc desc;
  Instance* instance = nullptr;
  uint64_t generation = 0;
};
std::unordered_map<FontHandle, HandleEntry> gHandles;
FontHandle gNextHandle = 1;

// Instances by the description asked for, so that making the same font again
// (the text display does it for every line) needs no name conversion.
std::unordered_map<std::string, Instance*> gByDesc;

// gByDesc holds raw pointers into gInstances, so the two must be cleared together. Handles are
// left alone and notice through the generation.
void ForgetInstances() {
  gByDesc.clear();
  gInstances.clear();
  gCachedBytes = 0;
  ++gGeneration;
}

int32_t RoundPixels(double v) { return int32_t(std::lround(v)); }

std::string DescKey(const FontDesc& d) {
  std::string key = d.face;
  // The NUL ends the name, so a face name ending in digits cannot run into the height that
  // follows.
  key += '\0';
  for (int32_t v : {d.height, d.width, d.escapement, d.weight, int32_t(d.fixedPitch)}) {
    key += std::to_string(v);
    key += ',';
  }
  return key;
}

// Finds or builds the instance for a description. The first lookup uses the description as given;
// the second uses the resolved file and clamped sizes, so different names for one face meet in one
// instance. Returns null when no face can be opened. Since it may call ForgetInstances, earlier
// Instance pointers are invalid after it.
Instance* MakeInstance(const FontDesc& desc) {
  if (gInstances.size() >= kMaxInstances) ForgetInstances();
  std::string descKey = DescKey(desc);
  if (auto known = gByDesc.find(descKey); known != gByDesc.end()) return known->second;
  const bool vertical = desc.escapement == -900;
  const bool forms = !desc.face.empty() && desc.face[0] == '@';
  const Direction direction =
      !vertical ? Direction::Horizontal : forms ? Direction::VerticalForms : Direction::Rotated;
  const bool bold = desc.weight >= 600;
  const std::string faceUtf8 = SjisToUtf8(forms ? std::string_view(desc.face).substr(1) : desc.face);

  const int32_t height = std::clamp(desc.height, -kMaxCellPixels, kMaxCellPixels);
  // INT32_MIN is caught first because its absolute value does not fit in an int32_t. Other
  // negative widths count as their magnitude.
  const int32_t width = std::min(desc.width == INT32_MIN ? kMaxCellPixels : std::abs(desc.width), kMaxCellPixels);

  FaceFile* file = nullptr;
  ResolvedFace resolved;
  // With a synthetic source the face is not looked up at all, so the name has no effect on the key
  // below and different faces share an instance.
  if (!gSynthetic) {
    resolved = ResolveFace(faceUtf8, bold, desc.fixedPitch);
    file = OpenFace(resolved);
    if (!file) return nullptr;
  }
  // The trailing "b" marks a widened outline, not the weight asked for: a face that is bold
  // already gets none, and weights 600 and 700 give the same key.
  std::string key = std::to_string(gGeneration) + '|' + resolved.path + '|' + std::to_string(resolved.index) +
                    '|' + std::to_string(height) + '|' + std::to_string(width) + '|' +
                    std::to_string(int(direction)) + '|' + (bold && !resolved.bold ? "b" : "");
  auto it = gInstances.find(key);
  if (it != gInstances.end()) {
    gByDesc.emplace(std::move(descKey), it->second.get());
    return it->second.get();
  }

  auto instance = std::make_unique<Instance>();
  instance->identity = gNextIdentity++;
  instance->file = file;
  instance->direction = direction;
  if (!file) {
    // Synthetic cells: exactly the asked sizes.
    const int32_t cell = height > 0 ? height : height < 0 ? -height + (-height) / 7 : 16;
    instance->cellHeight = cell;
    instance->descent = cell / 8;
    instance->ascent = cell - instance->descent;
    instance->halfWidth = width > 0 ? width : std::max(cell / 2, 1);
    instance->maxWidth = instance->halfWidth * 2;
    instance->emX = instance->halfWidth * 2;
    instance->emY = cell;
  } else {
    const double cellUnits = double(file->ascent + file->descent);
    double emY = 0;
    int32_t cell = 0;
    // The two signs solve the same proportion from opposite ends. With an em of 1000 units and
    // ascent + descent of 1200, height -20 fixes the em at 20 and gives a cell of 24; height 24
    // fixes the cell and gives an em of 20.
    if (height < 0) {
      emY = -height;
      cell = std::max(RoundPixels(emY * cellUnits / file->unitsPerEm), 1);
    } else {
      cell = height > 0 ? height : 16;
      emY = cell * file->unitsPerEm / cellUnits;
    }
    instance->cellHeight = cell;
    instance->ascent = RoundPixels(cell * file->ascent / cellUnits);
    // Taken as the remainder rather than rounded by itself, so that ascent + descent equals the
    // cell height exactly.
    instance->descent = cell - instance->ascent;
    instance->emY = emY;
    // A full-width character is one em wide and fills two half-width cells, so width 10 means an
    // em of 20 across whatever the height.
    instance->emX = width > 0 ? 2.0 * width : emY;
    instance->halfWidth = width > 0 ? width : std::max(RoundPixels(instance->emX / 2), 1);
    instance->maxWidth = std::max(RoundPixels(instance->emX * file->maxAdvance / file->unitsPerEm), 1);
    // Weight 700 of a family without a bold face: the outline widened by a
    // 24th of the em, the usual synthetic bold.
    if (bold && !resolved.bold) instance->bolden = FT_Pos(std::lround(std::min(instance->emX, emY) * 64 / 24));
  }
  Instance* raw = instance.get();
  gInstances.emplace(std::move(key), std::move(instance));
  gByDesc.emplace(std::move(descKey), raw);
  return raw;
}

// Turns a handle into a live instance, rebuilding it if the instances were dropped since. Null for
// an unknown handle or when no face opens; in the second case the next call tries again.
Instance* InstanceFor(FontHandle font) {
  auto it = gHandles.find(font);
  if (it == gHandles.end()) return nullptr;
  HandleEntry& entry = it->second;
  if (entry.generation != gGeneration || !entry.instance) {
    entry.instance = MakeInstance(entry.desc);
    // Read after MakeInstance, which may itself raise the generation.
    entry.generation = gGeneration;
  }
  return entry.instance;
}

// ---- rendering ---------------------------------------------------------------------

// (u, v) of a horizontal cell goes to (-1 - v, u): a quarter turn clockwise
// about the cell's top-left, which becomes the top-right.
Glyph RotateClockwise(const Glyph& g) {
  Glyph r;
  r.advance = g.advance;
  r.width = g.rows;
  r.rows = g.width;
  // The bottom row becomes the leftmost column. A glyph with top 2 and 3 rows covers v = 2 to 4,
  // which goes to columns -3 to -5, and -2 - 3 = -5 is the new left.
  r.left = -g.top - g.rows;
  r.top = g.left;
  r.pixels.assign(size_t(r.width) * size_t(r.rows), 0);
  for (int32_t j = 0; j < g.rows; ++j) {
    for (int32_t i = 0; i < g.width; ++i) {
      r.pixels[size_t(i) * size_t(r.width) + size_t(g.rows - 1 - j)] =
          g.pixels[size_t(j) * size_t(g.width) + size_t(i)];
    }
  }
  return r;
}

// Asks the source for rectangles and fills them at full coverage, clipped to the cell, so a source
// may return rectangles that reach outside it. The caller sets placement and advance.
Glyph SyntheticCell(uint32_t codePoint, int32_t cellWidth, int32_t cellHeight) {
  Glyph g;
  g.width = std::max(cellWidth, 0);
  g.rows = std::max(cellHeight, 0);
  g.pixels.assign(size_t(g.width) * size_t(g.rows), 0);
  for (const Rect& r : gSynthetic(codePoint, cellWidth, cellHeight)) {
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, g.rows); ++y) {
      for (int32_t x = std::max(r.left, 0); x < std::min(r.right, g.width); ++x) {
        g.pixels[size_t(y) * size_t(g.width) + size_t(x)] = 255;
      }
    }
  }
  return g;
}

Glyph RenderSynthetic(const Instance& in, const SjisChar& ch) {
  const int32_t advance = ch.fullWidth ? in.halfWidth * 2 : in.halfWidth;
  if (ch.codePoint == 0) {
    Glyph blank;
    blank.advance = advance;
    return blank;
  }
  // Upright cells lie with the cell height across the column and the advance down it, so the two
  // sizes change places. The left edge is negative because the reference point is the column's
  // right side.
  if (in.direction == Direction::VerticalForms && ch.fullWidth) {
    Glyph g = SyntheticCell(ch.codePoint, in.cellHeight, advance);
    g.left = -in.cellHeight;
    g.advance = advance;
    return g;
  }
  Glyph g = SyntheticCell(ch.codePoint, advance, in.cellHeight);
  g.advance = advance;
  return in.direction == Direction::Horizontal ? g : RotateClockwise(g);
}

// Shapes a single character as top-to-bottom text so that the font's own substitutions pick its
// vertical form. A character without one comes back as its ordinary glyph. Only the glyph index is
// used; HarfBuzz's positions are ignored.
uint32_t VerticalFormGlyph(const FaceFile& file, uint32_t codePoint) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, &codePoint, 1, 0, 1);
  hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
  hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), codePoint);
  // Marks such as "ー" belong to no script; the font's Japanese lookups
  // are the ones wanted for them.
  if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN)
    script = HB_SCRIPT_KATAKANA;
  hb_buffer_set_script(buffer, script);
  hb_buffer_set_language(buffer, hb_language_from_string("ja", 2));
  static const hb_feature_t features[] = {{HB_TAG('v', 'e', 'r', 't'), 1, 0, ~0u},
                                          {HB_TAG('v', 'r', 't', '2'), 1, 0, ~0u}};
  hb_shape(file.shaper, buffer, features, 2);
  unsigned count = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  // After shaping, `codepoint` holds a glyph index, not a character. If the font makes anything
  // but one glyph of it, the plain horizontal glyph is used.
  uint32_t glyph = count == 1 ? info[0].codepoint : FT_Get_Char_Index(file.face, codePoint);
  hb_buffer_destroy(buffer);
  return glyph;
}

// Loads, emboldens and renders glyph `index` of the face at the size set;
// the bitmap is placed with the origin at (originX, baseline).
bool RenderOutline(const Instance& in, uint32_t index, bool antialias, Glyph& g, int32_t originX,
                   int32_t baseline) {
  FT_Face face = in.file->face;
  // Embedded bitmaps are refused because they exist only at fixed sizes and could not follow the
  // separate scaling of the axes.
  const FT_Int32 flags = FT_LOAD_NO_BITMAP | (antialias ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
  if (FT_Load_Glyph(face, index, flags) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && in.bolden > 0) {
    // Widened across only, before rendering. The advance is worked out elsewhere from the
    // unemboldened glyph, so synthetic bold does not change the length of a line.
    FT_Outline_EmboldenXY(&slot->outline, in.bolden, 0);
  }
  if (FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& bm = slot->bitmap;
  g.width = int32_t(bm.width);
  g.rows = int32_t(bm.rows);
  g.left = originX + slot->bitmap_left;
  // FreeType measures bitmap_top upwards from the baseline, while rows here count downwards, hence
  // the subtraction.
  g.top = baseline - slot->bitmap_top;
  g.pixels.assign(size_t(g.width) * size_t(g.rows), 0);
  for (int32_t y = 0; y < g.rows; ++y) {
    const uint8_t* row = bm.buffer + int64_t(y) * bm.pitch;
    uint8_t* out = g.pixels.data() + size_t(y) * size_t(g.width);
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      // Mono bitmaps pack eight pixels to a byte, leftmost in the high bit: x = 10 is byte 1, mask
      // 0x20. They are spread to 0 or 255 so that both modes blit alike.
      for (int32_t x = 0; x < g.width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      std::copy(row, row + g.width, out);
    }
  }
  return true;
}

void SetSize(FT_Face face, double across, double down) {
  // At 72 dpi a point is a pixel, so the sizes are pixels in 26.6 form. Less than one pixel is
  // raised to one.
  FT_Set_Char_Size(face, FT_F26Dot6(std::lround(std::max(across, 1.0) * 64)),
                   FT_F26Dot6(std::lround(std::max(down, 1.0) * 64)), 72, 72);
}

// Renders one character from the font file. The advance is settled first and put back after
// rendering, so a glyph that fails to load becomes a blank of the right length and the rest of the
// line does not shift.
Glyph RenderReal(const Instance& in, const SjisChar& ch, bool antialias) {
  Glyph g;
  FT_Face face = in.file->face;
  uint32_t index = ch.codePoint ? FT_Get_Char_Index(face, ch.codePoint) : 0;
  // Faces without the replacement character show a question mark instead.
  if (index == 0 && ch.codePoint == 0xFFFD) index = FT_Get_Char_Index(face, '?');
  // The advance of the horizontal glyph, on the axis the text runs along.
  if (ch.codePoint == 0) {
    g.advance = in.halfWidth;
    return g;
  }
  FT_Fixed units = 0;
  // Unscaled font units, so the result depends neither on hinting nor on the size another instance
  // left on the face. 500 units of a 1000-unit em at emX 20 give 10 pixels.
  if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &units) == 0) {
    g.advance = RoundPixels(double(units) * in.emX / in.file->unitsPerEm);
  } else {
    g.advance = ch.fullWidth ? in.halfWidth * 2 : in.halfWidth;
  }
  const int32_t advance = g.advance;
  if (in.direction == Direction::VerticalForms && ch.fullWidth) {
    // Upright: the em across the column is the cell height's em, the em
    // down the run the width's; the em box is centred across the column.
    SetSize(face, in.emY, in.emX);
    const double cellUnits = double(in.file->ascent + in.file->descent);
    // With a cell of 24 and an em of 20, the 4 spare pixels are split and the origin is at -24 + 2
    // = -22 from the column's right edge.
    const int32_t originX = -in.cellHeight + RoundPixels((in.cellHeight - in.emY) / 2);
    const int32_t baseline = RoundPixels(in.emX * in.file->ascent / cellUnits);
    if (!RenderOutline(in, VerticalFormGlyph(*in.file, ch.codePoint), antialias, g, originX, baseline)) g = {};
    g.advance = advance;
    return g;
  }
  SetSize(face, in.emX, in.emY);
  if (!RenderOutline(in, index, antialias, g, 0, in.ascent)) g = {};
  g.advance = advance;
  return in.direction == Direction::Horizontal ? g : RotateClockwise(g);
}

// Returns the glyph from the cache, rendering it on a miss. The reference may point into `scratch`
// or into the cache, and the next call can overwrite or clear either, so it must be used before
// then.
const Glyph& GlyphFor(Instance& in, const SjisChar& ch, bool antialias, Glyph& scratch) {
  // The code point takes the low 32 bits and the two flags bits 32 and 33. Width belongs in the
  // key because the replacement character occurs in both half-width and full-width cells.
  const uint64_t key = uint64_t(ch.codePoint) | uint64_t(ch.fullWidth) << 32 | uint64_t(antialias) << 33;
  auto it = in.glyphs.find(key);
  if (it != in.glyphs.end()) return it->second;
  scratch = in.file ? RenderReal(in, ch, antialias) : RenderSynthetic(in, ch);
  const size_t bytes = scratch.pixels.size() + sizeof(Glyph) + 32;
  if (scratch.pixels.size() > kMaxCachedGlyphBytes) return scratch;
  if (gCachedBytes + bytes > kMaxCachedBytes) {
    // Only glyphs go, not instances, so `in` and the handles stay valid. `scratch` is outside the
    // cache and keeps the new glyph through the clearing.
    for (auto& [name, instance] : gInstances) instance->glyphs.clear();
    gCachedBytes = 0;
  }
  gCachedBytes += bytes;
  return in.glyphs.emplace(key, std::move(scratch)).first->second;
}

// Edges are 64-bit and clipped before any pointer is formed. The right and bottom edges are
// exclusive.
void FillBlack(const GlyphTarget& t, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, t.width);
  bottom = std::min<int64_t>(bottom, t.height);
  // A cell wholly beside the target: nothing, not a backwards fill.
  if (left >= right) return;
  const int64_t bpp = t.bitCount == 24 ? 3 : 1;
  for (int64_t y = top; y < bottom; ++y) {
    uint8_t* row = t.top + int64_t(y) * t.stride;
    std::fill(row + int64_t(left) * bpp, row + int64_t(right) * bpp, uint8_t(0));
  }
}

void BlitMax(const GlyphTarget& t, const Glyph& g, int32_t x, int32_t y) {
  // Added in 64 bits so that a position near the int32_t limits cannot wrap round into the target.
  const int64_t gx = int64_t(x) + g.left, gy = int64_t(y) + g.top;
  const int64_t x0 = std::max<int64_t>(gx, 0), x1 = std::min<int64_t>(gx + g.width, t.width);
  const int64_t y0 = std::max<int64_t>(gy, 0), y1 = std::min<int64_t>(gy + g.rows, t.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int64_t yy = y0; yy < y1; ++yy) {
    // Skips the clipped rows and columns of the source: a glyph at gx = -3 starts reading at its
    // fourth column.
    const uint8_t* src = g.pixels.data() + (yy - gy) * g.width + (x0 - gx);
    uint8_t* row = t.top + yy * t.stride;
    if (t.bitCount == 24) {
      uint8_t* d = row + x0 * 3;
      for (int64_t xx = x0; xx < x1; ++xx, ++src, d += 3) {
        const uint8_t v = *src;
        if (!v) continue;
        d[0] = std::max(d[0], v);
        d[1] = std::max(d[1], v);
        d[2] = std::max(d[2], v);
      }
    } else {
      uint8_t* d = row + x0;
      for (int64_t xx = x0; xx < x1; ++xx, ++src, ++d) *d = std::max(*d, *src);
    }
  }
}

// Walks the text once, both for drawing and for measuring; a null target gives the advance alone.
// Since both use the same rounded advances, a measured length matches the drawn one. Measuring
// still renders the glyphs, so it also fills the cache.
int32_t DrawText(Instance& in, const GlyphTarget* target, int32_t x, int32_t y, std::string_view text,
                 const TextOutOptions& options) {
  const bool vertical = in.direction != Direction::Horizontal && options.encoding == TextEncoding::ShiftJis;
  int64_t pen = vertical ? y : x;
  Glyph scratch;
  for (size_t i = 0; i < text.size();) {
    const SjisChar ch = NextChar(text, i, options.encoding);
    i += size_t(ch.bytes);
    const Glyph& g = GlyphFor(in, ch, options.antialias, scratch);
    if (target && target->top && (target->bitCount == 8 || target->bitCount == 24)) {
      // Half the int32_t range keeps a very long run's position representable; positions that far
      // out are clipped by the drawing functions.
      const int32_t p = int32_t(std::clamp<int64_t>(pen, INT32_MIN / 2, INT32_MAX / 2));
      if (vertical) {
        if (options.opaque) FillBlack(*target, int64_t(x) - in.cellHeight, p, x, int64_t(p) + g.advance);
        BlitMax(*target, g, x, p);
      } else {
        // Each cell is cleared just before its own glyph, so whatever the previous glyph pushed
        // into this cell is erased when the background is opaque.
        if (options.opaque) FillBlack(*target, p, y, int64_t(p) + g.advance, int64_t(y) + in.cellHeight);
        BlitMax(*target, g, p, y);
      }
    }
    pen += g.advance;
  }
  return int32_t(std::clamp<int64_t>(pen - (vertical ? y : x), 0, INT32_MAX));
}

}  // namespace

FontHandle CreateFont(const FontDesc& desc) {
  std::lock_guard guard(gLock);
  // Runs once, at the first CreateFont. A source installed before then takes precedence, and one
  // set or cleared later is not overridden, as the variable is not read again.
  static const bool fromEnvironment = [] {
    const char* glyphs = std::getenv("VELM_GLYPHS");
    if (glyphs && std::string_view(glyphs) == "synthetic" && !gSynthetic) {
      gSynthetic = CodePointGlyph;
      ForgetInstances();
    }
    return true;
  }();
  (void)fromEnvironment;
  HandleEntry entry;
  entry.desc = desc;
  entry.instance = MakeInstance(desc);
  entry.generation = gGeneration;
  if (!entry.instance) return 0;
  FontHandle handle = gNextHandle++;
  // 0 is skipped when the counter wraps, because it means no font.
  if (gNextHandle == 0) gNextHandle = 1;
  gHandles[handle] = std::move(entry);
  return handle;
}

void DeleteFont(FontHandle font) {
  std::lock_guard guard(gLock);
  // The instance and its glyphs stay, so making the same font for the next line finds them ready.
  gHandles.erase(font);
}

uint64_t FontIdentity(FontHandle font) {
  std::lock_guard guard(gLock);
  Instance* in = InstanceFor(font);
  return in ? in->identity : 0;
}

TextMetrics GetTextMetrics(FontHandle font) {
  std::lock_guard guard(gLock);
  TextMetrics m;
  if (Instance* in = InstanceFor(font)) {
    m.ascent = in->ascent;
    m.descent = in->descent;
    m.height = in->cellHeight;
    m.aveCharWidth = in->halfWidth;
    m.maxCharWidth = in->maxWidth;
  }
  return m;
}

TextSize GetTextExtent(FontHandle font, std::string_view text, TextEncoding encoding) {
  std::lock_guard guard(gLock);
  TextSize size;
  if (Instance* in = InstanceFor(font)) {
    // Anti-aliasing is left at its default, so measuring fills the grey entries of the cache;
    // two-level drawing keeps its own.
    TextOutOptions options;
    options.encoding = encoding;
    size.cx = DrawText(*in, nullptr, 0, 0, text, options);
    size.cy = in->cellHeight;
  }
  return size;
}

int32_t TextOut(FontHandle font, const GlyphTarget& target, int32_t x, int32_t y, std::string_view text,
                const TextOutOptions& options) {
  std::lock_guard guard(gLock);
  Instance* in = InstanceFor(font);
  return in ? DrawText(*in, &target, x, y, text, options) : 0;
}

TextCoverageImage RenderTextCoverage(FontHandle font, std::string_view text, TextEncoding encoding) {
  std::lock_guard guard(gLock);
  TextCoverageImage image;
  Instance* in = InstanceFor(font);
  if (!in) return image;
  TextOutOptions options;
  options.encoding = encoding;
  image.width = DrawText(*in, nullptr, 0, 0, text, options);
  image.height = in->cellHeight;
  image.ascent = in->ascent;
  // Beyond 64 Mi pixels the image is given up: at 24 rows, from a width of 2,796,203. The width
  // becomes 0 and the coverage empty, while height and ascent keep their values.
  if (int64_t(image.width) * image.height > (int64_t(64) << 20)) image.width = 0;
  image.coverage.assign(size_t(image.width) * size_t(image.height), 0);
  if (!image.coverage.empty()) {
    // One byte per pixel with no padding between rows, so the stride equals the width.
    GlyphTarget target{image.coverage.data(), image.width, image.width, image.height, 8};
    DrawText(*in, &target, 0, 0, text, options);
  }
  return image;
}

std::vector<FontFaceInfo> EnumJapaneseFaces() {
  std::lock_guard guard(gLock);
  return glyph_detail::ListJapaneseFaces();
}

std::string ResolvedFamily(std::string_view sjisFace) {
  std::lock_guard guard(gLock);
  std::string_view face = sjisFace;
  if (!face.empty() && face[0] == '@') face.remove_prefix(1);
  const ResolvedFace& resolved = ResolveFace(SjisToUtf8(face), false, false);
  // The family is reported only if the file really opens, since a resolved path alone does not
  // show that FreeType can use it.
  return OpenFace(resolved) ? resolved.family : std::string();
}

void SetSyntheticGlyphSource(SyntheticGlyphSource source) {
  std::lock_guard guard(gLock);
  gSynthetic = std::move(source);
  ForgetInstances();
}

std::vector<Rect> FullCellGlyph(uint32_t codePoint, int32_t cellWidth, int32_t cellHeight) {
  return {Rect{0, 0, cellWidth, cellHeight}};
}

std::vector<Rect> CodePointGlyph(uint32_t codePoint, int32_t cellWidth, int32_t cellHeight) {
  if (codePoint == 0x20 || codePoint == 0x3000) return {};
  // For 'A' (65) in an 8 x 16 cell: 65 % 4 = 1 puts the left edge at 1, 65 / 4 % 4 = 0 the top at
  // 0, and the margins leave right 7 and bottom 14.
  return {Rect{int32_t(codePoint % 4) * cellWidth / 8, int32_t(codePoint / 4 % 4) * cellHeight / 8,
               cellWidth - cellWidth / 8, cellHeight - cellHeight / 8}};
}

void ClearGlyphCache() {
  std::lock_guard guard(gLock);
  // Drops the instances as well, so existing handles work on but report a new identity.
  ForgetInstances();
}

bool UseFontConfiguration(const std::string& file) {
  std::lock_guard guard(gLock);
  // Done whether or not the configuration then loads; existing handles look up their faces again
  // at their next use.
  ForgetInstances();
  return glyph_detail::UseConfiguration(file);
}

}  // namespace velm::platform
