/*
 * Tells BMP, JPEG and GIF data apart by their leading bytes and unpacks JPEG and GIF into
 * bottom-up 24-bit rows. Both decoders take the same path: empty the output, run the library over
 * the memory block, release the library's state, and empty the output again on failure. Dimensions
 * read from the data go through PictureBytes before pixel storage is allocated. Nothing is kept
 * between calls; the JPEG job and the GIF read position belong to a single decode.
 */
#include "platform/picture_codec.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>

#include <gif_lib.h>
#include <jpeglib.h>

#include "platform/picture_size.h"

namespace velm::platform {
namespace {

// Rounds a row up to a multiple of four bytes: width 5 needs 15 bytes and gets (15 + 3) / 4 * 4 =
// 16.
int64_t Stride24(int64_t width) { return (width * 3 + 3) / 4 * 4; }

bool Allocate(PictureBits& out, int64_t width, int64_t height, int64_t maxBytes) {
  // Checked before the narrowing casts below, which would otherwise change the size.
  if (width > INT32_MAX || height > INT32_MAX) return false;
  const int64_t size = PictureBytes(width, height, 24, maxBytes);
  if (size < 0) return false;
  out.width = int32_t(width);
  out.height = int32_t(height);
  // The zero fill matters: GIF pixels that are never written stay black, and row padding stays 0.
  out.bits.assign(size_t(size), 0);
  return true;
}

// Maps a row counted from the top to its place in bottom-up storage: with height 3, y = 0 is
// stored row 2. The caller keeps y within 0..height-1.
uint8_t* RowFromTop(PictureBits& p, int64_t y) {
  return p.bits.data() + Stride24(p.width) * (p.height - 1 - y);
}

// ---- JPEG ---------------------------------------------------------------------

struct JpegError {
  // Must stay the first member, because JpegFail casts libjpeg's pointer to it back to the whole
  // JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in RunJpeg.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings (a stream cut short, say) decode on.
void JpegQuiet(j_common_ptr, int) {}

// Everything that must outlive a longjmp lives outside the frame that
// calls setjmp.
struct JpegJob {
  jpeg_decompress_struct info;
  JpegError error;
  std::vector<uint8_t> row;
};

// Leaves `info` undestroyed on every path; DecodeJpeg releases it. `out` may be partly filled when
// this returns false.
bool RunJpeg(JpegJob& job, const uint8_t* data, size_t size, int64_t maxBytes, PictureBits& out) {
  jpeg_decompress_struct& info = job.info;
  info.err = jpeg_std_error(&job.error.mgr);
  job.error.mgr.error_exit = JpegFail;
  job.error.mgr.emit_message = JpegQuiet;
  // Set before the decompressor is created, since creation can already report an error through
  // JpegFail.
  if (setjmp(job.error.jump)) return false;
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = long(maxBytes);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // libjpeg turns YCCK into CMYK but not CMYK into RGB, so four-channel pictures are converted by
  // hand below. Others arrive as B,G,R, ready to copy.
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  // Refuses an oversized picture from its header, before jpeg_start_decompress sets up its working
  // buffers.
  if (PictureBytes(info.image_width, info.image_height, 24, maxBytes) < 0) return false;
  jpeg_start_decompress(&info);
  if (!Allocate(out, info.output_width, info.output_height, maxBytes)) return false;
  job.row.assign(size_t(info.output_width) * size_t(info.output_components), 0);
  while (info.output_scanline < info.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const int64_t y = info.output_scanline;
    JSAMPROW rows[1] = {job.row.data()};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    uint8_t* dst = RowFromTop(out, y);
    if (!cmyk) {
      std::memcpy(dst, job.row.data(), size_t(out.width) * 3);
      continue;
    }
    // Adobe writes CMYK inverted: each channel is already 255 - ink.
    for (int32_t x = 0; x < out.width; ++x) {
      const uint8_t* p = &job.row[size_t(x) * 4];
      // Bytes 0 to 3 are C, M, Y, K, so blue comes from yellow scaled by black: 200 and 128 give
      // 25600 / 255 = 100.
      dst[3 * x] = uint8_t(p[2] * p[3] / 255);
      dst[3 * x + 1] = uint8_t(p[1] * p[3] / 255);
      dst[3 * x + 2] = uint8_t(p[0] * p[3] / 255);
    }
  }
  jpeg_finish_decompress(&info);
  return true;
}

// ---- GIF ------------------------------------------------------------------------

struct GifInput {
  const uint8_t* data;
  size_t size;
  size_t at;
};

// Gives giflib up to `length` bytes and advances `at`, which never passes `size`. At the end of
// the data it returns a short count or 0.
int GifRead(GifFileType* gif, GifByteType* buffer, int length) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  const size_t n = std::min(size_t(length < 0 ? 0 : length), in->size - in->at);
  if (n) std::memcpy(buffer, in->data + in->at, n);
  in->at += n;
  return int(n);
}

// Walks the records up to the first image. Before the output is allocated every failure returns
// false; after that a failed row read returns true and keeps what was drawn.
bool ReadFirstImage(GifFileType* gif, int64_t maxBytes, PictureBits& out) {
  // Pixel indexes are 0 to 255, so -1 matches none until a graphic control block names one.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
      // Graphic control: flags, delay (2 bytes), transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      // The remaining sub-blocks have to be read through before the next record type can be asked
      // for.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || desc.Width <= 0 || desc.Height <= 0) return false;
    // A frame that decodes to more than the limit is refused before its rows.
    if (PictureBytes(desc.Width, desc.Height, 24, maxBytes) < 0) return false;
    // Without a screen size the frame's far edge is used: Left 10 and Width 40 give 50.
    const int64_t screenW = gif->SWidth > 0 ? gif->SWidth : desc.Left + desc.Width;
    const int64_t screenH = gif->SHeight > 0 ? gif->SHeight : desc.Top + desc.Height;
    // The screen can be larger than the frame checked above, so its size is checked on its own.
    if (!Allocate(out, screenW, screenH, maxBytes)) return false;
    std::vector<GifPixelType> line(size_t(desc.Width));
    // Draws the decoded line at the frame's offset, clipped to the screen. Transparent pixels and
    // indexes past the color map are skipped and stay black.
    auto put = [&](int64_t row) {
      const int64_t y = desc.Top + row;
      if (y < 0 || y >= out.height) return;
      uint8_t* dst = RowFromTop(out, y);
      for (int64_t i = 0; i < desc.Width; ++i) {
        const int64_t x = desc.Left + i;
        const int index = line[size_t(i)];
        if (x < 0 || x >= out.width || index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        dst[3 * x] = c.Blue;
        dst[3 * x + 1] = c.Green;
        dst[3 * x + 2] = c.Red;
      }
    };
    if (desc.Interlace) {
      // Interlaced rows arrive in four passes. For height 10 the order is 0, 8, then 4, then 2, 6,
      // then 1, 3, 5, 7, 9.
      static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int64_t row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
          if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return true;
          put(row);
        }
      }
    } else {
      for (int64_t row = 0; row < desc.Height; ++row) {
        // A stream cut short keeps the rows it had.
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return true;
        put(row);
      }
    }
    return true;
  }
}

}  // namespace

