// The backlog seen from outside: the real binary, headless at 320x240 with
// synthetic glyphs, shows ten pages, and at the last click wait the wheel
// opens the viewer, which pages back and forth by the wheel and the arrows
// and closes on a right click.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "golden.h"
#include "harness.h"
#include "platform/png_writer.h"

namespace velm::test {
namespace {

// Page k (1 the newest) shows k characters.
std::string TenPages() {
  std::string script;
  for (int page = 10; page >= 1; --page) {
    for (int i = 0; i < page; ++i) script += "あ";
    script += "\\\n";
  }
  return script;
}

TEST(LookbackScript, TenPagesByTheWheelAndTheArrows) {
  ::setenv("VELM_GLYPHS", "synthetic", 1);
  TempDir game, out;
  // The arrows: 16 x 16, red (older) and blue (newer), bright when lit; the
  // top-left pixel is the transparent colour.
  const struct {
    const char* name;
    uint32_t colour;
  } arrows[] = {{"uoncur.bmp", 0xFF0000}, {"uoffcur.bmp", 0x800000}, {"doncur.bmp", 0x0000FF},
                {"doffcur.bmp", 0x000080}};
  for (const auto& a : arrows) {
    const uint32_t colour = a.colour;
    WritePicture(game, a.name, 16, 16, [colour](int32_t x, int32_t y) { return x == 0 && y == 0 ? 0 : colour; });
  }
  game.Write("0.txt", Sjis(";mode320\n*define\nlookbackcolor #40ff40\ngame\n*start\n" + TenPages() + "おわり@\nend\n"));
  std::string events;
  for (int i = 0; i < 10; ++i) events += "at " + std::to_string(1500 + 500 * i) + " click 5 5\n";
  // The viewer: back three pages by the wheel, one by the older arrow (at
  // the window's top right), forward one by the wheel.
  events +=
      "at 7000 move 100 100\nat 7100 wheel 1\nat 7300 wheel 1\nat 7500 wheel 1\nat 7700 wheel 1\n"
      "at 7900 move 310 8\nat 8000 click 310 8\nat 8200 wheel -1\nat 8400 move 100 100\n"
      "at 8600 shot " + (out / "page.png") + "\nat 8800 rclick 100 100\nat 9200 click 5 5\n";
  RunOptions options;
  options.events = events;
  const RunResult r = RunVelm(game.path(), options);
  ::unsetenv("VELM_GLYPHS");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("[lookback] view"), std::string::npos) << r.out;
  platform::WindowPicture p;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(out / "page.png", p, error)) << error;
  // Page 4 of the log (the wheel that opened the viewer showed page 1): four
  // characters, both arrows in their normal colours.
  const auto at = [&](int32_t x, int32_t y) { return p.pixels[size_t(y) * size_t(p.width) + size_t(x)] & 0xFFFFFF; };
  EXPECT_EQ(at(310, 8), 0x800000u);
  EXPECT_EQ(at(310, p.height - 8), 0x000080u);
  ExpectMatchesGolden(p, "tests/scripts/golden/lookback_320x240.png");
}

}  // namespace
}  // namespace velm::test
