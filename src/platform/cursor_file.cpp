/*
 * Turns the bytes of a cursor, icon or animated cursor file into 32-bit ARGB pictures with a play
 * order and step durations. DecodeCursorFile looks at the leading tags and goes either to
 * DecodeAnimated, which walks the RIFF chunks and passes each embedded icon to DecodeStatic, or to
 * DecodeStatic directly. DecodeStatic chooses one directory entry and DecodeBitmap expands its
 * pixels and mask. All of them read through Bytes, whose offsets are relative to the window at
 * hand, and report failure as false with a text in error.
 */
#include "platform/cursor_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velm::platform {
namespace {

// The desktop's cursor size: the picture nearest it is taken.
constexpr int32_t kCursorSize = 32;
// A jiffy is a sixtieth of a second.
constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kJiffiesPerSecond = 60;
// More steps or frames than any real animation has: a bound on what a
// hostile header can make us allocate.
constexpr uint32_t kMaxAnimationSteps = 4096;
constexpr size_t kBitmapHeaderSize = 40;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A window into the file: every read is checked against its end.
struct Bytes {
  const uint8_t* data = nullptr;
  size_t size = 0;

  // Compares by subtraction, after offset is known to be within size, so a huge count cannot wrap
  // around and pass.
  bool Has(uint64_t offset, uint64_t count) const { return offset <= size && count <= size - offset; }
  // The number readers do no checking themselves: the caller must have covered the range with Has
  // first. Tag does its own check.
  uint16_t U16(size_t at) const { return uint16_t(data[at] | (data[at + 1] << 8)); }
  uint32_t U32(size_t at) const {
    return uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8) | (uint32_t(data[at + 2]) << 16) |
           (uint32_t(data[at + 3]) << 24);
  }
  int32_t I32(size_t at) const { return int32_t(U32(at)); }
  bool Tag(size_t at, const char* tag) const { return Has(at, 4) && std::memcmp(data + at, tag, 4) == 0; }
};

// The size here comes from the directory and only serves to choose a picture and to centre an
// icon's hot spot. The decoded size is taken from the bitmap's own header.
struct DirEntry {
  int32_t width = 0, height = 0;
  int32_t hotX = 0, hotY = 0;
  uint32_t bytes = 0, offset = 0;
};

uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// The device-independent bitmap of one entry: the colour picture, then the
// one-bit mask (1: transparent), both bottom-up, the height given doubled.
bool DecodeBitmap(const Bytes& image, const DirEntry& entry, CursorImage& out, std::string& error) {
  if (!image.Has(0, kBitmapHeaderSize)) {
    error = "the picture is cut short";
    return false;
  }
  const uint32_t headerSize = image.U32(0);
  const int32_t width = image.I32(4);
  const int32_t doubledHeight = image.I32(8);
  const uint16_t bitCount = image.U16(14);
  const uint32_t compression = image.U32(16);
  const uint32_t colorsUsed = image.U32(32);
  if (headerSize < kBitmapHeaderSize || headerSize > image.size) {
    error = "bad picture header";
    return false;
  }
  // These bounds keep the later stride and allocation sums small; the doubled height must be even,
  // since it covers colour rows and mask rows equally.
  if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight > 512 || doubledHeight % 2 != 0) {
    error = "bad picture size";
    return false;
  }
  if (compression != 0 || (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)) {
    error = "unsupported picture format";
    return false;
  }
  const int32_t height = doubledHeight / 2;
  uint64_t paletteCount = 0;
  if (bitCount <= 8) {
    // Zero means a full palette: 2, 16 or 256 entries for 1, 4 or 8 bits. A larger count than the
    // index can address is refused.
    paletteCount = colorsUsed != 0 ? colorsUsed : (uint64_t(1) << bitCount);
    if (paletteCount > (uint64_t(1) << bitCount)) {
      error = "bad palette size";
      return false;
    }
  }
  const uint64_t paletteAt = headerSize;
  const uint64_t colorAt = paletteAt + paletteCount * 4;
  // Rows are padded to whole 32-bit words. A row of 5 pixels at 24 bits has 120 bits, (120 + 31) /
  // 32 = 4 words, so 16 bytes for 15 of data.
  const uint64_t colorStride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
  const uint64_t maskAt = colorAt + colorStride * uint64_t(height);
  const uint64_t maskStride = ((uint64_t(width) + 31) / 32) * 4;
  // Passing this also proves that the palette lies inside the picture, because it ends where the
  // colours begin.
  if (!image.Has(colorAt, colorStride * uint64_t(height))) {
    error = "the picture is cut short";
    return false;
  }
  // A picture with an alpha channel may come without its mask.
  const bool haveMask = image.Has(maskAt, maskStride * uint64_t(height));
  if (!haveMask && bitCount != 32) {
    error = "the mask is cut short";
    return false;
  }

  out.width = width;
  out.height = height;
  // A hot spot outside the picture is pulled to its nearest edge, which can happen when the
  // directory and the bitmap disagree about the size.
  out.hotX = std::min(std::max(entry.hotX, 0), width - 1);
  out.hotY = std::min(std::max(entry.hotY, 0), height - 1);
  out.pixels.assign(size_t(width) * size_t(height), 0);
  bool anyAlpha = false;
  for (int32_t row = 0; row < height; ++row) {
    // Output rows run top-down, so row 0 reads the last stored line.
    const size_t line = size_t(colorAt + colorStride * uint64_t(height - 1 - row));
    uint32_t* dst = out.pixels.data() + size_t(row) * size_t(width);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      if (bitCount == 32) {
        const uint8_t* p = image.data + line + size_t(x) * 4;
        pixel = (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        if (p[3] != 0) anyAlpha = true;
      } else if (bitCount == 24) {
        const uint8_t* p = image.data + line + size_t(x) * 3;
        pixel = Opaque(p[2], p[1], p[0]);
      } else {
        const size_t bit = size_t(x) * bitCount;
        const uint8_t byte = image.data[line + bit / 8];
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and takes the
        // high half of the byte, while x = 1 has bit 4, shifts by 0 and takes the low half.
        const uint32_t index = (byte >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
        // A shortened palette can leave indices without an entry; those become black rather than
        // reading colour data as palette.
        if (index < paletteCount) {
          const size_t at = size_t(paletteAt + uint64_t(index) * 4);
          pixel = Opaque(image.data[at + 2], image.data[at + 1], image.data[at]);
        } else {
          pixel = Opaque(0, 0, 0);
        }
      }
      dst[x] = pixel;
    }
  }
  // Without an alpha channel the mask says what shows. Mask and colour both
  // set inverts the screen there, which a colour cursor cannot: it is drawn
  // black, so the shape stays visible.
  if (bitCount != 32 || !anyAlpha) {
    for (int32_t row = 0; row < height; ++row) {
      uint32_t* dst = out.pixels.data() + size_t(row) * size_t(width);
      const size_t line = haveMask ? size_t(maskAt + maskStride * uint64_t(height - 1 - row)) : 0;
      for (int32_t x = 0; x < width; ++x) {
        // Mask bits also run from the highest down: x = 10 is in byte 1, shifted by 7 - 2 = 5.
        const bool transparent = haveMask && ((image.data[line + size_t(x) / 8] >> (7 - x % 8)) & 1);
        const uint32_t rgb = dst[x] & 0x00FFFFFF;
        if (!transparent) {
          dst[x] = 0xFF000000u | rgb;
        } else {
          dst[x] = rgb != 0 ? 0xFF000000u : 0;
        }
      }
    }
  }
  return true;
}

