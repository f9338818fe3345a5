// A picture compared pixel for pixel with a committed PNG under the source
// tree. VELM_UPDATE_GOLDEN=1 writes the PNG anew after a deliberate change.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "graphics/graphics.h"
#include "platform/platform.h"
#include "platform/png_writer.h"

namespace velm::test {

inline void ExpectMatchesGolden(const platform::WindowPicture& picture, const std::string& relativePath) {
  const std::string golden = std::string(VELM_SOURCE_DIR) + "/" + relativePath;
  std::string error;
  if (std::getenv("VELM_UPDATE_GOLDEN")) {
    ASSERT_TRUE(platform::WritePng(golden, picture, error)) << error;
  }
  platform::WindowPicture want;
  ASSERT_TRUE(platform::ReadPng(golden, want, error)) << error << " (make it with VELM_UPDATE_GOLDEN=1)";
  ASSERT_EQ(want.width, picture.width);
  ASSERT_EQ(want.height, picture.height);
  ASSERT_EQ(want.pixels.size(), picture.pixels.size());
  size_t differing = 0;
  for (size_t i = 0; i < want.pixels.size(); ++i) {
    differing += (want.pixels[i] & 0xFFFFFF) != (picture.pixels[i] & 0xFFFFFF);
  }
  EXPECT_EQ(differing, 0u) << relativePath << ": regenerate with VELM_UPDATE_GOLDEN=1 after a deliberate change";
}

// BackBuffer as the window paints it, compared with the PNG.
inline void ExpectScreenMatchesGolden(int32_t width, int32_t height, const std::string& relativePath) {
  platform::WindowPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(size_t(width) * size_t(height), 0);
  PaintBackBuffer(picture);
  ExpectMatchesGolden(picture, relativePath);
}

}  // namespace velm::test
