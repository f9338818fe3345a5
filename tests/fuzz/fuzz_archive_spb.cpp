// spb over arbitrary bytes: the decoder must give what the plain reader
// that walks the visit order pixel by pixel gives, from memory and from a
// file, and refuse empty and oversized pictures alike.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/archive.h"
#include "archive_reference.h"
#include "test_support.h"

using namespace velm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TempDir dir;
  // Keep the pictures small enough for many runs a second: past the end
  // every bit is set, so a short header asks for 65535 x 65535.
  auto byteAt = [&](size_t i) -> uint32_t { return i < size ? data[i] : 0xFF; };
  const uint32_t w = byteAt(0) << 8 | byteAt(1), h = byteAt(2) << 8 | byteAt(3);
  if (uint64_t(w) * h > (1u << 14) && uint64_t(w) * 3 * h <= uint64_t(kMaxImageBytes)) return 0;

  DecodedPicture fast, plain;
  const bool ok = DecodeSpbBuffer(fast, data, size);
  const bool plainOk = test::ReferenceSpb(std::string_view(reinterpret_cast<const char*>(data), size), plain);
  if (ok != plainOk || fast.width != plain.width || fast.height != plain.height || fast.bits != plain.bits) {
    __builtin_trap();
  }
  if (!ok && (fast.width != 0 || !fast.bits.empty())) __builtin_trap();

  if (::chdir(dir.path().c_str()) != 0) __builtin_trap();
  FILE* f = std::fopen("p.spb", "wb");
  if (!f) __builtin_trap();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  DecodedPicture fromFile;
  if (DecodeSpbFile(fromFile, "P.SPB") != ok || fromFile.bits != fast.bits) __builtin_trap();
  return 0;
}
