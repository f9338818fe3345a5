// A 40-character string image in two colours (the `:s` tag, oversampled
// glyphs at the text window's 26 x 26, bold, shadow) with the glyph caches
// warm, and a two-colour string sprite page (`logsp`); against drawing the
// same 40 glyphs straight with FreeType at 26 pixels and blending them into
// a colour image per colour and a mask.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "font_file.h"
#include "core/sjis_text.h"
#include "graphics/alpha.h"
#include "graphics/surface.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"
#include "text/glyph.h"
#include "text/string_sprite.h"
#include "text/text_window.h"

namespace {

using namespace velm;

// 40 characters of a story line.
const std::string& Line() {
  static const std::string line = SJ("むかしむかし、あるところにおじいさんとおばあさんが住んでいました。山へ柴刈りに、");
  return line;
}

struct World {
  World() {
    TextWindowSettings = TextWindowSettingsT{};
    textFontFace = SJ("ＭＳ ゴシック");
    CreateGlyphCanvas();
  }
};

void BM_StringImageTwoColoursWarm(benchmark::State& state) {
  static World world;
  const int32_t colours[kMaxStringImageColours] = {0xFFFFFF, 0xFF4020, -1};
  Surface s;
  RenderStringSprite(s, colours, Line(), 0, 0);
  for (auto _ : state) {
    RenderStringSprite(s, colours, Line(), 0, 0);
    benchmark::DoNotOptimize(s.dib.bits.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StringImageTwoColoursWarm);

void BM_StringSpritePageTwoColoursWarm(benchmark::State& state) {
  static World world;
  const int32_t colours[] = {0xFFFFFF, 0xFF4020};
  const TextWindowSettingsT& t = TextWindowSettings;
  const int32_t w = t.charsPerLine * t.charAdvance + 1 + 2, h = t.lines * t.lineAdvance + 2;
  Surface s;
  s.CreateSurface(2 * w * 2, h, 24);
  DrawStringSpriteCells(s, Line(), colours, w, h);
  for (auto _ : state) {
    DrawStringSpriteCells(s, Line(), colours, w, h);
    benchmark::DoNotOptimize(s.dib.bits.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StringSpritePageTwoColoursWarm);

// The same glyphs rendered by FreeType at their shown size and blended, per
// colour, into a colour image and once into a mask, as the tag's cells are.
void ref_FreeTypeStringImageTwoColours(benchmark::State& state) {
  bench::FreeTypeFace ft;
  if (!ft.Open(state, "IPAGothic", 26)) return;
  FT_Face face = ft.face;
  std::vector<uint32_t> codes;
  const std::string& line = Line();
  for (size_t i = 0; i + 1 < line.size(); i += 2) {
    const std::string u = platform::SjisToUtf8(line.substr(i, 2));
    codes.push_back((uint32_t(u[0]) & 0x0F) << 12 | (uint32_t(u[1]) & 0x3F) << 6 | (uint32_t(u[2]) & 0x3F));
  }
  const int32_t w = int32_t(codes.size()) * 26 + 1, h = 26;
  Surface out, image, mask;
  out.CreateSurface(2 * w * 2, h, 24);
  image.CreateSurface(w, h, 24);
  mask.CreateSurface(w, h, 24);
  const uint8_t colours[2][3] = {{255, 255, 255}, {0x20, 0x40, 0xFF}};
  auto blend = [&](Dib& dib, const FT_Bitmap& bm, int32_t left, const uint8_t* c) {
    for (uint32_t j = 0; j < bm.rows && int32_t(j) < h; ++j) {
      uint8_t* row = dib.Row(int32_t(j));
      for (uint32_t i = 0; i < bm.width; ++i) {
        const int32_t x = left + int32_t(i);
        if (x < 0 || x >= w) continue;
        const uint8_t cov = bm.buffer[j * uint32_t(bm.pitch) + i];
        uint8_t* p = row + x * 3;
        for (int k = 0; k < 3; ++k) p[k] = uint8_t(AlphaTable[p[k]][255 - cov] + AlphaTable[c[k]][cov]);
      }
    }
  };
  const uint8_t black[3] = {0, 0, 0};
  for (auto _ : state) {
    std::fill(mask.dib.bits.begin(), mask.dib.bits.end(), uint8_t(255));
    std::fill(image.dib.bits.begin(), image.dib.bits.end(), uint8_t(0));
    for (size_t k = 0; k < codes.size(); ++k) {
      FT_Load_Char(face, codes[k], FT_LOAD_RENDER | FT_LOAD_NO_BITMAP);
      blend(mask.dib, face->glyph->bitmap, int32_t(k) * 26 + face->glyph->bitmap_left, black);
    }
    for (int c = 0; c < 2; ++c) {
      for (size_t k = 0; k < codes.size(); ++k) {
        FT_Load_Char(face, codes[k], FT_LOAD_RENDER | FT_LOAD_NO_BITMAP);
        blend(image.dib, face->glyph->bitmap, int32_t(k) * 26 + face->glyph->bitmap_left, colours[c]);
      }
      out.BltIntoSurface(2 * w * c, 0, w, h, image, 0, 0);
      out.BltIntoSurface(2 * w * c + w, 0, w, h, mask, 0, 0);
    }
    benchmark::DoNotOptimize(out.dib.bits.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(ref_FreeTypeStringImageTwoColours);

}  // namespace

BENCHMARK_MAIN();
