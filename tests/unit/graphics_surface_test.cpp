/*
 * Pins down the alpha multiplication table, the bitmap container with its BMP writer and reader,
 * and the surface built on top of it. The file tests save a small Dib into a temporary folder,
 * then load the raw bytes with Bytes and decode header fields with U32, so the layout is checked
 * without leaning on the reader; one test closes the loop through LoadDibFile. The surface tests
 * paint tiny pictures with the shared helpers and look at single pixels on either side of an edge.
 * Pixels compare in blue, green, red order, and Row(0) is the top row although storage runs bottom
 * first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/alpha.h"
#include "graphics/bmp.h"
#include "graphics/surface.h"
#include "graphics_test_util.h"
#include "test_support.h"

namespace velm {
namespace {

using test::Bgr;
using test::PixelAt;

TEST(AlphaTableTest, EveryEntryIsTheTruncatedProduct) {
  for (int a = 0; a < 256; ++a) {
    // ASSERT stops at the first wrong pair, so a broken table gives one failure naming a and b
    // instead of thousands.
    for (int b = 0; b < 256; ++b) ASSERT_EQ(AlphaTable[a][b], a * b / 255) << a << "," << b;
  }
  EXPECT_EQ(AlphaTable[128][255], 128);
  EXPECT_EQ(AlphaTable[255][255], 255);
  // 1 * 254 is below 255 and so vanishes, where rounding would give 1.
  EXPECT_EQ(AlphaTable[1][254], 0);
  EXPECT_EQ(AlphaTable[254][254], 253);  // 253.0039: truncated, not rounded
}

// The vector blends divide in 16-bit lanes as ((x + 1) * 257) >> 16.
TEST(AlphaTableTest, SixteenBitLaneDivisionIsExactForEveryProduct) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const uint32_t x = uint32_t(a * b);
      const uint16_t lane = uint16_t(x + 1);  // fits: at most 65026
      // The step falls exactly at a multiple of 255: x = 254 gives 255 * 257 = 65535, shifted to
      // 0, and x = 255 gives 256 * 257 = 65792, shifted to 1.
      ASSERT_EQ((uint32_t(lane) * 257) >> 16, x / 255) << a << "," << b;
    }
  }
}

// Going from char to uint8_t keeps bytes from 0x80 up positive where char is signed, so they
// compare equal to plain numbers.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
// Reads little-endian and without a bounds check: at + 3 must lie inside b. The top byte is made
// unsigned before its shift, since 0x80 << 24 does not fit an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(SaveDibFileTest, TwentyFourBitThreeByTwoIsSeventyEightBytesBottomRowFirst) {
  test::TempDir dir;
  Dib dib;
  dib.CreateDib(3, 2, 24);
  // Nine bytes are the three pixels of a row; the three padding bytes behind them are not touched.
  for (int i = 0; i < 9; ++i) {
    dib.Row(0)[i] = uint8_t(0x10 + i);  // top row
    dib.Row(1)[i] = uint8_t(0x20 + i);  // bottom row
  }
  const std::string path = dir / "out.bmp";
  ASSERT_TRUE(dib.SaveDibFile(path));
  const std::vector<uint8_t> f = Bytes(test::ReadFile(path));
  // 14 + 40 header bytes and two rows of 12 make 78.
  ASSERT_EQ(f.size(), 78u);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(U32(f, 2), 78u);
  EXPECT_EQ(U32(f, 6), 0u);
  EXPECT_EQ(U32(f, 10), 54u);
  EXPECT_EQ(U32(f, 14), 40u);
  EXPECT_EQ(U32(f, 18), 3u);
  EXPECT_EQ(U32(f, 22), 2u);
  EXPECT_EQ(f[26] | f[27] << 8, 1);
  EXPECT_EQ(f[28] | f[29] << 8, 24);
  EXPECT_EQ(U32(f, 30), 0u);  // compression
  EXPECT_EQ(U32(f, 34), 0u);  // sizeImage
  EXPECT_EQ(U32(f, 46), 0u);  // clrUsed
  EXPECT_EQ(U32(f, 50), 0u);  // clrImportant
  // Bottom row first, each padded from 9 to 12 bytes.
  EXPECT_EQ(f[54], 0x20);
  // The bottom row's last pixel byte is at 54 + 8; the top row starts at 54 + 12 = 66 and ends its
  // pixels at 74.
  EXPECT_EQ(f[62], 0x28);
  EXPECT_EQ(f[66], 0x10);
  EXPECT_EQ(f[74], 0x18);
}

TEST(SaveDibFileTest, EightBitPaletteCountAndOffsets) {
  test::TempDir dir;
  struct Case {
    uint32_t clrUsed;
    // Palette entries expected in the file; a clrUsed of 0 stands for all 256.
    uint32_t entries;
  } cases[] = {{0, 256}, {5, 5}, {256, 256}};
  for (const Case& c : cases) {
    Dib dib;
    dib.CreateDib(2, 1, 8);
    for (int i = 0; i < 1024; ++i) dib.palette()[i] = uint8_t(i * 7);
    dib.bits[0] = 3;
    dib.infoHeader.clrUsed = c.clrUsed;
    // The name is reused on purpose of size: the first round leaves 1082 bytes and the second must
    // leave 78, so old content may not survive a save.
    const std::string path = dir / "p.bmp";
    ASSERT_TRUE(dib.SaveDibFile(path));
    const std::vector<uint8_t> f = Bytes(test::ReadFile(path));
    const uint32_t offBits = 54 + 4 * c.entries;
    // Two 8-bit pixels pad to one row of 4 bytes. With 5 entries the pixels start at 54 + 20 = 74.
    ASSERT_EQ(f.size(), offBits + 4) << c.clrUsed;
    EXPECT_EQ(U32(f, 10), offBits);
    EXPECT_EQ(U32(f, 2), offBits + 4);
    // The header keeps the count as it was set; 0 is not replaced by 256.
    EXPECT_EQ(U32(f, 46), c.clrUsed);
    EXPECT_EQ(f[54 + 4], uint8_t(4 * 7));  // entry 1, blue
    EXPECT_EQ(f[offBits], 3);
  }
  // clrUsed 0 gives offBits 1078.
  Dib dib;
  dib.CreateDib(1, 1, 8);
  ASSERT_TRUE(dib.SaveDibFile(dir / "q.bmp"));
  EXPECT_EQ(U32(Bytes(test::ReadFile(dir / "q.bmp")), 10), 1078u);
}

TEST(SaveDibFileTest, WrittenFilesReadBackThroughTheBmpReader) {
  test::TempDir dir;
  Dib dib;
  dib.CreateDib(5, 3, 24);
  for (size_t i = 0; i < dib.bits.size(); ++i) dib.bits[i] = uint8_t(i * 13);
  ASSERT_TRUE(dib.SaveDibFile(dir / "r.bmp"));
  Dib back;
  ASSERT_TRUE(LoadDibFile(back, dir / "r.bmp"));
  ASSERT_TRUE(back.HasImage());
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  // Five pixels are 15 bytes in a stride of 16, so the padding byte, which the fill above also
  // set, is left out.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(std::memcmp(back.Row(r), dib.Row(r), 15), 0) << r;
  // A folder that does not exist makes the save return false.
  EXPECT_FALSE(dib.SaveDibFile(dir / "missing-folder/x.bmp"));
}

TEST(DibTest, CreateDibIsBlackWithTheDepthsPaletteAndRefusesBadSizes) {
  Dib dib;
  dib.CreateDib(3, 2, 24);
  EXPECT_TRUE(dib.HasImage());
  // 3 * 24 bits are 9 bytes, rounded up to a multiple of 4.
  EXPECT_EQ(dib.Stride(), 12);
  EXPECT_EQ(dib.imageSize, 24);
  EXPECT_EQ(dib.paletteSize, 0);
  EXPECT_EQ(dib.DibRowOffset(0), 12);  // the top row is stored last
  for (uint8_t b : dib.bits) EXPECT_EQ(b, 0);
  const struct {
    int32_t bitCount, palette;
  } depths[] = {{1, 2}, {4, 16}, {8, 256}, {16, 0}, {32, 0}};
  for (const auto& d : depths) {
    // The same Dib goes through all depths, so the 256 entries of the 8-bit round must be gone
    // again at 16 bits.
    dib.CreateDib(4, 4, d.bitCount);
    EXPECT_EQ(dib.paletteSize, d.palette) << d.bitCount;
    // paletteSize counts entries while info counts bytes: 40 + 4 * 256 = 1064 at 8 bits.
    EXPECT_EQ(dib.info.size(), 40u + 4 * d.palette);
  }
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {4, -3}, {100000, 100000}}) {
    // The first refused size meets a Dib still holding the 4 x 4 image, which has to be dropped
    // rather than kept.
    dib.CreateDib(w, h, 24);
    EXPECT_FALSE(dib.HasImage()) << w << "x" << h;
  }
  // A stride times a height past 2^63 wraps to a negative signed size, which
  // no "over the limit" test catches; the largest legal sizes still work.
  const struct {
    // 16384 * 4 * 4096 = 268435456 bytes are still made; one row more is refused.
    int32_t w, h, bitCount;
    bool made;
  } sizes[] = {
      {INT32_MAX, INT32_MAX, 16, false}, {INT32_MAX, INT32_MAX, 24, false}, {INT32_MAX, INT32_MAX, 32, false},
      {INT32_MAX, 2, 32, false},         {1, INT32_MAX, 1, false},          {16384, 4096, 32, true},
      {16384, 4097, 32, false},
  };
  for (const auto& s : sizes) {
    dib.CreateDib(s.w, s.h, s.bitCount);
    EXPECT_EQ(dib.HasImage(), s.made) << s.w << "x" << s.h << "x" << s.bitCount;
    EXPECT_EQ(dib.bits.size(), s.made ? size_t(DibStride(s.w, s.bitCount)) * size_t(s.h) : 0u);
    if (!s.made) {
      // The last case follows a bitmap that was made, so a size left over from it would show here.
      EXPECT_EQ(dib.infoHeader.sizeImage, 0u);
    }
  }
}

TEST(DibTest, RowsFromADecoderAreTakenAsTheyAre) {
  // 3 x 2 at 24 bits: rows of 12 bytes; a longer buffer is cut to the bitmap.
  std::vector<uint8_t> rows(30);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i);
  // Noted before the move: the same address afterwards proves that the buffer was taken over, not
  // copied. Cutting a vector from 30 to 24 bytes does not reallocate.
  const uint8_t* storage = rows.data();
  Dib dib;
  ASSERT_TRUE(DibFromBgrRows(dib, 3, 2, std::move(rows)));
  EXPECT_EQ(dib.bits.data(), storage);
  EXPECT_EQ(dib.bits.size(), 24u);
  EXPECT_EQ(dib.imageSize, 24);
  EXPECT_EQ(dib.BitCount(), 24);
  EXPECT_EQ(dib.Row(0)[0], 12);  // the top row is stored last
  // Rows too short for the sizes, or sizes the bitmap cannot have.
  const struct {
    int32_t w, h;
    // Bytes handed over; 23 is one short of the 2 * 12 that 3 x 2 needs.
    size_t have;
  } refused[] = {{3, 2, 23}, {0, 2, 24}, {3, -2, 24}, {INT32_MAX, INT32_MAX, 24}};
  for (const auto& r : refused) {
    Dib d;
    // Starts with an image so that a refusal is seen to clear it.
    d.CreateDib(1, 1, 24);
    EXPECT_FALSE(DibFromBgrRows(d, r.w, r.h, std::vector<uint8_t>(r.have))) << r.w << "x" << r.h;
    EXPECT_FALSE(d.HasImage());
  }
}

TEST(SurfaceTest, DefaultsAndLifecycle) {
  Surface s;
  EXPECT_EQ(s.transMode, 3);
  EXPECT_EQ(s.alpha, -1);
  EXPECT_EQ(s.cellCount, 1);
  EXPECT_EQ(s.cellStep, 1);
  EXPECT_FALSE(s.dc);

  // With no image, FreeSurfaceDC does nothing at all.
  s.name = "kept";
  s.premultiplied = 1;
  s.FreeSurfaceDC();
  EXPECT_EQ(s.name, "kept");
  EXPECT_EQ(s.premultiplied, 1);

  // With one it empties the name and premultiplied, keeping mode and cells.
  s.CreateSurface(4, 4, 24);
  s.name = "img";
  s.transMode = 1;
  s.alpha = 40;
  s.cellCount = 2;
  s.cell = 1;
  s.FreeSurfaceDC();
  EXPECT_TRUE(s.name.empty());
  EXPECT_EQ(s.premultiplied, 0);
  EXPECT_FALSE(s.HasImage());
  EXPECT_EQ(s.transMode, 1);
  EXPECT_EQ(s.alpha, 40);
  EXPECT_EQ(s.cellCount, 2);

  s.CreateSurface(2, 2, 24);
  s.cellIntervals = {1, 2};
  s.cellInterval = -1;
  s.loopMode = 2;
  s.lastFrameTime = 77;
  s.name = "x";
  // Unlike FreeSurfaceDC, this also restores mode, alpha, cells and animation. transMode 1, alpha
  // 40, cell 1 and cellCount 2 are still set from the steps above, so the checks below have
  // something to undo.
  s.ResetSurface();
  EXPECT_FALSE(s.HasImage());
  EXPECT_TRUE(s.name.empty());
  EXPECT_EQ(s.transMode, 3);
  EXPECT_EQ(s.alpha, -1);
  EXPECT_EQ(s.cell, 0);
  EXPECT_EQ(s.cellCount, 1);
  EXPECT_EQ(s.cellInterval, 0);
  EXPECT_TRUE(s.cellIntervals.empty());
  EXPECT_EQ(s.loopMode, 0);
  EXPECT_EQ(s.lastFrameTime, 0u);
}

TEST(SurfaceTest, CellWidth) {
  Surface s;
  s.CreateSurface(300, 10, 24);
  s.cellCount = 3;
  s.transMode = 1;
  // Mode 1 halves the width before dividing: 300 / 2 / 3 = 50.
  EXPECT_EQ(s.SurfaceCellWidth(), 50);
  s.transMode = 0;
  EXPECT_EQ(s.SurfaceCellWidth(), 100);
  EXPECT_EQ(s.CellLeft(2), 200);
  s.cellCount = 7;  // 300 / 7 = 42
  EXPECT_EQ(s.SurfaceCellWidth(), 42);
  s.cellCount = 0;  // never a division by zero
  EXPECT_EQ(s.SurfaceCellWidth(), 0);
}

TEST(SurfaceTest, FillForgetsTheNameAndClipsToTheBitmap) {
  Surface s;
  test::Make24(s, 4, 3, {9, 9, 9});
  s.name = "bg.bmp";
  // The arguments are edges, not sizes: columns -5 to 3 and rows 1 to 50 shrink to columns 0 to 2
  // and rows 1 to 2 of the 4 x 3 bitmap.
  s.FillSurfaceRect(-5, 1, 3, 50, 0x00332211);  // GDI colour: red 0x11
  EXPECT_TRUE(s.name.empty());
  EXPECT_EQ(PixelAt(s, 0, 0), (Bgr{9, 9, 9}));
  EXPECT_EQ(PixelAt(s, 0, 1), (Bgr{0x33, 0x22, 0x11}));
  EXPECT_EQ(PixelAt(s, 2, 2), (Bgr{0x33, 0x22, 0x11}));
  EXPECT_EQ(PixelAt(s, 3, 2), (Bgr{9, 9, 9}));  // right is exclusive
}

TEST(SurfaceTest, BltClipsBothSidesAndConvertsPalettes) {
  Surface src, dst;
  test::Make8(src, 3, 2);
  src.dib.Row(0)[0] = 10;
  src.dib.Row(0)[1] = 20;
  src.dib.Row(1)[2] = 30;
  test::Make24(dst, 4, 4, {1, 1, 1});
  // From (-1, 0): the column left of the source stays as it was.
  dst.BltIntoSurface(0, 0, 4, 4, src, -1, 0);
  EXPECT_EQ(PixelAt(dst, 0, 0), (Bgr{1, 1, 1}));
  // Source column 0 lands at x = 1, and index 10 goes through the palette of Make8 as (10, 255 -
  // 10, 10 / 2).
  EXPECT_EQ(PixelAt(dst, 1, 0), (Bgr{10, 245, 5}));
  EXPECT_EQ(PixelAt(dst, 2, 0), (Bgr{20, 235, 10}));
  EXPECT_EQ(PixelAt(dst, 3, 1), (Bgr{30, 225, 15}));
  EXPECT_EQ(PixelAt(dst, 1, 2), (Bgr{1, 1, 1}));  // below the source
  // Off the destination: nothing written anywhere else.
  dst.BltIntoSurface(3, 3, 10, 10, src, 0, 0);
  // Only the source's top left pixel falls inside, on the last corner of the destination.
  EXPECT_EQ(PixelAt(dst, 3, 3), (Bgr{10, 245, 5}));
}

}  // namespace
}  // namespace velm
