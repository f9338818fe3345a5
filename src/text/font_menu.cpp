#include "text/font_menu.h"

#include <cstring>

#include "core/engine.h"
#include "core/menu_words.h"
#include "graphics/surface.h"
#include "text/glyph.h"
#include "text/text.h"

namespace velm {

const char kTestFontCharacters[] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'.?!+-=*/<>[]^\\%&$\":";
static_assert(sizeof(kTestFontCharacters) == 57 + 1);

bool AddFontMenuItem(platform::MenuHandle menu, const platform::FontFaceInfo& face) {
  if (fontFaceCount >= kFontMenuFaceLimit) return false;
  // The text is drawn in cells of one width and by outline: a proportional
  // or bitmap face would break the layout, a "@" face lies on its side.
  const bool accepted = face.trueType && face.fixedPitch && !face.face.empty() && face.face[0] != '@';
  if (accepted) {
    FontFaceTable[fontFaceCount] = face.face;
    InsertFontMenuItem(menu, fontFaceCount, face.face);
  }
  if (fontFaceCount < kFontFaceCountLimit) ++fontFaceCount;
  return true;
}

void FillFontMenuInto(platform::MenuHandle menu) {
  fontFaceCount = 0;
  for (std::string& entry : FontFaceTable) entry.clear();
  for (const platform::FontFaceInfo& face : platform::EnumJapaneseFaces()) {
    if (!AddFontMenuItem(menu, face)) break;
  }
}

void FillFontMenu() {
  if (enginePtr) FillFontMenuInto(enginePtr->menu);
}

void RenderTestFont(const std::string& face, int32_t w, int32_t h) {
  constexpr int32_t kCount = int32_t(sizeof(kTestFontCharacters) - 1);
  Surface image;
  if (int64_t(w) * kCount <= INT32_MAX) image.CreateSurface(kCount * w, h, 24);
  platform::FontDesc desc;
  desc.height = h;
  desc.width = w;
  desc.weight = 100;
  desc.fixedPitch = true;
  desc.face = face;
  const platform::FontHandle font = platform::CreateFont(desc);
  if (image.HasImage() && font) {
    Dib& dib = image.dib;
    const platform::GlyphTarget target{dib.Row(0), -int64_t(dib.Stride()), dib.width, dib.height, 24};
    for (int32_t i = 0; i < kCount; ++i) {
      platform::TextOut(font, target, i * w, 0, std::string_view(kTestFontCharacters + i, 1));
    }
  }
  // A size no bitmap can have writes no file, as the bitmap cannot be made.
  if (image.HasImage()) image.dib.SaveDibFile("testfont.bmp");
  if (font) platform::DeleteFont(font);
}

}  // namespace velm
