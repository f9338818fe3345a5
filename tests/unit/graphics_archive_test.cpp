// Images that only an archive holds, loaded through the real archive
// readers: LZSS bitmaps, spb pictures and stored JPEGs, before and after the
// directory is built, with and without leading bytes.
#include <gtest/gtest.h>

#include <cstdio>

#include "archive_fixture.h"
#include "test_support.h"
#include "graphics/image_load.h"
#include "graphics/surface.h"
#include "graphics_test_util.h"
#include "platform/files.h"

namespace velm {
namespace {

// Blue follows x, green follows y and red their sum, so flipped, mirrored or shifted rows give
// different pixels. At 7 x 5 the largest values are 180 and 160, so no channel wraps. The widths 7
// and 3 give rows of 21 and 9 bytes, which a BMP pads to 24 and 12.
Surface Pattern(int32_t w, int32_t h) {
  Surface s;
  s.CreateSurface(w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) test::SetPixel(s, x, y, {uint8_t(x * 30), uint8_t(y * 40), uint8_t(x + y)});
  }
  return s;
}

// Goes through a scratch file in the working directory. A failed read is recorded but does not
// stop the test.
std::string BmpBytes(const Surface& s) {
  s.dib.SaveDibFile("tmp.bmp");
  std::string bytes;
  EXPECT_TRUE(platform::ReadFileBinary("tmp.bmp", bytes));
  std::remove("tmp.bmp");
  return bytes;
}

pack::RgbImage Rgb(const Surface& s) {
  pack::RgbImage image;
  image.width = s.dib.width;
  image.height = s.dib.height;
  image.bgr.resize(size_t(image.width) * size_t(image.height) * 3);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const test::Bgr c = test::PixelAt(s, x, y);
      for (int k = 0; k < 3; ++k) image.at(x, y, k) = c[size_t(k)];
    }
  }
  return image;
}

// Sizes are checked before pixels, so the loops stay inside both images. A failed ASSERT leaves
// only this helper; the calling test carries on.
void ExpectSamePixels(const Surface& got, const Surface& want, const char* what) {
  ASSERT_TRUE(got.HasImage()) << what;
  ASSERT_EQ(got.dib.width, want.dib.width) << what;
  ASSERT_EQ(got.dib.height, want.dib.height) << what;
  for (int32_t y = 0; y < want.dib.height; ++y) {
    for (int32_t x = 0; x < want.dib.width; ++x) {
      ASSERT_EQ(test::PixelAt(got, x, y), test::PixelAt(want, x, y)) << what << " at " << x << "," << y;
    }
  }
}

class ArchivedImageTest : public test::ArchiveTest {
 protected:
  // Set at both ends, so a list left by an earlier test has no effect here and none is left
  // behind.
  ArchivedImageTest() { imageSources = DefaultImageSources(); }
  ~ArchivedImageTest() override { imageSources = DefaultImageSources(); }
  test::BackendScope scope_;
};

TEST_F(ArchivedImageTest, ImagesOnlyAnArchiveHoldsLoad) {
  const Surface room = Pattern(7, 5), face = Pattern(3, 4);
  const std::string jpeg = test::EncodeJpeg(8, 8, {200, 100, 50});
  for (int leading : {0, 2}) {
    for (bool built : {false, true}) {
      test::ResetArchiveWorld();
      // Must agree with the count of leading bytes given to WriteArchive below.
      ArchivePrefix.twoBytes = leading == 2;
      WriteArchive("arc.qxa", {pack::StoredMember("pad.txt", "nothing here"),
                               pack::LzssMember("bg\\room.bmp", BmpBytes(room)),
                               pack::SpbMember("face.bmp", Rgb(face)), pack::StoredMember("pic.jpg", jpeg)},
                   leading);
      archivesEnabled = true;
      if (built) BuildArcDirectory();
      SCOPED_TRACE(testing::Message() << "leading " << leading << (built ? ", built" : ", uncached"));

      Surface a;
      // The name differs from the stored bg\room.bmp in case and slash and carries a :c; prefix,
      // yet must find the same member.
      LoadImageToSurface(a, ":c;BG/Room.BMP");
      ExpectSamePixels(a, room, "LZSS bitmap");
      Surface b;
      LoadImageToSurface(b, ":c;face.bmp");
      ExpectSamePixels(b, face, "spb picture");
      Surface c;
      LoadImageToSurface(c, ":c;pic.jpg");
      ASSERT_TRUE(c.HasImage());
      EXPECT_EQ(c.dib.width, 8);
      const test::Bgr p = test::PixelAt(c, 4, 4);
      // JPEG is lossy, so the flat colour is only expected to come back within 3.
      EXPECT_NEAR(p[0], 200, 3);
      EXPECT_NEAR(p[1], 100, 3);
      EXPECT_NEAR(p[2], 50, 3);
    }
  }
}

TEST_F(ArchivedImageTest, MembersClaimingHugeSizesAreFailedLoads) {
  // The huge BMP packed with LZSS; an spb member claiming 65535 x 65535.
  const std::string huge = test::HugeBmp();
  // Just the two 16-bit dimensions, with no picture data behind them. At 3 bytes a pixel they
  // claim 12,884,508,675 bytes, more than 32 bits can count.
  pack::BitWriter header;
  header.Put(65535, 16);
  header.Put(65535, 16);
  std::vector<pack::QxaEntry> entries{{"huge.bmp", pack::kLzss, 0, 0, 70}, {"big.bmp", pack::kSpb, 0, 4, 4}};
  const std::string lzss = pack::LzssEncode(huge);
  // The members lie back to back: the LZSS data from offset 0, then the 4-byte spb header where it
  // ends. Both values are known only after encoding.
  entries[0].packedLength = uint32_t(lzss.size());
  entries[1].offset = uint32_t(lzss.size());
  Write("arc.qxa", pack::WriteQxaRaw(entries, pack::DirectorySize(entries), lzss + header.Finish()));
  archivesEnabled = true;
  for (const char* name : {"huge.bmp", "big.bmp"}) {
    SCOPED_TRACE(name);
    // Set on each pass, because the quiet half below leaves it at 1.
    ignoreLoadErrors = 0;
    Surface s;
    const test::RecordedBox box = test::ExpectFatal(scope_, [&] { LoadImageToSurface(s, name); });
    EXPECT_EQ(test::Message(box), "ロード失敗!");
    ignoreLoadErrors = 1;
    // The fatal load above has already recorded a box, so the count is compared with this one and
    // not with zero.
    const size_t before = scope_.backend.boxes.size();
    Surface quiet;
    LoadImageToSurface(quiet, name);
    EXPECT_FALSE(quiet.HasImage());
    EXPECT_EQ(scope_.backend.boxes.size(), before);
  }
  ignoreLoadErrors = 0;
}

TEST_F(ArchivedImageTest, AMissingBitmapNamesTheArchive) {
  WriteArchive("arc.qxa", {pack::StoredMember("other.bmp", "x")});
  archivesEnabled = true;
  BuildArcDirectory();
  Surface s;
  test::RecordedBox box = test::ExpectFatal(scope_, [&] { LoadImageToSurface(s, "gone.bmp"); });
  EXPECT_EQ(box.title, "エラー");
  EXPECT_EQ(test::Message(box), "QXAアーカイブからファイルgone.bmpがみつかりません");
  // This member is found but stored unpacked, which is refused for a bitmap although a stored JPEG
  // loads.
  box = test::ExpectFatal(scope_, [&] { LoadImageToSurface(s, "other.bmp"); });
  EXPECT_EQ(test::Message(box), "BMPが圧縮されていません");
}

}  // namespace
}  // namespace velm
