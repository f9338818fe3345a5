// LZSS of archive members of kind 2: a 256-byte ring that starts as 239
// spaces and 17 zeros, written from index 239; a literal is a 1 bit and 8
// bits, a match a 0 bit, 8 bits of ring position and 4 bits of count
// (count + 2 bytes). Bits are taken from each byte most significant first.
#pragma once
#include <cstddef>
#include <cstdint>

namespace velm {

struct LzssStateT {
  int64_t byteCount = 0;   // bytes of the packed member consumed so far
  int64_t inputLimit = 0;  // packed length of the member being decoded
  int32_t curByte = 0;
  int32_t bitMask = 0;  // the next bit of curByte to take; 0 = read a byte
  void Reset() { *this = LzssStateT{}; }
};
extern LzssStateT LzssState;

// Ring position where the first byte of a member is written.
constexpr int kLzssFirstWrite = 239;

// The next n bits of the member in archiveInFile, most significant first;
// -1 at the end of the file or of the packed length (the bits gathered for
// this call are lost). n <= 0 gives 0.
int32_t LzssReadBits(int n);

// Decodes the member at archiveInFile's position into extractOutFile. Every
// decode starts afresh (ring, bit reader), whatever ran before it.
void LzssDecodeToFile(int64_t packedLength);
// The memory form; returns the bytes written (at most `capacity`). The
// header's LzssDecodeToMemory is this without the count.
int64_t LzssDecodeToMemoryCounted(uint8_t* buffer, int64_t packedLength, int64_t capacity);
// The same decoder over a packed member already in memory.
size_t LzssDecodeBuffer(const uint8_t* packed, size_t packedLength, uint8_t* out, size_t capacity);

}  // namespace velm
