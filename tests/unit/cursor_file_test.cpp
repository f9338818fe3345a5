// Cursor files written here byte by byte: the decoder's pictures, hot
// spots and animation steps, and its refusal of every size or offset that
// points outside the file.
#include "platform/cursor_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor_fixture.h"

namespace velm::platform {
namespace {

using namespace test::cursor_fixture;

// 2x2, 24 bits: bottom row red, then white under the mask (which inverts
// the screen there, drawn black); top row blue, then black under the mask
// (clear).
Picture TwoByTwo() {
  Picture p;
  // A row of two pixels is 6 bytes in the order blue, green, red, padded with two zeros to a
  // multiple of four. In the mask rows 0x40 is binary 01000000, which marks the second pixel.
  p.colorBits = std::string("\x00\x00\xFF\xFF\xFF\xFF\x00\x00", 8) + std::string("\xFF\x00\x00\x00\x00\x00\x00\x00", 8);
  p.maskBits = std::string("\x40\x00\x00\x00", 4) + std::string("\x40\x00\x00\x00", 4);
  return p;
}

bool Decode(const std::string& bytes, CursorImageSet& set, std::string& error) {
  return DecodeCursorFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), set, error);
}

TEST(CursorFile, AStaticCursorGivesItsPixelsTopDownAndItsHotSpot) {
  CursorImageSet set;
  std::string error;
  ASSERT_TRUE(Decode(CursorFile({{2, 2, 1, 0, Bitmap(TwoByTwo())}}), set, error)) << error;
  ASSERT_EQ(set.frames.size(), 1u);
  const CursorImage& c = set.frames[0];
  EXPECT_EQ(c.width, 2);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.hotX, 1);
  EXPECT_EQ(c.hotY, 0);
  // The alpha byte tells the two dark pixels apart: the clear one is 0 altogether, the inverting
  // one is opaque black.
  EXPECT_EQ(c.pixels, (std::vector<uint32_t>{0xFF0000FF, 0, 0xFFFF0000, 0xFF000000}));
  EXPECT_EQ(set.sequence, std::vector<uint32_t>{0});
}

