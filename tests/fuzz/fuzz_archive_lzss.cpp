// LZSS over arbitrary packed bytes: the decoder, in memory and through an
// archive in both forms, must give what the plain bit-at-a-time reader
// gives, never write past its capacity and never touch the caller's bytes
// past its output.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/arc_file.h"
#include "archive/archive.h"
#include "archive/lzss.h"
#include "archive_reference.h"
#include "test_support.h"

using namespace velm;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string ReadAll(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) __builtin_trap();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TempDir dir;
  if (size < 2) return 0;
  const size_t capacity = size_t(data[0]) << 8 | data[1];
  const std::string packed(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string expected = test::ReferenceLzss(packed, capacity);

  constexpr size_t kGuard = 64;
  std::string out(capacity + kGuard, '\xA5');
  const size_t n = LzssDecodeBuffer(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                                    reinterpret_cast<uint8_t*>(out.data()), capacity);
  if (n != expected.size() || out.compare(0, n, expected) != 0) __builtin_trap();
  for (size_t i = n; i < out.size(); ++i) {
    if (out[i] != '\xA5') __builtin_trap();
  }

  // The archive form: one member, its packed length one byte short of the
  // file's remainder so that the reader must stop at the entry's length.
  if (::chdir(dir.path().c_str()) != 0) __builtin_trap();
  std::string archive("\x00\x01\x00\x00\x00\x00", 6);
  const uint32_t dataStart = 6 + 2 + 13;
  archive[5] = char(dataStart);
  const uint32_t packedLength = uint32_t(packed.size());
  archive += std::string("m\0", 2) + char(2);
  for (uint32_t v : {0u, packedLength, 0u}) {
    for (int s = 24; s >= 0; s -= 8) archive += char(v >> s);
  }
  WriteFile("arc.qxa", archive + packed + "\xFF");
  ArcEntryInfo e;
  e.kind = 2;
  e.offset = dataStart;
  e.packedLength = packedLength;
  e.archivePath = "arc.qxa";
  if (!OpenArchiveMember(e)) __builtin_trap();
  std::string mem(capacity + kGuard, '\x5A');
  const int64_t m =
      LzssDecodeToMemoryCounted(reinterpret_cast<uint8_t*>(mem.data()), e.packedLength, int64_t(capacity));
  CloseArchiveInput();
  if (size_t(m) != n || mem.compare(0, n, expected) != 0) __builtin_trap();
  for (size_t i = n; i < mem.size(); ++i) {
    if (mem[i] != '\x5A') __builtin_trap();
  }
  if (!OpenArchiveMember(e) || !OpenArcFile(extractOutFile, "out.bin", "wb")) __builtin_trap();
  LzssDecodeToFile(e.packedLength);
  extractOutFile.Close();
  CloseArchiveInput();
  if (ReadAll("out.bin") != test::ReferenceLzss(packed)) __builtin_trap();
  return 0;
}
