// Image loading over arbitrary bytes, through the real file layer and
// archive readers: the input is a picture file in a private game folder
// (as .bmp, .jpg and .spb) and a member of a small archive in every form
// (an LZSS bitmap, the raw bytes as LZSS and as an spb picture, a stored
// JPEG), loaded by the image strings the commands pass. A failed load or a
// fatal error box is a correct outcome; a crash, an overrun or a sanitizer
// report is not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/arc_directory.h"
#include "archive/arc_file.h"
#include "archive/archive.h"
#include "archive/lzss.h"
#include "core/engine.h"
#include "graphics/blit.h"
#include "graphics/image_load.h"
#include "graphics/surface.h"
#include "pack/encoders.h"
#include "pack/qxa_writer.h"
#include "platform/picture_codec.h"
#include "test_support.h"
#include "../unit/test_backend.h"

using namespace velm;

namespace {

// Pictures up to the image limit are legal but slow the search down (the
// unit tests cover the limit): inputs whose headers ask for more pixels
// than this skip the loads that would honour them.
constexpr int64_t kFuzzPixels = int64_t(1) << 18;
// spb pictures cost their size whatever the input's length (past the end
// every bit is set), and any four bytes are an spb header.
constexpr int64_t kFuzzSpbPixels = int64_t(1) << 14;

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }
int64_t Le32s(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
bool Large(int64_t w, int64_t h, int64_t limit = kFuzzPixels) { return (w < 0 ? -w : w) * (h < 0 ? -h : h) > limit; }

// The BMP reader takes any bytes for its header.
bool LargeBmp(const uint8_t* d, size_t n) { return n >= 26 && Large(Le32s(d + 18), Le32s(d + 22)); }

// Past the end every bit is set, so a short header asks for 65535 x 65535,
// which the image limit refuses at once.
bool LargeSpb(const uint8_t* d, size_t n) {
  auto at = [&](size_t i) -> uint32_t { return i < n ? d[i] : 0xFF; };
  const int64_t w = at(0) << 8 | at(1), h = at(2) << 8 | at(3);
  return Large(w, h, kFuzzSpbPixels) && w * 3 * h <= kMaxImageBytes;
}

// Any start-of-frame marker anywhere: the JPEG reader may reach it.
bool LargeJpeg(const uint8_t* d, size_t n) {
  for (size_t i = 0; i + 9 <= n; ++i) {
    if (d[i] != 0xFF || (d[i + 1] & 0xF0) != 0xC0) continue;
    const uint8_t m = d[i + 1];
    if (m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
    if (Large(d[i + 7] << 8 | d[i + 8], d[i + 5] << 8 | d[i + 6])) return true;
  }
  return false;
}

// The logical screen, or the first frame's corner when the screen has no
// size, as the GIF reader sizes its picture; and the frame itself.
bool LargeGif(const uint8_t* d, size_t n) {
  if (n < 13) return false;
  const int64_t screenW = Le16(d + 6), screenH = Le16(d + 8);
  if (Large(screenW, screenH)) return true;
  size_t at = 13;
  if (d[10] & 0x80) at += 3 * (size_t(2) << (d[10] & 7));
  while (at < n) {
    const uint8_t type = d[at++];
    if (type == 0x21) {
      for (++at; at < n && d[at] != 0; at += 1 + size_t(d[at])) {
      }
      ++at;
      continue;
    }
    if (type != 0x2C || at + 8 > n) return false;
    const int64_t left = Le16(d + at), top = Le16(d + at + 2), w = Le16(d + at + 4), h = Le16(d + at + 6);
    return Large(w, h) || Large(screenW ? screenW : left + w, screenH ? screenH : top + h);
  }
  return false;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void ResetArchives() {
  CloseArchiveInput();
  ArcDirectory.Reset();
  arcDirectoryBuilt = false;
  ArchivePrefix = ArchivePrefixT{};
  archiveFolder.clear();
  extraArchiveFolder.clear();
  LzssState.Reset();
}

// Reads every pixel row the surface claims and draws it on a small screen.
void TouchAndDraw(Surface& s, size_t size) {
  const Dib& dib = s.dib;
  if (!dib.HasImage()) return;
  if (dib.width <= 0 || dib.height <= 0 || int64_t(dib.bits.size()) < int64_t(dib.Stride()) * dib.height) {
    __builtin_trap();
  }
  uint8_t bgr[3];
  DibPixelBgr(dib, 0, 0, bgr);
  DibPixelBgr(dib, dib.width - 1, dib.height - 1, bgr);
  if (dib.width > 4096 || dib.height > 4096) return;
  Surface dst;
  dst.CreateSurface(48, 32, 24);
  BlitSprite(s, dst, nullptr, -int32_t(size % 5), -1);
}

// Image strings: tags, cells, filters and a mask around the same file.
const char* const kPrefixes[] = {"", ":c;", ":a;", ":l/2,10,0;", "<b128>:r;", "<rgb255,0,99>", ":mp.bmp;", ":#ff0000;"};

std::string startFolder;

}  // namespace

// Each input runs inside a private game folder; crash files still go where
// the run started, unless the command line says otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  char here[4096];
  if (!::getcwd(here, sizeof here)) __builtin_trap();
  startFolder = here;
  static std::vector<char*> args(*argv, *argv + *argc);
  for (char* a : args) {
    if (std::string(a).rfind("-artifact_prefix=", 0) == 0) return 0;
  }
  static std::string prefix = "-artifact_prefix=" + startFolder + "/";
  args.push_back(prefix.data());
  args.push_back(nullptr);
  *argc = int(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::BackendScope* scope = new test::BackendScope;
  static test::TempDir dir;
  scope->backend.boxes.clear();
  scope->backend.observed.clear();
  if (::chdir(dir.path().c_str()) != 0) __builtin_trap();
  tempFolder = dir.path() + "/";
  imageSources = DefaultImageSources();

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const platform::PictureFormat format = platform::SniffPicture(data, size);
  const bool bmpOk = !LargeBmp(data, size);
  const bool pictureOk = format == platform::PictureFormat::Bmp    ? bmpOk
                         : format == platform::PictureFormat::Jpeg ? !LargeJpeg(data, size)
                         : format == platform::PictureFormat::Gif  ? !LargeGif(data, size)
                                                                   : true;
  const bool spbOk = !LargeSpb(data, size);
  // The raw bytes unpacked into zeros, as the loader reads them.
  std::vector<uint8_t> unpacked(size + 20, 0);
  LzssDecodeBuffer(data, size, unpacked.data(), size);
  const bool rawOk = !LargeBmp(unpacked.data(), size);

  WriteFile("p.bmp", bytes);
  WriteFile("p.jpg", bytes);
  WriteFile("p.spb", bytes);
  pack::LzssOptions fast;
  fast.maxChain = 8;
  const std::vector<pack::QxaMember> members = {
      pack::LzssMember("l.bmp", bytes, fast),
      {"s.bmp", pack::kSpb, bytes, uint32_t(size)},
      {"r.bmp", pack::kLzss, bytes, uint32_t(size)},
      pack::StoredMember("j.jpg", bytes),
  };
  const int leading = int(size % 4);
  WriteFile("arc.qxa", pack::WriteQxa(members, leading));
  ResetArchives();
  ArchivePrefix.oneByte = leading & 1;
  ArchivePrefix.twoBytes = leading >> 1 & 1;
  archivesEnabled = true;
  if (size % 3 == 0) BuildArcDirectory();

  const uint8_t last = size ? data[size - 1] : 0;
  const std::string prefix = kPrefixes[last % (sizeof kPrefixes / sizeof kPrefixes[0])];
  const struct {
    const char* name;
    bool ok;
  } loads[] = {
      {"p.bmp", bmpOk},   {"p.jpg", pictureOk}, {"p.spb", spbOk},    {"l.bmp", bmpOk},
      {"s.bmp", spbOk},   {"r.bmp", rawOk},     {"j.jpg", pictureOk},
  };
  ignoreLoadErrors = (last >> 3) & 1;
  jpegRetry = 0;
  systemImageLoading = 0;
  // Once cleared, archived JPEGs go through a file for good: both ways.
  oleMemoryJpeg = (last >> 4) & 1;
  const bool maskOk = prefix != ":mp.bmp;" || bmpOk;
  for (const auto& load : loads) {
    if (!load.ok || !maskOk) continue;
    Surface s;
    try {
      LoadImageToSurface(s, prefix + load.name);
    } catch (const test::ProcessExit&) {
      CloseArchiveInput();
    }
    TouchAndDraw(s, size);
  }
  archivesEnabled = false;
  if (::chdir(startFolder.c_str()) != 0) __builtin_trap();
  return 0;
}
