// The font file fontconfig picks for a family: the references of the glyph
// benchmarks open it with FreeType themselves.
#pragma once
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace velm::bench {

inline std::string FontFile(const char* family) {
  FcInit();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string path;
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}

// A FreeType face of the family at `pixels`, closed with its library.
struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // False, with the benchmark skipped, when the family's file does not open.
  bool Open(benchmark::State& state, const char* family, int pixels) {
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, FontFile(family).c_str(), 0, &face) != 0) {
      state.SkipWithError((std::string("no ") + family).c_str());
      return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    return true;
  }
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

}  // namespace velm::bench