// A .cur or .ico file: a directory of pictures, of which the one nearest
// the cursor size is decoded.
bool DecodeStatic(const Bytes& file, CursorImage& out, std::string& error) {
  if (!file.Has(0, 6) || file.U16(0) != 0 || (file.U16(2) != 1 && file.U16(2) != 2)) {
    error = "not a cursor file";
    return false;
  }
  const bool isCursor = file.U16(2) == 2;
  const uint16_t count = file.U16(4);
  if (count == 0 || !file.Has(6, uint64_t(count) * 16)) {
    error = "bad cursor directory";
    return false;
  }
  DirEntry best;
  int32_t bestDistance = -1;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t at = 6 + size_t(i) * 16;
    DirEntry e;
    // The size is one byte, so 0 stands for 256.
    e.width = file.data[at] == 0 ? 256 : file.data[at];
    e.height = file.data[at + 1] == 0 ? 256 : file.data[at + 1];
    // An icon has no hot spot: its centre points.
    e.hotX = isCursor ? file.U16(at + 4) : e.width / 2;
    e.hotY = isCursor ? file.U16(at + 6) : e.height / 2;
    e.bytes = file.U32(at + 8);
    e.offset = file.U32(at + 12);
    // Every entry is checked, including those not chosen, so one bad entry refuses the whole file.
    if (!file.Has(e.offset, e.bytes)) {
      error = "a picture lies outside the file";
      return false;
    }
    const int32_t distance = std::abs(e.width - kCursorSize) + std::abs(e.height - kCursorSize);
    // The strict comparison lets the first of equals win: 16x16 and 48x48 are both 32 away, so
    // directory order decides.
    if (bestDistance < 0 || distance < bestDistance) {
      best = e;
      bestDistance = distance;
    }
  }
  // From here offsets count from the start of the chosen picture, and its reads cannot stray into
  // neighbouring entries.
  const Bytes image{file.data + best.offset, best.bytes};
  if (image.Has(0, sizeof kPngSignature) && std::memcmp(image.data, kPngSignature, sizeof kPngSignature) == 0) {
    error = "PNG pictures in cursors are not read";
    return false;
  }
  return DecodeBitmap(image, best, out, error);
}

struct AniHeader {
  uint32_t frames = 0, steps = 0, jiffies = 0, flags = 0;
  bool seen = false;
};

// The u32 list of a "rate" or "seq " chunk; false when it is too short for
// the steps the header names.
bool ReadStepList(const Bytes& chunk, uint32_t steps, std::vector<uint32_t>& out) {
  // A longer chunk is accepted and its surplus ignored. Checking before the resize means the list
  // is never larger than the data behind it.
  if (!chunk.Has(0, uint64_t(steps) * 4)) return false;
  out.resize(steps);
  for (uint32_t i = 0; i < steps; ++i) out[i] = chunk.U32(size_t(i) * 4);
  return true;
}