// Looks at the signature only, so a match does not mean the data decodes. Each length test comes
// before the bytes it covers are read.
PictureFormat SniffPicture(const uint8_t* data, size_t size) {
  if (!data) return PictureFormat::Unknown;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return PictureFormat::Bmp;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::Jpeg;
  if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0 && (data[4] == '7' || data[4] == '9') && data[5] == 'a') {
    return PictureFormat::Gif;
  }
  return PictureFormat::Unknown;
}

bool DecodeJpeg(const uint8_t* data, size_t size, int64_t maxBytes, PictureBits& out) {
  out = PictureBits{};
  if (!data || size == 0) return false;
  auto job = std::make_unique<JpegJob>();
  // With `mem` null, jpeg_destroy_decompress has nothing to free, so the cleanup below also works
  // when creation failed early.
  std::memset(&job->info, 0, sizeof job->info);
  const bool ok = RunJpeg(*job, data, size, maxBytes, out);
  jpeg_destroy_decompress(&job->info);
  if (!ok) out = PictureBits{};
  return ok;
}

bool DecodeGif(const uint8_t* data, size_t size, int64_t maxBytes, PictureBits& out) {
  out = PictureBits{};
  if (!data || size == 0) return false;
  GifInput input{data, size, 0};
  int error = 0;
  // giflib hands `input` to GifRead through UserData, so it must live until DGifCloseFile.
  GifFileType* gif = DGifOpen(&input, GifRead, &error);
  if (!gif) return false;
  const bool ok = ReadFirstImage(gif, maxBytes, out);
  DGifCloseFile(gif, &error);
  if (!ok) out = PictureBits{};
  return ok;
}

}  // namespace velm::platform