TEST(CursorFile, PalettesAlphaAndTheEntryNearestTheCursorSize) {
  struct Case {
    const char* name;
    std::string file;
    uint32_t topLeft;
    int32_t width;
  };
  Picture mono;
  mono.bitCount = 1;
  mono.palette = {0x000000, 0xFFFFFF};
  // The highest bit is the leftmost pixel: 0x80 sets the first pixel of the bottom row, 0x40 the
  // second of the top row. The top left pixel therefore has index 0, opaque black.
  mono.colorBits = std::string("\x80\x00\x00\x00", 4) + std::string("\x40\x00\x00\x00", 4);
  mono.maskBits = std::string(8, '\0');
  Picture four = mono;
  four.bitCount = 4;
  four.palette = {0x000000, 0x123456};
  // Four bits could index sixteen colours; this count tells the decoder that the pixels start
  // after two palette entries.
  four.colorsUsed = 2;
  // Two pixels share a byte, the left one in the high four bits, so 0x01 in the top row is index 0
  // and then index 1.
  four.colorBits = std::string("\x10\x00\x00\x00", 4) + std::string("\x01\x00\x00\x00", 4);
  Picture alpha;
  alpha.bitCount = 32;
  // Bytes lie blue, green, red, alpha: the top row's 04 05 06 40 reads as 0x40060504. The colours
  // are expected back as stored, not multiplied by the alpha.
  alpha.colorBits = std::string("\x01\x02\x03\x80\x00\x00\x00\x00", 8) + std::string("\x04\x05\x06\x40\x00\x00\x00\x00", 8);
  Picture big = TwoByTwo();
  const Case cases[] = {
      // Bottom row first: the top row's second pixel is palette entry 1.
      {"1 bit", CursorFile({{2, 2, 0, 0, Bitmap(mono)}}), 0xFF000000, 2},
      {"4 bits, colours used", CursorFile({{2, 2, 0, 0, Bitmap(four)}}), 0xFF000000, 2},
      {"32 bits without a mask", CursorFile({{2, 2, 0, 0, Bitmap(alpha)}}), 0x40060504, 2},
      {"an icon file", CursorFile({{2, 2, 9, 9, Bitmap(big)}}, 1), 0xFF0000FF, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CursorImageSet set;
    std::string error;
    ASSERT_TRUE(Decode(c.file, set, error)) << error;
    EXPECT_EQ(set.frames[0].pixels[0], c.topLeft);
    EXPECT_EQ(set.frames[0].width, c.width);
  }
  // Of a 2x2 and a 32x32 picture, the 32x32 one; an icon points with its centre.
  Picture large;
  large.width = large.height = 32;
  // 32 pixels of 3 bytes are 96, already a multiple of four, so these rows need no padding; a mask
  // row of 32 bits takes 4 bytes.
  large.colorBits = std::string(32 * 96, '\x10');
  large.maskBits = std::string(32 * 4, '\0');
  CursorImageSet set;
  std::string error;
  ASSERT_TRUE(Decode(CursorFile({{2, 2, 0, 0, Bitmap(big)}, {32, 32, 0, 0, Bitmap(large)}}, 1), set, error)) << error;
  EXPECT_EQ(set.frames[0].width, 32);
  // The directory entry says 0, so the 16 can only come from half the width.
  EXPECT_EQ(set.frames[0].hotX, 16);
  EXPECT_EQ(set.frames[0].pixels[0], 0xFF101010u);
}

TEST(CursorFile, BadSizesAndOffsetsAreRefused) {
  const std::string good = CursorFile({{2, 2, 0, 0, Bitmap(TwoByTwo())}});
  // Overwrites bytes without changing the length, so just the chosen field is wrong. The file
  // header takes 6 bytes, with the type at 2 and the count at 4. One 16-byte directory entry
  // follows, with the picture's length at 6 + 8 and its offset at 6 + 12. The picture header then
  // starts at 22, with the width at 22 + 4 and the compression at 22 + 16.
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  std::string hugeCount;
  // 65535 entries of 16 bytes would need about a million bytes of directory.
  U16(hugeCount, 0xFFFF);
  std::string farOffset;
  U32(farOffset, 0x7FFFFFF0);
  std::string longImage;
  // In 32 bits 22 + 0xFFFFFFFF wraps to 21, so a bounds check on the wrapped sum would let this
  // length pass.
  U32(longImage, 0xFFFFFFFF);
  std::string wide;
  // At 24 bits a pixel the row size for this width no longer fits in 32 bits.
  U32(wide, 0x7FFFFFFF);
  std::string palette;
  U32(palette, 0x10000);
  Picture eight = TwoByTwo();
  eight.bitCount = 8;
  // Eight bits can index 256 colours at most.
  eight.colorsUsed = 300;
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not a cursor", "hello world, this is text"},
      {"type 3", patched(2, std::string("\x03\x00", 2))},
      {"no entries", patched(4, std::string("\x00\x00", 2))},
      {"a directory past the end", patched(4, hugeCount)},
      {"an offset past the end", patched(6 + 12, farOffset)},
      {"a length past the end", patched(6 + 8, longImage)},
      {"a huge width", patched(22 + 4, wide)},
      {"cut inside the mask", good.substr(0, good.size() - 3)},
      {"cut inside the header", good.substr(0, 22 + 20)},
      {"more colours than the bits hold", CursorFile({{2, 2, 0, 0, Bitmap(eight)}})},
      {"a compressed picture", patched(22 + 16, std::string("\x01", 1))},
      {"a PNG picture", CursorFile({{2, 2, 0, 0, std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\0')}})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // A fresh set for each case, so frames added before a failure would show up below.
    CursorImageSet set;
    std::string error;
    EXPECT_FALSE(Decode(bytes, set, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(set.frames.empty());
  }
}

// An animated cursor: the "anih" header, optional "rate" and "seq " lists
// and a LIST "fram" of cursor files.
struct Ani {
  // With zero steps the frames play once each in file order. A jiffy is 1/60 second, so 6 of them
  // are 100 ms. Flag 1 says that the frames are cursor files; the decoder refuses 0.
  uint32_t frames = 2, steps = 0, jiffies = 6, flags = 1;
  std::vector<uint32_t> rate, seq;
  // Kept apart from the header's frame count, so that a file can promise more frames than it
  // holds.
  int frameFiles = 2;
};

std::string AniFile(const Ani& a) {
  // Nine 32-bit fields make the 36 bytes that the first field states.
  std::string header;
  U32(header, 36);
  U32(header, a.frames);
  U32(header, a.steps);
  for (int i = 0; i < 4; ++i) U32(header, 0);
  U32(header, a.jiffies);
  U32(header, a.flags);
  std::string body = "ACON" + Chunk("anih", header);
  auto list = [](const std::vector<uint32_t>& v) {
    std::string s;
    for (uint32_t x : v) U32(s, x);
    return s;
  };
  if (!a.rate.empty()) body += Chunk("rate", list(a.rate));
  if (!a.seq.empty()) body += Chunk("seq ", list(a.seq));
  std::string frames = "fram";
  for (int i = 0; i < a.frameFiles; ++i) {
    Picture p = TwoByTwo();
    p.colorBits[0] = char(i);  // tells the frames apart
    // The frame number is also the hot spot's x, so hotX tells which frame was decoded.
    frames += Chunk("icon", CursorFile({{2, 2, uint16_t(i), 0, Bitmap(p)}}));
  }
  body += Chunk("LIST", frames);
  std::string s = "RIFF";
  // The RIFF size counts what follows it, ACON included, so the body has to be complete first.
  U32(s, uint32_t(body.size()));
  return s + body;
}

TEST(CursorFile, AnAnimatedCursorKeepsItsFramesStepsAndRates) {
  CursorImageSet set;
  std::string error;
  ASSERT_TRUE(Decode(AniFile({}), set, error)) << error;
  ASSERT_EQ(set.frames.size(), 2u);
  EXPECT_EQ(set.frames[1].hotX, 1);
  EXPECT_EQ(set.sequence, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(set.durationsMs, (std::vector<uint32_t>{100, 100}));

  Ani ordered;
  // Three steps over two frames: seq names the frame of each step and rate its time, so 3 jiffies
  // give 50 ms and 60 give 1000. One jiffy is 16.67 ms, cut to 16.
  ordered.steps = 3;
  ordered.seq = {1, 0, 1};
  ordered.rate = {3, 0, 60};
  // The set still holds the first animation, so this also shows that decoding replaces earlier
  // contents.
  ASSERT_TRUE(Decode(AniFile(ordered), set, error)) << error;
  EXPECT_EQ(set.sequence, (std::vector<uint32_t>{1, 0, 1}));
  // A step of no time lasts one jiffy.
  EXPECT_EQ(set.durationsMs, (std::vector<uint32_t>{50, 16, 1000}));
}

TEST(CursorFile, BadAnimationsAreRefused) {
  Ani badSeq;
  // Two frames are numbered 0 and 1, so 2 is the first index past them.
  badSeq.seq = {0, 2};
  Ani shortRate;
  shortRate.steps = 3;
  shortRate.rate = {1};
  Ani missingFrame;
  missingFrame.frameFiles = 1;
  Ani rawFrames;
  rawFrames.flags = 0;
  Ani hugeSteps;
  // Without a rate or seq list no chunk length contradicts this count, so the decoder must reject
  // the number itself.
  hugeSteps.steps = 0x7FFFFFFF;
  std::string overlong = AniFile({});
  // Offset 16 comes after RIFF, its size, ACON and the chunk name, four bytes each. The bytes are
  // 0x7FFFFFF0, low byte first.
  overlong.replace(16, 4, std::string("\xF0\xFF\xFF\x7F", 4));  // the anih length
  // The last literal is split before ACON because A and C are hex digits and would be read as part
  // of the escape in front of them.
  const std::pair<const char*, std::string> cases[] = {
      {"a step past the frames", AniFile(badSeq)},
      {"a rate list shorter than the steps", AniFile(shortRate)},
      {"fewer frames than named", AniFile(missingFrame)},
      {"frames that are not cursors", AniFile(rawFrames)},
      {"a hostile step count", AniFile(hugeSteps)},
      {"a chunk past the end", overlong},
      {"only the RIFF header", std::string("RIFF\x04\x00\x00\x00" "ACON", 12)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    CursorImageSet set;
    std::string error;
    EXPECT_FALSE(Decode(bytes, set, error));
    EXPECT_TRUE(set.frames.empty());
  }
}

}  // namespace
}  // namespace velm::platform

#include "platform/display.h"
#include "test_backend.h"
#include "test_support.h"

namespace velm::platform {
namespace {

// What the backend is asked to show.
class CursorBackend : public test::TestBackend {
 public:
  // Notes the frame count and keeps no pointer, so the record does not depend on how long the
  // cursor lives.
  void ShowCursorImage(const CursorImageSet* cursor) override { shown.push_back(cursor ? cursor->frames.size() : 0); }
  std::vector<size_t> shown;  // frames of each cursor shown, 0 for the arrow
};

TEST(CursorFile, SetCursorShowsALoadedCursorAndTheArrowComesBackAtOnce) {
  CursorBackend backend;
  SetBackend(&backend);
  ResetDisplay();
  test::TempDir dir;
  dir.Write("a.ani", AniFile({}));
  dir.Write("bad.cur", "junk");
  const CursorHandle animated = LoadCursorFromFile(dir / "a.ani");
  ASSERT_NE(animated, 0u);
  EXPECT_EQ(LoadCursorFromFile(dir / "bad.cur"), 0u);
  EXPECT_EQ(LoadCursorFromFile(dir / "missing.cur"), 0u);
  SetCursor(animated);
  SetCursor(animated);  // no change, nothing to show again
  EXPECT_EQ(CurrentCursor(), animated);
  SetCursor(0);
  EXPECT_EQ(CurrentCursor(), 0u);
  // Three SetCursor calls leave two records, and neither the reset nor the loads, failed ones
  // included, showed anything.
  EXPECT_EQ(backend.shown, (std::vector<size_t>{2, 0}));
  // Loading again and again keeps a bounded few, never the one shown.
  SetCursor(animated);
  CursorHandle last = 0;
  for (int i = 0; i < 40; ++i) last = LoadCursorFromFile(dir / "a.ani");
  // Switching away first makes the next call a real change, so the old handle has to be found
  // again after forty further loads.
  SetCursor(last);
  SetCursor(animated);
  EXPECT_EQ(CurrentCursor(), animated);
  // The first loads are gone: their handle sets the arrow.
  SetCursor(animated + 1);
  EXPECT_EQ(CurrentCursor(), 0u);
  ResetDisplay();
  // The backend is a local of this test, so it must be detached before the function returns.
  SetBackend(nullptr);
}

}  // namespace
}  // namespace velm::platform