bool DecodeAnimated(const Bytes& file, CursorImageSet& out, std::string& error) {
  // The RIFF length bounds the chunks; a file cut short is bounded by its end.
  const uint64_t riffEnd = std::min<uint64_t>(uint64_t(file.U32(4)) + 8, file.size);
  AniHeader header;
  std::vector<uint32_t> rates, sequence;
  std::vector<CursorImage> frames;
  bool badRate = false, badSequence = false;
  uint64_t at = 12;
  while (at + 8 <= riffEnd) {
    const size_t id = size_t(at);
    const uint64_t length = file.U32(id + 4);
    const uint64_t body = at + 8;
    // The sum is made in 64 bits, so a length near the 32-bit limit cannot wrap past this test.
    if (body + length > riffEnd) {
      error = "a chunk runs past the end of the file";
      return false;
    }
    const Bytes chunk{file.data + body, size_t(length)};
    if (file.Tag(id, "anih")) {
      // The last field read starts at byte 32 and takes four, so 36 bytes are the least that will
      // do.
      if (length < 36) {
        error = "bad animation header";
        return false;
      }
      header.seen = true;
      header.frames = chunk.U32(4);
      header.steps = chunk.U32(8);
      header.jiffies = chunk.U32(28);
      header.flags = chunk.U32(32);
      if (header.frames == 0 || header.frames > kMaxAnimationSteps || header.steps > kMaxAnimationSteps) {
        error = "bad animation header";
        return false;
      }
      if (header.steps == 0) header.steps = header.frames;
    } else if (file.Tag(id, "rate")) {
      // The lists carry no count of their own, so the header must come before them. A bad list is
      // only noted here and refused after the walk.
      if (header.seen) badRate = !ReadStepList(chunk, header.steps, rates);
      else badRate = true;
    } else if (file.Tag(id, "seq ")) {
      if (header.seen) badSequence = !ReadStepList(chunk, header.steps, sequence);
      else badSequence = true;
    } else if (file.Tag(id, "LIST") && chunk.Tag(0, "fram")) {
      uint64_t sub = 4;
      while (sub + 8 <= length) {
        const uint64_t subLength = chunk.U32(size_t(sub) + 4);
        if (sub + 8 + subLength > length) {
          error = "a frame runs past its list";
          return false;
        }
        if (chunk.Tag(size_t(sub), "icon")) {
          if (frames.size() >= kMaxAnimationSteps) {
            error = "too many frames";
            return false;
          }
          CursorImage frame;
          if (!DecodeStatic(Bytes{chunk.data + sub + 8, size_t(subLength)}, frame, error)) {
            error = "frame " + std::to_string(frames.size()) + ": " + error;
            return false;
          }
          frames.push_back(std::move(frame));
        }
        // Chunks start at even offsets: a frame of 5 bytes advances by 8 + 5 + 1 = 14. The outer
        // loop pads in the same way.
        sub += 8 + subLength + (subLength & 1);
      }
    }
    at = body + length + (length & 1);
  }
  if (!header.seen) {
    error = "no animation header";
    return false;
  }
  // Frames that are raw bitmaps instead of cursor files are not read.
  if ((header.flags & 1) == 0) {
    error = "the frames are not cursors";
    return false;
  }
  // Surplus frames are tolerated, but no step can show them, as the step check below uses the
  // header's count.
  if (frames.empty() || frames.size() < header.frames) {
    error = "fewer frames than the header names";
    return false;
  }
  if (badRate || badSequence) {
    error = "a step list is shorter than the steps";
    return false;
  }
  out.frames = std::move(frames);
  out.sequence.resize(header.steps);
  out.durationsMs.resize(header.steps);
  for (uint32_t i = 0; i < header.steps; ++i) {
    // Without a sequence the frames repeat in order: 4 frames over 6 steps give 0, 1, 2, 3, 0, 1.
    const uint32_t frame = sequence.empty() ? i % header.frames : sequence[i];
    if (frame >= header.frames) {
      error = "a step names a frame that is not there";
      return false;
    }
    // A step of no time would spin; one jiffy at least.
    const uint64_t jiffies = std::max<uint64_t>(rates.empty() ? header.jiffies : rates[i], 1);
    // The division rounds down, so 10 jiffies become 166 ms and 1 becomes 16. The cap keeps a huge
    // rate from wrapping when narrowed to 32 bits.
    const uint64_t ms = std::min<uint64_t>(jiffies * kMsPerSecond / kJiffiesPerSecond, UINT32_MAX);
    out.sequence[i] = frame;
    out.durationsMs[i] = uint32_t(std::max<uint64_t>(ms, 1));
  }
  return true;
}

}  // namespace

bool DecodeCursorFile(const uint8_t* data, size_t size, CursorImageSet& out, std::string& error) {
  out = CursorImageSet{};
  error.clear();
  // A null pointer is given size 0, so every range check fails before anything is read.
  const Bytes file{data, data ? size : 0};
  if (file.Tag(0, "RIFF") && file.Has(0, 12) && file.Tag(8, "ACON")) {
    if (DecodeAnimated(file, out, error)) return true;
    // A failure in the step loop comes after frames were moved into out, so the half-filled result
    // is cleared.
    out = CursorImageSet{};
    return false;
  }
  CursorImage image;
  if (!DecodeStatic(file, image, error)) return false;
  // A still cursor takes the same shape as an animation: one frame, one step, with duration 0,
  // which no animated step can have.
  out.frames.push_back(std::move(image));
  out.sequence.push_back(0);
  out.durationsMs.push_back(0);
  return true;
}

}  // namespace velm::platform
