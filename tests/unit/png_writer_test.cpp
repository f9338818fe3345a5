// PNG screenshots: what is written reads back exactly, a failed write
// leaves nothing behind, and the reader takes the PNGs other tools make.
#include "platform/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velm::platform {
namespace {

namespace fs = std::filesystem;

class PngWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so dir_ holds the real folder name afterwards and each
    // test gets a folder of its own.
    dir_ = ::testing::TempDir() + "velm_png_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir_.data()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Subfolders are listed by name too, but not what is in them. The iterator gives no fixed order,
  // so the names are sorted before tests compare them.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Pixels go in row by row with the high byte zero, so they can be compared directly with what is
  // read back. Red follows x, green follows y and blue their product, which makes moved rows or
  // columns visible: with seed 3, x = 1 and y = 2 give 0x28, 0xB6 and 0x05, so 0x28B605.
  static WindowPicture Pattern(int32_t width, int32_t height, uint32_t seed) {
    WindowPicture p;
    p.width = width;
    p.height = height;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        p.pixels.push_back((uint32_t(x * 37 + seed) & 0xFF) << 16 | (uint32_t(y * 91) & 0xFF) << 8 |
                           (uint32_t(x * y + seed) & 0xFF));
      }
    }
    return p;
  }

  std::string dir_;
};

TEST_F(PngWriterTest, RoundTripKeepsEveryPixel) {
  // Not square, so a swapped width and height or a wrong stride shows.
  WindowPicture picture = Pattern(17, 5, 3);
  // Both extremes, and a pixel whose three channels all differ, so that a swapped channel order
  // shows.
  picture.pixels[0] = 0x000000;
  picture.pixels[1] = 0xFFFFFF;
  picture.pixels[2] = 0x123456;
  std::string path = dir_ + "/shot.png", error;
  ASSERT_TRUE(WritePng(path, picture, error)) << error;
  WindowPicture read;
  ASSERT_TRUE(ReadPng(path, read, error)) << error;
  EXPECT_EQ(read.width, 17);
  EXPECT_EQ(read.height, 5);
  EXPECT_EQ(read.pixels, picture.pixels);
}

TEST_F(PngWriterTest, TheUnusedHighByteIsNotWritten) {
  WindowPicture picture;
  picture.width = 2;
  picture.height = 1;
  picture.pixels = {0xFF123456, 0x80ABCDEF};
  std::string path = dir_ + "/shot.png", error;
  ASSERT_TRUE(WritePng(path, picture, error)) << error;
  WindowPicture read;
  ASSERT_TRUE(ReadPng(path, read, error)) << error;
  EXPECT_EQ(read.pixels, (std::vector<uint32_t>{0x123456, 0xABCDEF}));
}

TEST_F(PngWriterTest, ReplacesTheOldFileAndLeavesNoTemporaryOne) {
  std::string path = dir_ + "/shot.png", error;
  ASSERT_TRUE(WritePng(path, Pattern(8, 8, 1), error)) << error;
  // Smaller than the first picture and seeded differently, so neither old pixels nor the old size
  // can pass for the new ones.
  WindowPicture second = Pattern(4, 2, 2);
  ASSERT_TRUE(WritePng(path, second, error)) << error;
  WindowPicture read;
  ASSERT_TRUE(ReadPng(path, read, error)) << error;
  EXPECT_EQ(read.pixels, second.pixels);
  EXPECT_EQ(Entries(), std::vector<std::string>{"shot.png"});
}

TEST_F(PngWriterTest, RefusalsLeaveNothingBehind) {
  fs::create_directory(dir_ + "/taken");
  WindowPicture empty;
  WindowPicture noWidth;
  noWidth.height = 2;
  WindowPicture shortPixels = Pattern(4, 4, 0);
  // 15 pixels are left where 4 x 4 needs 16.
  shortPixels.pixels.pop_back();
  struct Case {
    const char* name;
    std::string path;
    WindowPicture picture;
  };
  const Case cases[] = {
      {"empty picture", dir_ + "/a.png", empty},
      {"no width", dir_ + "/a.png", noWidth},
      {"pixels short of the size", dir_ + "/a.png", shortPixels},
      {"missing folder", dir_ + "/missing/a.png", Pattern(2, 2, 0)},
      {"a folder in the way", dir_ + "/taken", Pattern(2, 2, 0)},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(WritePng(c.path, c.picture, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    // Checked after each case, because the first three share a path and a leftover has to be
    // blamed on the right one.
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken"}) << c.name;
    EXPECT_TRUE(fs::is_empty(dir_ + "/taken")) << c.name;
  }
}

TEST_F(PngWriterTest, ReaderTakesOtherLayouts) {
  // Two pixels written by libpng's own simplified writer in each layout.
  struct Case {
    const char* name;
    png_uint_32 format;
    std::vector<png_byte> bytes;
    std::vector<uint32_t> expected;
  };
  // Gray 0xC8 is repeated in all three channels. Alpha is dropped, not blended: gray 0x40 with
  // alpha 0 still reads as 0x404040. In the BGR case the bytes 1, 2, 3 are blue, green and red,
  // hence 0x030201.
  const Case cases[] = {
      {"gray", PNG_FORMAT_GRAY, {0x00, 0xC8}, {0x000000, 0xC8C8C8}},
      {"gray and alpha", PNG_FORMAT_GA, {0x40, 0x00, 0xFF, 0x80}, {0x404040, 0xFFFFFF}},
      {"rgba", PNG_FORMAT_RGBA, {1, 2, 3, 0, 250, 251, 252, 255}, {0x010203, 0xFAFBFC}},
      {"bgr", PNG_FORMAT_BGR, {1, 2, 3, 4, 5, 6}, {0x030201, 0x060504}},
  };
  for (const Case& c : cases) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = c.format;
    std::string path = dir_ + "/in.png";
    // The zero row stride tells libpng that rows are tightly packed, and the null is the colour
    // map, which none of these formats has.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, c.bytes.data(), 0, nullptr))
        << c.name << ": " << image.message;
    WindowPicture read;
    std::string error;
    ASSERT_TRUE(ReadPng(path, read, error)) << c.name << ": " << error;
    EXPECT_EQ(read.width, 2) << c.name;
    EXPECT_EQ(read.pixels, c.expected) << c.name;
  }
}

TEST_F(PngWriterTest, ReaderRefusesWhatIsNotAWholePng) {
  std::string path = dir_ + "/shot.png", error;
  ASSERT_TRUE(WritePng(path, Pattern(64, 64, 5), error)) << error;
  // The remaining half still starts with a valid PNG signature, so the reader has to notice the
  // missing end and not just a wrong beginning.
  fs::resize_file(path, fs::file_size(path) / 2);
  std::ofstream(dir_ + "/text.png") << "not a picture at all";
  for (const std::string& name : {dir_ + "/shot.png", dir_ + "/text.png", dir_ + "/none.png"}) {
    WindowPicture read;
    // The string is shared by all the names, so an earlier message must not satisfy the check
    // below.
    error.clear();
    EXPECT_FALSE(ReadPng(name, read, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

}  // namespace
}  // namespace velm::platform
