/*
 * Saves a window's picture as a PNG file and reads PNG files back into the same 0x00RRGGBB pixels.
 * WritePng and ReadPng own the files and buffers, while Encode and Decode make the libpng calls
 * and report failure through a PngError and a false result. Writing goes to a temporary file that
 * is closed and only then renamed; reading converts to 8-bit RGB first and fills the caller's
 * picture only after the whole decode succeeded.
 */
#include "platform/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velm::platform {
namespace {

// The one image limit of every decoder: 256 MiB of 4-byte pixels.
constexpr uint64_t kMaxPixels = (uint64_t(256) << 20) / 4;

// libpng reports errors by longjmp, so the functions that call it hold no
// C++ object with a destructor: buffers live in the caller's frame.
struct PngError {
  // Holds up to 255 characters; snprintf cuts longer messages and always ends them with a NUL.
  char text[256] = "";
};

// libpng requires that its error handler does not return. The text is copied first, then the jump
// lands at the setjmp in Encode or Decode.
void OnError(png_structp png, png_const_charp message) {
  auto* e = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(e->text, sizeof e->text, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// `row` must hold 3 * width bytes, and the picture must have width * height pixels; WritePng
// ensures both.
bool Encode(std::FILE* f, const WindowPicture& picture, png_byte* row, PngError& err) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    // Also reached when `png` itself is null, which the destroy call accepts.
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(err.text, sizeof err.text, "out of memory");
    return false;
  }
  // Errors in the libpng calls below arrive here. `png` and `info` are not changed after setjmp,
  // so their values are still valid for the cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint32_t* src = picture.pixels.data() + size_t(y) * size_t(picture.width);
    for (int32_t x = 0; x < picture.width; ++x) {
      // The casts keep the low 8 bits: 0x00123456 is written as 0x12, 0x34, 0x56.
      row[3 * x] = png_byte(src[x] >> 16);
      row[3 * x + 1] = png_byte(src[x] >> 8);
      row[3 * x + 2] = png_byte(src[x]);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool Decode(std::FILE* f, png_uint_32& width, png_uint_32& height, std::vector<png_byte>& data,
            std::vector<png_bytep>& rows, PngError& err) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(err.text, sizeof err.text, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32. The limit is 67108864
  // pixels, so 8192 x 8192 just passes.
  if (uint64_t(width) * height > kMaxPixels) {
    std::snprintf(err.text, sizeof err.text, "image of %ux%u is too large", unsigned(width),
                  unsigned(height));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Whatever the file holds, read 8-bit RGB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  // Lets png_read_image run all the passes of an interlaced file.
  png_set_interlace_handling(png);
  // Has to follow the conversions above, so that the row size and channel count read next describe
  // the converted rows.
  png_read_update_info(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  // Both the buffer size and ReadPng's three-byte steps depend on this layout.
  if (png_get_channels(png, info) != 3 || rowBytes != size_t(width) * 3) {
    std::snprintf(err.text, sizeof err.text, "unexpected pixel layout");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  data.resize(rowBytes * height);
  rows.resize(height);
  // The pointers are taken after `data` has its final size; a later resize could leave them
  // dangling.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = data.data() + size_t(y) * rowBytes;
  png_read_image(png, rows.data());
  // Reads on to the end of the file, so an error after the last row also fails the decode.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const WindowPicture& picture, std::string& error) {
  if (picture.width <= 0 || picture.height <= 0) {
    error = "the picture is empty";
    return false;
  }
  // Encode indexes by width and height alone and would read past a shorter vector.
  if (picture.pixels.size() != size_t(picture.width) * size_t(picture.height)) {
    error = "the picture's pixels do not match its size";
    return false;
  }
  // Placed beside the target so the rename stays on one file system; the process id keeps two
  // writing processes apart.
  std::string temp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // On success the stream owns the descriptor and fclose closes it; on failure it must be closed
  // here.
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    error = std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  std::vector<png_byte> row(size_t(picture.width) * 3);
  PngError err;
  bool ok = Encode(f, picture, row.data(), err);
  std::string why = err.text;
  // Buffered data is flushed here, so a full disk may show up only now. An earlier message from
  // Encode is kept.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = why;
  }
  return ok;
}

bool ReadPng(const std::string& path, WindowPicture& out, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> data;
  std::vector<png_bytep> rows;
  PngError err;
  bool ok = Decode(f, width, height, data, rows, err);
  std::fclose(f);
  if (!ok) {
    error = err.text;
    return false;
  }
  out.width = int32_t(width);
  out.height = int32_t(height);
  out.pixels.resize(size_t(width) * height);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const png_byte* p = data.data() + 3 * i;
    // Reverses the split in Encode: 0x12, 0x34, 0x56 become 0x00123456.
    out.pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  return true;
}

}  // namespace velm::platform
