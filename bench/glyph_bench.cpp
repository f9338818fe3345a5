// Characters per second of DrawTextGlyph at the default 26 x 26 cell (bold,
// default shadow), with the glyph caches warm and cold, against a plain
// FreeType render of the same characters at 78 pixels (the oversampled size).
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "font_file.h"
#include "core/engine.h"
#include "core/sjis_text.h"
#include "graphics/surface.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"
#include "text/glyph.h"
#include "text/text_window.h"

namespace {

using namespace velm;

// Kana and the first-level kanji: the characters of a story.
std::vector<std::string> StoryCells() {
  std::vector<std::string> cells;
  for (int lead = 0x82; lead <= 0x97; ++lead) {
    if (lead >= 0x84 && lead <= 0x87) continue;  // Greek, Cyrillic, rules, specials
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      if ((lead == 0x82 || lead == 0x88) && trail < 0x9F) continue;  // Latin; the gap before the kanji
      if (lead == 0x83 && trail > 0x96) continue;
      const std::string cell{char(lead), char(trail)};
      const std::string utf8 = platform::SjisToUtf8(cell);
      if (utf8.size() != 3 || utf8 == "\xEF\xBF\xBD") continue;
      cells.push_back(cell);
    }
  }
  return cells;
}

const std::vector<std::string>& Cells() {
  static const std::vector<std::string> cells = StoryCells();
  return cells;
}

struct World {
  World() {
    ScreenSize = ScreenSizeT{640, 480};
    BackBuffer.CreateSurface(640, 480, 24);
    MakeTextLayers();
    TextWindowSettings = TextWindowSettingsT{};
    textFontFace = SJ("ＭＳ ゴシック");
    CreateTextFont(false, TextWindowSettings.bold != 0);
  }
};

void Draw(size_t k) {
  const std::string& cell = Cells()[k % Cells().size()];
  const int32_t col = int32_t(k % 23), line = int32_t((k / 23) % 16);
  DrawTextGlyph(cell, 21 + 26 * col, 16 + 28 * line, ColourRowsFor(255, 255, 255));
}

void BM_DrawTextGlyphWarm(benchmark::State& state) {
  static World world;
  const size_t n = 256;  // the distinct characters of a few pages
  for (size_t k = 0; k < n; ++k) Draw(k);
  size_t k = 0;
  for (auto _ : state) {
    Draw(k % n);
    ++k;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DrawTextGlyphWarm);

void BM_DrawTextGlyphCold(benchmark::State& state) {
  static World world;
  platform::ClearGlyphCache();
  ClearGlyphCoverageCache();
  size_t k = 0;
  for (auto _ : state) {
    // Every character drawn for the first time; the caches start again once
    // the set is used up.
    if (k == Cells().size()) {
      state.PauseTiming();
      platform::ClearGlyphCache();
      ClearGlyphCoverageCache();
      k = 0;
      state.ResumeTiming();
    }
    Draw(k);
    ++k;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DrawTextGlyphCold);

// FreeType alone: load and render each character at 78 pixels, no cache.
void ref_FreeTypeRender78(benchmark::State& state) {
  bench::FreeTypeFace ft;
  if (!ft.Open(state, "IPAGothic", 78)) return;
  FT_Face face = ft.face;
  std::vector<uint32_t> codes;
  for (const std::string& cell : Cells()) {
    const std::string u = platform::SjisToUtf8(cell);
    codes.push_back((uint32_t(u[0]) & 0x0F) << 12 | (uint32_t(u[1]) & 0x3F) << 6 | (uint32_t(u[2]) & 0x3F));
  }
  size_t k = 0;
  for (auto _ : state) {
    FT_Load_Char(face, codes[k % codes.size()], FT_LOAD_RENDER | FT_LOAD_NO_BITMAP);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    ++k;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(ref_FreeTypeRender78);

}  // namespace

BENCHMARK_MAIN();
