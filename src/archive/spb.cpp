// spb pictures: a 16-bit width and height, then the blue, green and red
// planes, each an 8-bit first value and groups of four differences visited
// in serpentine order, all as one most-significant-first bit stream.
#include <cstring>

#include "archive/arc_file.h"
#include "archive/archive.h"
#include "platform/picture_size.h"

namespace velm {
namespace {

// Bits of the picture; past the end of its bytes every bit is set, as the
// end-of-file value reads.
struct SpbBits : ByteSpans {
  uint64_t bits = 0;
  int count = 0;

  // At least 56 bits afterwards.
  void Refill() {
    if (end - p >= 8) {
      bits |= LoadBE64(p) >> count;
      p += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count < 56) {
      if (p == end && !NextSpan()) {
        bits |= ~uint64_t(0) >> count;
        count = 64;
        return;
      }
      bits |= uint64_t(*p++) << (56 - count);
      count += 8;
    }
  }
  // 1 <= n <= 16, within what Refill left.
  uint32_t Take(int n) {
    uint32_t v = uint32_t(bits >> (64 - n));
    bits <<= n;
    count -= n;
    return v;
  }
};

// Where the next value of a plane goes: rows top first into the bottom-up
// picture, even rows to the right, odd rows to the left.
struct PlaneCursor {
  uint8_t* base;
  ptrdiff_t stride;
  int32_t width, height;
  int plane;
  uint8_t* ptr = nullptr;
  ptrdiff_t step = 3;
  int64_t left = 0;  // values still to go in this row
  int32_t row = 0;
  bool done = false;

  uint8_t* RowStart(int32_t r) const { return base + ptrdiff_t(height - 1 - r) * stride + plane; }
  void NextRow() {
    if (++row == height) {
      done = true;
      return;
    }
    const bool leftward = row & 1;
    ptr = RowStart(row) + (leftward ? 3 * ptrdiff_t(width - 1) : 0);
    step = leftward ? -3 : 3;
    left = width;
  }
  void Put(uint8_t c) {
    if (done) return;  // surplus values of the last group
    *ptr = c;
    ptr += step;
    if (--left == 0) NextRow();
  }
};

// m-bit field v: odd adds (v + 1) / 2, even subtracts v / 2.
inline uint8_t ApplyDelta(uint8_t c, uint32_t v) {
  const uint32_t d = (v + 1) >> 1;
  return uint8_t((v & 1) ? c + d : c - d);
}

void DecodePlane(SpbBits& in, DecodedPicture& out, ptrdiff_t stride, int plane) {
  PlaneCursor cur{out.bits.data(), stride, out.width, out.height, plane};
  in.Refill();
  uint8_t c = uint8_t(in.Take(8));
  cur.RowStart(0)[0] = c;
  // Row 0 goes on from column 1. A picture one pixel wide turns down at
  // once: its visit order is the column, top to bottom.
  cur.ptr = cur.RowStart(0) + 3;
  cur.left = int64_t(out.width) - 1;
  if (cur.left == 0) cur.NextRow();
  // The visit order is tested for its end after each group, so a picture of
  // one pixel still reads one group, whose values are all surplus.
  do {
    in.Refill();
    const uint32_t k = in.Take(3);
    uint8_t v[4];
    if (k == 0) {
      v[0] = v[1] = v[2] = v[3] = c;
    } else {
      const int m = k == 7 ? 1 + int(in.Take(1)) : int(k) + 2;
      if (m == 8) {
        for (uint8_t& x : v) x = c = uint8_t(in.Take(8));
      } else {
        for (uint8_t& x : v) x = c = ApplyDelta(c, in.Take(m));
      }
    }
    if (cur.left > 4) {
      uint8_t* p = cur.ptr;
      const ptrdiff_t s = cur.step;
      p[0] = v[0];
      p[s] = v[1];
      p[2 * s] = v[2];
      p[3 * s] = v[3];
      cur.ptr = p + 4 * s;
      cur.left -= 4;
    } else {
      for (uint8_t x : v) cur.Put(x);
    }
  } while (!cur.done);
}

bool Decode(SpbBits& in, DecodedPicture& out) {
  out = DecodedPicture{};
  in.Refill();
  const int32_t width = int32_t(in.Take(16));
  const int32_t height = int32_t(in.Take(16));
  const int64_t size = platform::PictureBytes(width, height, 24, kMaxImageBytes);
  if (size < 0) {
    in.Finish();
    return false;
  }
  const int64_t stride = (int64_t(width) * 3 + 3) & ~int64_t(3);
  out.width = width;
  out.height = height;
  out.bits.assign(size_t(size), 0);
  for (int plane = 0; plane < 3; ++plane) DecodePlane(in, out, ptrdiff_t(stride), plane);
  in.Finish();
  return true;
}

}  // namespace

bool DecodeSpbStream(DecodedPicture& out, int64_t packedLength) {
  SpbBits in;
  in.file = &archiveInFile;
  in.left = packedLength > 0 ? packedLength : 0;
  return Decode(in, out);
}

bool DecodeSpbFile(DecodedPicture& out, const std::string& path) {
  ArcFile file;
  if (!OpenArcFile(file, path, "rb")) {
    out = DecodedPicture{};
    return false;
  }
  SpbBits in;
  in.file = &file;
  in.left = file.length();
  return Decode(in, out);
}

bool DecodeSpbBuffer(DecodedPicture& out, const uint8_t* data, size_t size) {
  SpbBits in;
  in.p = in.spanStart = data;
  in.end = data + size;
  return Decode(in, out);
}

}  // namespace velm
