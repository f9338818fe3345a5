// The font menu from a fontconfig configuration of the test's own (the IPA
// fonts only), the faces it accepts and its limit, the face a menu item
// chooses, and the font test image.
#include "text/font_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/main_window.h"
#include "core/menu_words.h"
#include "graphics/bmp.h"
#include "graphics/surface.h"
#include "graphics_test_util.h"
#include "platform/glyphs.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "test_backend.h"
#include "test_support.h"
#include "text/glyph.h"
#include "text/text_window.h"

namespace velm {
namespace {

using test::Sjis;

class FontMenuTest : public ::testing::Test {
 protected:
  FontMenuTest() {
    enginePtr = &engine_;
    LoadMainMenu(engine_);
    fontFaceCount = 0;
    for (std::string& face : FontFaceTable) face.clear();
    fontMenuCheckedId = kMenuDefaultFont;
  }
  ~FontMenuTest() override {
    platform::UseFontConfiguration("");
    enginePtr = nullptr;
    fontFaceCount = 0;
    for (std::string& face : FontFaceTable) face.clear();
    fontMenuCheckedId = kMenuDefaultFont;
    selectedFontFace.clear();
  }

  // The font popup's items: text (UTF-8) and command.
  std::vector<std::pair<std::string, uint32_t>> FontItems() {
    std::vector<std::pair<std::string, uint32_t>> items;
    const platform::MenuHandle fonts = platform::GetSubMenu(engine_.menu, 1);
    for (const platform::MenuItem& item : platform::GetMenuItems(fonts)) {
      items.emplace_back(platform::SjisToUtf8(item.text), item.id);
    }
    return items;
  }

