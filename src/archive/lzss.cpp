#include "archive/lzss.h"

#include <bit>
#include <cstring>
#include <vector>

#include "archive/arc_file.h"
#include "archive/archive.h"

namespace velm {

LzssStateT LzssState;

int32_t LzssReadBits(int n) {
  if (n <= 0) return 0;
  int32_t value = 0;
  for (int i = 0; i < n; ++i) {
    if (LzssState.bitMask == 0) {
      int b = archiveInFile.ReadByte();
      if (b < 0) return -1;
      if (++LzssState.byteCount > LzssState.inputLimit) return -1;
      LzssState.curByte = b;
      LzssState.bitMask = 0x80;
    }
    value = value << 1 | ((LzssState.curByte & LzssState.bitMask) ? 1 : 0);
    LzssState.bitMask >>= 1;
  }
  return value;
}

namespace {

// The decoders keep no ring of their own: the ring always holds the last
// 256 bytes written, so ring position p read while writing at w is the byte
// ((w - p - 1) & 255) + 1 back in the output. Output byte k lands at ring
// index (239 + k) & 255, so before the first byte the ring reads, in output
// order, indices 239..255 (zero: cleared for every member, so a member never
// depends on what was decoded before it) and then 0..238 (spaces).
constexpr size_t kHistory = 256;
constexpr size_t kLongestMatch = 17;

inline uint8_t InitialRingByte(ptrdiff_t k) {  // k in [-256, -1]
  return k + ptrdiff_t(kHistory) < ptrdiff_t(kHistory) - kLzssFirstWrite ? 0 : 0x20;
}

inline size_t MatchDistance(size_t pos, unsigned ringPos) {
  return ((size_t(kLzssFirstWrite) - 1 + pos - ringPos) & 255) + 1;
}

// The last 8 bytes of the output, the newest highest, kept in a register
// by the fast loop: reading them back from the stores just made stalls the
// processor. After a far match it is left to be read back if a near match
// ever needs it, which keeps far matches as cheap as plain copies.
struct Tail {
  uint64_t bytes = 0;
  bool known = false;
  uint64_t At(const uint8_t* d) {
    if (!known) std::memcpy(&bytes, d - 8, 8);
    known = true;
    return bytes;
  }
  void Literal(uint8_t b) { bytes = bytes >> 8 | uint64_t(b) << 56; }
  void Literals6(uint64_t six) { bytes = bytes >> 48 | six << 16; }
};

// A match of at most 17 bytes, written as 24. Near sources repeat a period
// of `dist` bytes: it is taken from the tail, repeated in a register and
// turned by `8 % dist` bytes for each further 8 of the output.
inline void CopyMatch24(uint8_t* d, size_t dist, unsigned len, Tail& tail) {
  static_assert(std::endian::native == std::endian::little, "words hold the earliest byte lowest");
  if (dist >= 8) {
    // In order: a source under 24 bytes back overlaps what the first words wrote.
    const uint8_t* s = d - dist;
    uint64_t w;
    for (int i = 0; i < 24; i += 8) {
      std::memcpy(&w, s + i, 8);
      std::memcpy(d + i, &w, 8);
    }
    tail.known = false;
    return;
  }
  // The period's copies side by side never overlap, so one multiply lays
  // them out; the tables spare a division in the loop.
  static constexpr uint64_t kRepeat[8] = {0,
                                          0x0101010101010101ull,
                                          0x0001000100010001ull,
                                          0x0001000001000001ull,
                                          0x0000000100000001ull,
                                          0x0000010000000001ull,
                                          0x0001000000000001ull,
                                          0x0100000000000001ull};
  static constexpr uint8_t kTurn[8] = {0, 0, 0, 2, 0, 3, 2, 1};  // 8 % dist
  const uint64_t w0 = (tail.At(d) >> (64 - 8 * dist)) * kRepeat[dist];
  const unsigned turn = kTurn[dist];
  const auto next = [&](uint64_t v) { return v >> (8 * turn) | v << (8 * (dist - turn)); };
  const uint64_t w1 = next(w0), w2 = next(w1);
  std::memcpy(d, &w0, 8);
  std::memcpy(d + 8, &w1, 8);
  std::memcpy(d + 16, &w2, 8);
  if (len >= 16) {
    tail.bytes = len == 16 ? w1 : w1 >> 8 | w2 << 56;
  } else if (len >= 8) {
    const unsigned shift = 8 * (len - 8);
    tail.bytes = shift ? w0 >> shift | w1 << (64 - shift) : w0;
  } else {
    const unsigned shift = 8 * len;
    tail.bytes = tail.bytes >> shift | w0 << (64 - shift);
  }
}

// `bits` holds `count` valid bits from its top.
struct Input : ByteSpans {
  int64_t startPos = 0;
  uint64_t bits = 0;
  int count = 0;
};

Input FileInput(ArcFile& file, int64_t packedLength) {
  LzssState.Reset();
  LzssState.inputLimit = packedLength;
  Input in;
  in.file = &file;
  in.left = packedLength > 0 ? packedLength : 0;
  in.startPos = file.Tell();
  return in;
}

void FinishFileInput(Input& in) {
  in.Finish();
  LzssState.byteCount = in.file->Tell() - in.startPos;
}

// Leaves 56..63 bits, or all that is left.
inline void Refill(Input& in) {
  while (in.count < 56) {
    if (in.p == in.end && !in.NextSpan()) return;
    in.bits |= uint64_t(*in.p++) << (56 - in.count);
    in.count += 8;
  }
}

// One item, byte by byte, never writing at or past `cap`. False when the
// input ends before the item is complete: a literal needs 9 bits and a
// match 13, so padding bits in the last byte never make output.
bool SlowItem(Input& in, uint8_t* out, size_t& pos, size_t cap) {
  Refill(in);
  if (in.count < 9) return false;
  if (int64_t(in.bits) < 0) {
    out[pos++] = uint8_t(in.bits >> 55);
    in.bits <<= 9;
    in.count -= 9;
    return true;
  }
  if (in.count < 13) return false;
  const unsigned ringPos = unsigned(in.bits >> 55) & 0xFF;
  const unsigned len = (unsigned(in.bits >> 51) & 0xF) + 2;
  in.bits <<= 13;
  in.count -= 13;
  ptrdiff_t src = ptrdiff_t(pos) - ptrdiff_t(MatchDistance(pos, ringPos));
  for (unsigned j = 0; j < len && pos < cap; ++j, ++src) {
    out[pos++] = src >= 0 ? out[src] : InitialRingByte(src);
  }
  return true;
}

// The fast loop decodes four items per refill without checks. It writes
// matches eight bytes at a time, up to 22 bytes past a match's end; it
// needs room for that below `cap` and 256 bytes of history before `pos`. It
// leaves at least 33 input bytes, at least 29 more bytes of output, so what
// it wrote past its last item is written again before the decode can end:
// the memory form never changes the caller's bytes past its output.
constexpr size_t kFastRoom = 3 * kLongestMatch + 24 + 5;
constexpr ptrdiff_t kFastInput = 40;

void FastItems(Input& in, uint8_t* out, size_t& posRef, size_t cap) {
  uint64_t bits = in.bits;
  int count = in.count;
  const uint8_t* p = in.p;
  const uint8_t* const end = in.end;
  size_t pos = posRef;
  Tail tail;  // the fast loop runs only with 256 bytes of history behind it
  // Flags of six literals in a row, 9 bits apart.
  constexpr uint64_t kSixLiterals = 0x8040201008040000ull;
  while (cap - pos >= kFastRoom && end - p >= kFastInput) {
    bits |= LoadBE64(p) >> count;
    p += (63 - count) >> 3;
    count |= 56;
    if ((bits & kSixLiterals) == kSixLiterals) {
      uint64_t six = 0;
      for (int i = 0; i < 6; ++i) six |= ((bits >> (55 - 9 * i)) & 0xFF) << (8 * i);
      std::memcpy(out + pos, &six, 8);  // two bytes past them, written again later
      tail.Literals6(six);
      pos += 6;
      bits <<= 54;
      count -= 54;
      continue;
    }
    for (int i = 0; i < 4; ++i) {
      if (int64_t(bits) < 0) {
        const uint8_t literal = uint8_t(bits >> 55);
        out[pos++] = literal;
        tail.Literal(literal);
        bits <<= 9;
        count -= 9;
        continue;
      }
      const unsigned ringPos = unsigned(bits >> 55) & 0xFF;
      const unsigned len = (unsigned(bits >> 51) & 0xF) + 2;
      bits <<= 13;
      count -= 13;
      CopyMatch24(out + pos, MatchDistance(pos, ringPos), len, tail);
      pos += len;
    }
  }
  in.bits = bits;
  in.count = count;
  in.p = p;
  posRef = pos;
}

enum class Stop { kInputEnd, kRoom };

// Whole items while a longest match still fits below `cap`.
Stop DecodeItems(Input& in, uint8_t* out, size_t& pos, size_t cap) {
  for (;;) {
    if (pos >= kHistory && cap - pos >= kFastRoom && in.end - in.p >= kFastInput) {
      FastItems(in, out, pos, cap);
    }
    if (cap - pos < kLongestMatch) return Stop::kRoom;
    if (!SlowItem(in, out, pos, cap)) return Stop::kInputEnd;
  }
}

size_t DecodeToMemory(Input& in, uint8_t* out, size_t cap) {
  size_t pos = 0;
  if (DecodeItems(in, out, pos, cap) == Stop::kRoom) {
    // The last items, up to the byte: a match may be cut at `cap`.
    while (pos < cap && SlowItem(in, out, pos, cap)) {
    }
  }
  return pos;
}

}  // namespace

void LzssDecodeToFile(int64_t packedLength) {
  constexpr size_t kChunk = size_t(256) << 10;
  Input in = FileInput(archiveInFile, packedLength);
  std::vector<uint8_t> window(kHistory + kChunk);
  for (size_t k = 0; k < kHistory; ++k) window[k] = InitialRingByte(ptrdiff_t(k) - ptrdiff_t(kHistory));
  size_t pos = kHistory, flushed = kHistory;
  for (;;) {
    Stop stop = DecodeItems(in, window.data(), pos, window.size());
    extractOutFile.Write(window.data() + flushed, pos - flushed);
    if (stop == Stop::kInputEnd) break;
    // Ring indices follow the position in the window, so the window moves
    // by whole turns of the ring, keeping at least 256 bytes of history.
    const size_t shift = (pos - kHistory) & ~size_t(255);
    std::memmove(window.data(), window.data() + shift, pos - shift);
    pos -= shift;
    flushed = pos;
  }
  FinishFileInput(in);
}

int64_t LzssDecodeToMemoryCounted(uint8_t* buffer, int64_t packedLength, int64_t capacity) {
  Input in = FileInput(archiveInFile, packedLength);
  size_t written = 0;
  if (buffer && capacity > 0) written = DecodeToMemory(in, buffer, size_t(capacity));
  FinishFileInput(in);
  return int64_t(written);
}

void LzssDecodeToMemory(uint8_t* buffer, int64_t packedLength, int64_t capacity) {
  LzssDecodeToMemoryCounted(buffer, packedLength, capacity);
}

size_t LzssDecodeBuffer(const uint8_t* packed, size_t packedLength, uint8_t* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  Input in;
  in.p = in.spanStart = packed;
  in.end = packed + packedLength;
  return DecodeToMemory(in, out, capacity);
}

}  // namespace velm
