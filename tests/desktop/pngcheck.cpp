// velm_pngcheck FILE WIDTH HEIGHT [X Y RRGGBB]...
// Exit status 0 when FILE is a PNG of exactly WIDTH x HEIGHT whose listed
// pixels have the listed colours; the smoke test's judge of a screenshot.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/png_writer.h"

namespace {

// Succeeds only if strtol consumed at least one character and stopped at the terminator, so "" and
// "12px" fail; a minus sign passes, leaving range checks to the caller.
bool ParseInt(const char* text, int base, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, base);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  // Pixels come in threes after four fixed arguments: argc 7 means one pixel, 6 is refused. Status
  // 2 marks bad arguments, 1 a failed check.
  if (argc < 4 || (argc - 4) % 3 != 0) {
    std::fputs("usage: velm_pngcheck FILE WIDTH HEIGHT [X Y RRGGBB]...\n", stderr);
    return 2;
  }
  long width = 0, height = 0;
  if (!ParseInt(argv[2], 10, width) || !ParseInt(argv[3], 10, height)) {
    std::fputs("velm_pngcheck: bad size\n", stderr);
    return 2;
  }
  velm::platform::WindowPicture picture;
  std::string error;
  if (!velm::platform::ReadPng(argv[1], picture, error)) {
    std::fprintf(stderr, "velm_pngcheck: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // The set only counts distinct colours for the printed line; it never affects the status.
  std::set<uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
  std::printf("%s: %d x %d, %zu colours\n", argv[1], int(picture.width), int(picture.height),
              colours.size());
  // Must precede the loop, which bounds x and y by the requested size and indexes the picture with
  // it.
  if (picture.width != width || picture.height != height) {
    std::fprintf(stderr, "velm_pngcheck: %s is %d x %d, not %ld x %ld\n", argv[1],
                 int(picture.width), int(picture.height), width, height);
    return 1;
  }
  int status = 0;
  for (int i = 4; i + 2 < argc; i += 3) {
    long x = 0, y = 0, rgb = 0;
    if (!ParseInt(argv[i], 10, x) || !ParseInt(argv[i + 1], 10, y) ||
        !ParseInt(argv[i + 2], 16, rgb) || x < 0 || y < 0 || x >= width || y >= height) {
      std::fprintf(stderr, "velm_pngcheck: bad pixel %s %s %s\n", argv[i], argv[i + 1],
                   argv[i + 2]);
      return 2;
    }
    // Rows are stored one after another: at width 640, pixel 3,2 is index 1283.
    uint32_t got = picture.pixels[size_t(y) * size_t(width) + size_t(x)];
    if (got != uint32_t(rgb)) {
      std::fprintf(stderr, "velm_pngcheck: pixel %ld,%ld is %06X, not %06lX\n", x, y, unsigned(got),
                   rgb);
      // Carries on, so one run reports every mismatch.
      status = 1;
    }
  }
  return status;
}