  test::BackendScope scope_;
  Engine engine_;
  test::TempDir dir_;
};

// The four IPA faces, linked into a folder that a configuration of our own
// names as its only font folder.
bool WriteIpaOnlyConfiguration(const test::TempDir& dir, std::string& file) {
  namespace fs = std::filesystem;
  const char* const fonts[] = {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                               "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
                               "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",
                               "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf"};
  fs::create_directories(dir / "fonts");
  for (const char* font : fonts) {
    std::error_code error;
    if (!fs::exists(font)) return false;
    fs::create_symlink(font, dir / ("fonts/" + fs::path(font).filename().string()), error);
    if (error) return false;
  }
  dir.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                          "<dir>" + (dir / "fonts") + "</dir>\n<cachedir>" + (dir / "cache") +
                          "</cachedir>\n</fontconfig>\n");
  file = dir / "fonts.conf";
  return true;
}

TEST_F(FontMenuTest, TheMenuListsTheFixedPitchIpaFacesInTheirEnumerationOrder) {
  std::string conf;
  if (!WriteIpaOnlyConfiguration(dir_, conf)) GTEST_SKIP() << "the IPA fonts are not installed";
  ASSERT_TRUE(platform::UseFontConfiguration(conf));
  // Each face is followed by its "@" form; the proportional faces and the
  // "@" forms are counted but not listed.
  const std::vector<platform::FontFaceInfo> faces = platform::EnumJapaneseFaces();
  ASSERT_EQ(faces.size(), 8u);
  FillFontMenuInto(engine_.menu);
  EXPECT_EQ(fontFaceCount, 8);
  const std::vector<std::pair<std::string, uint32_t>> want = {
      {"IPAゴシック", uint32_t(FontMenuCommandId(4))},
      {"IPA明朝", uint32_t(FontMenuCommandId(6))},
      {"デフォルト", kMenuDefaultFont},
  };
  EXPECT_EQ(FontItems(), want);
  EXPECT_EQ(FontFaceTable[4], Sjis("IPAゴシック"));
  EXPECT_EQ(FontFaceTable[6], Sjis("IPA明朝"));
  for (int32_t i : {0, 1, 2, 3, 5, 7}) EXPECT_EQ(FontFaceTable[i], "") << i;

  // Filled again at the next run: the same items, once each.
  FillFontMenuInto(engine_.menu);
  EXPECT_EQ(FontItems(), want);

  // The chosen face is the text's from the next page, and it is the font drawn.
  MainWndProc(engine_.window, platform::WM_COMMAND, FontMenuCommandId(6), 0);
  EXPECT_EQ(selectedFontFace, Sjis("IPA明朝"));
  EXPECT_EQ(fontMenuCheckedId, FontMenuCommandId(6));
  EXPECT_EQ(platform::ResolvedFamily(selectedFontFace), "IPAMincho");
  // The Windows names a game asks for map to the same faces.
  EXPECT_EQ(platform::ResolvedFamily(Sjis("ＭＳ ゴシック")), "IPAGothic");
  EXPECT_EQ(platform::ResolvedFamily(Sjis("ＭＳ 明朝")), "IPAMincho");
  EXPECT_EQ(platform::ResolvedFamily(Sjis("ＭＳ Ｐ明朝")), "IPAPMincho");
}

TEST_F(FontMenuTest, OnlyFixedPitchOutlineFacesAmongTheFirst180AreAccepted) {
  const platform::MenuHandle menu = engine_.menu;
  struct Case {
    platform::FontFaceInfo face;
    bool listed;
  };
  const Case cases[] = {
      {{"Fixed", true, true}, true},
      {{"Proportional", false, true}, false},
      {{"Bitmap", true, false}, false},
      {{"@Fixed", true, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face.face);
    const int32_t index = fontFaceCount;
    EXPECT_TRUE(AddFontMenuItem(menu, c.face));
    EXPECT_EQ(fontFaceCount, index + 1) << "every face met is counted";
    EXPECT_EQ(platform::FindMenuItem(menu, uint32_t(FontMenuCommandId(index))) != nullptr, c.listed);
    EXPECT_EQ(FontFaceTable[index], c.listed ? c.face.face : "");
  }
  while (fontFaceCount < kFontMenuFaceLimit) EXPECT_TRUE(AddFontMenuItem(menu, {"Fixed", true, true}));
  EXPECT_TRUE(platform::FindMenuItem(menu, uint32_t(FontMenuCommandId(179))) != nullptr);
  EXPECT_FALSE(AddFontMenuItem(menu, {"Late", true, true})) << "the 181st face stops the enumeration";
  EXPECT_EQ(fontFaceCount, kFontMenuFaceLimit);
  EXPECT_EQ(platform::FindMenuItem(menu, uint32_t(FontMenuCommandId(180))), nullptr);
  // No item meets the text field's identifier or the menu's own commands.
  for (const platform::MenuItem& item : platform::GetMenuItems(platform::GetSubMenu(menu, 1))) {
    EXPECT_TRUE(item.id == kMenuDefaultFont || item.id >= uint32_t(kFontMenuIdBase)) << item.id;
  }
}

TEST_F(FontMenuTest, TheFontTestWritesItsCharactersIntoTestfontBmp) {
  platform::SetSyntheticGlyphSource(platform::CodePointGlyph);
  test::CurrentDirScope cwd(dir_.path());
  dir_.Write("testfont.bmp", "old");
  RenderTestFont(Sjis("ＭＳ ゴシック"), 16, 32);
  platform::SetSyntheticGlyphSource({});
  const std::string bytes = dir_.Read("testfont.bmp");
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  auto le32 = [&](size_t at) {
    return int32_t(uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                   uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
  };
  EXPECT_EQ(le32(18), 912);
  EXPECT_EQ(le32(22), 32);
  EXPECT_EQ(uint8_t(bytes[28]), 24);
  EXPECT_EQ(std::string(kTestFontCharacters).size(), 57u);
  EXPECT_EQ(std::string(kTestFontCharacters).substr(37), "'.?!+-=*/<>[]^\\%&$\":");

  Dib dib;
  ASSERT_TRUE(LoadDibFile(dib, dir_ / "testfont.bmp"));
  const auto at = [&](int32_t x, int32_t y) {
    uint8_t bgr[3];
    DibPixelBgr(dib, x, y, bgr);
    return test::Bgr{bgr[0], bgr[1], bgr[2]};
  };
  const test::Bgr white{255, 255, 255}, black{0, 0, 0};
  // Each character a block in its own 16-pixel column, the space none.
  for (int32_t i = 1; i < 57; ++i) {
    EXPECT_EQ(at(16 * i + 12, 26), white) << i;
    EXPECT_EQ(at(16 * i + 15, 31), black) << i;
  }
  for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(at(x, 20), black) << x;

  // A size no bitmap can have leaves the file alone.
  RenderTestFont("", 0, 32);
  EXPECT_EQ(dir_.Read("testfont.bmp"), bytes);
}

}  // namespace
}  // namespace velm
