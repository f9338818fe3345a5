// Archive members: LZSS to memory against zlib's inflate of the same bytes,
// spb pictures against libpng decoding the same picture, and the directory
// of a 65535-entry archive (built once per process, then one lookup per
// name) against a plain read of the archive and a plain hash map.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/arc_directory.h"
#include "archive/arc_file.h"
#include "archive/archive.h"
#include "archive/lzss.h"
#include "pack/encoders.h"
#include "pack/qxa_writer.h"
#include "platform/files.h"

namespace {

using velm::pack::RgbImage;

// A painted background: soft gradients, a little grain, flat areas and
// hard edges, as game pictures are.
RgbImage Picture(int w, int h) {
  // The pixels are tightly packed, three bytes each in blue, green, red order, top row first and
  // with no row padding. BmpBody and EncodePng both step through them by width * 3.
  RgbImage img{w, h, std::string(size_t(w) * size_t(h) * 3, '\0')};
  // The seed is fixed, so the grain is the same in every run and the packed sizes can be compared
  // from one run to the next.
  std::mt19937 rng(2024);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool sky = y < h / 3;
      // Walls are every third 80-pixel column below the sky: at width 640 these are x 80-159,
      // 320-399 and 560-639.
      const bool wall = !sky && (x / 80) % 3 == 1;
      for (int c = 0; c < 3; ++c) {
        double v;
        if (sky)
          v = 120 + 60 * std::sin(y * 0.01 + c) + x * 0.05;
        else if (wall)
          v = 90 + 30 * c;
        else
          v = 100 + 50 * std::sin(x * 0.02 + y * 0.015 + c) + 30 * std::cos(y * 0.03);
        // The grain is -2 to 2. The cast to int has to come before the subtraction, because rng()
        // is unsigned and 0 - 2 would wrap to a huge value. Walls get no grain, so they stay flat.
        if (!wall) v += int(rng() % 5) - 2;
        // Converting a double outside the byte's range would be undefined, hence the clamp. At
        // widths 640 and 800 the values stay within about 18 to 222, but the sky term x * 0.05
        // grows with the width.
        img.at(x, y, c) = uint8_t(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return img;
}

// The 24-bit BMP pixel rows of a picture: bottom-up, rows padded to four.
std::string BmpBody(const RgbImage& img) {
  // Rounds the row length up to a multiple of four: a width of 5 gives 15 bytes and a stride of
  // 16, while 640 gives 1920 and needs no padding. Padding bytes stay zero from the string's
  // construction.
  const size_t stride = (size_t(img.width) * 3 + 3) & ~size_t(3);
  std::string body(stride * size_t(img.height), '\0');
  for (int y = 0; y < img.height; ++y) {
    std::memcpy(&body[size_t(img.height - 1 - y) * stride], &img.bgr[size_t(y) * size_t(img.width) * 3],
                size_t(img.width) * 3);
  }
  return body;
}

// One input in three forms. Both decoders are given the same plain bytes, each in its own packing,
// so their rates can be set side by side.
struct LzssCase {
  std::string plain, packed, deflated;
};

LzssCase MakeCase(std::string plain, const velm::pack::LzssOptions& options = {}) {
  LzssCase c;
  c.plain = std::move(plain);
  c.packed = velm::pack::LzssEncode(c.plain, options);
  // compressBound is the worst case for this input length. compress2 takes it as the capacity and
  // replaces it with the length really written, to which the buffer is then cut.
  uLongf size = compressBound(uLong(c.plain.size()));
  c.deflated.resize(size);
  compress2(reinterpret_cast<Bytef*>(c.deflated.data()), &size, reinterpret_cast<const Bytef*>(c.plain.data()),
            uLong(c.plain.size()), Z_DEFAULT_COMPRESSION);
  c.deflated.resize(size);
  return c;
}

// Built on the first call and kept for the process. The wrappers below call it as an argument,
// before the timed loop is entered, so packing is never measured.
const LzssCase& ImageCase() {
  static const LzssCase c = MakeCase(BmpBody(Picture(640, 480)));
  return c;
}
const LzssCase& LiteralCase() {
  static const LzssCase c = [] {
    // 640 * 480 * 3 is 921600 bytes, the same as the body of the picture in ImageCase, so the
    // cases differ in content and not in size.
    std::string noise(640 * 480 * 3, '\0');
    std::mt19937 rng(1);
    for (char& ch : noise) ch = char(rng());
    return MakeCase(noise, {true, true, 256});
  }();
  return c;
}
// Literals again, of bytes that deflate has to Huffman-code rather than
// store as they are.
const LzssCase& CodedLiteralCase() {
  static const LzssCase c = [] {
    std::string text(640 * 480 * 3, '\0');
    std::mt19937 rng(3);
    // 64 equally likely values, 32 to 95, carry 6 bits of information per byte, so Huffman codes
    // can bring the text down to about three quarters.
    for (char& ch : text) ch = char(32 + rng() % 64);
    return MakeCase(text, {true, true, 256});
  }();
  return c;
}
// Every item a 17-byte match: copies from 256 bytes back, or runs of one byte.
const LzssCase& FarMatchCase() {
  static const LzssCase c = [] {
    std::string block(256, '\0');
    std::mt19937 rng(2);
    for (char& ch : block) ch = char(rng());
    // 921600 is exactly 3600 blocks of 256, so appending whole blocks ends on the same size as the
    // other cases.
    std::string plain;
    while (plain.size() < 640 * 480 * 3) plain += block;
    return MakeCase(plain);
  }();
  return c;
}
const LzssCase& RunCase() {
  static const LzssCase c = MakeCase(std::string(640 * 480 * 3, '\x7f'));
  return c;
}

void Lzss(benchmark::State& state, const LzssCase& c) {
  // The buffer has the 20 spare bytes that the image loader's has, but the decoder is told only
  // the plain length.
  std::vector<uint8_t> out(c.plain.size() + 20);
  for (auto _ : state) {
    size_t n = velm::LzssDecodeBuffer(reinterpret_cast<const uint8_t*>(c.packed.data()), c.packed.size(), out.data(),
                                      c.plain.size());
    benchmark::DoNotOptimize(n);
    if (n != c.plain.size()) state.SkipWithError("short output");
  }
  // The length is checked on every pass, the content once after the loop, where it costs no
  // measured time. Each pass overwrites the buffer, so this sees the last one's output.
  if (std::memcmp(out.data(), c.plain.data(), c.plain.size()) != 0) state.SkipWithError("wrong output");
  // Counts unpacked bytes, as ref_Inflate does, so the two rates compare even where the packed
  // sizes differ.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.plain.size()));
  state.counters["packed_ratio"] = double(c.packed.size()) / double(c.plain.size());
}

void ref_Inflate(benchmark::State& state, const LzssCase& c) {
  std::vector<uint8_t> out(c.plain.size());
  for (auto _ : state) {
    // uncompress reads the capacity from size and writes the unpacked length back, so it has to be
    // set again on each pass.
    uLongf size = uLongf(out.size());
    uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(c.deflated.data()), uLong(c.deflated.size()));
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.plain.size()));
  state.counters["packed_ratio"] = double(c.deflated.size()) / double(c.plain.size());
}

void BM_LzssImage(benchmark::State& s) { Lzss(s, ImageCase()); }
void ref_InflateImage(benchmark::State& s) { ref_Inflate(s, ImageCase()); }
void BM_LzssAllLiterals(benchmark::State& s) { Lzss(s, LiteralCase()); }
void ref_InflateAllLiterals(benchmark::State& s) { ref_Inflate(s, LiteralCase()); }
void BM_LzssAllLiteralsCoded(benchmark::State& s) { Lzss(s, CodedLiteralCase()); }
void ref_InflateAllLiteralsCoded(benchmark::State& s) { ref_Inflate(s, CodedLiteralCase()); }
void BM_LzssAllLongestMatchesFar(benchmark::State& s) { Lzss(s, FarMatchCase()); }
void ref_InflateAllLongestMatchesFar(benchmark::State& s) { ref_Inflate(s, FarMatchCase()); }
void BM_LzssAllLongestMatchesRun(benchmark::State& s) { Lzss(s, RunCase()); }
void ref_InflateAllLongestMatchesRun(benchmark::State& s) { ref_Inflate(s, RunCase()); }
BENCHMARK(BM_LzssImage);
BENCHMARK(ref_InflateImage);
BENCHMARK(BM_LzssAllLiterals);
BENCHMARK(ref_InflateAllLiterals);
BENCHMARK(BM_LzssAllLiteralsCoded);
BENCHMARK(ref_InflateAllLiteralsCoded);
BENCHMARK(BM_LzssAllLongestMatchesFar);
BENCHMARK(ref_InflateAllLongestMatchesFar);
BENCHMARK(BM_LzssAllLongestMatchesRun);
BENCHMARK(ref_InflateAllLongestMatchesRun);

// A scratch game folder for the benchmarks that read files, made on first
// use; main removes it once they have run.
std::string scratchFolder;

// The name is stored only once the folder exists, so an empty scratchFolder tells main that there
// is nothing to remove.
const std::string& Folder() {
  if (scratchFolder.empty()) {
    // An unset TMPDIR and an empty one both fall back to /tmp.
    std::string templ = (std::getenv("TMPDIR") && *std::getenv("TMPDIR")) ? std::getenv("TMPDIR") : "/tmp";
    templ += "/velm_bench_archive.XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable copy ending in a NUL.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    scratchFolder = buf.data();
  }
  return scratchFolder;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The image loader's road: the member from the archive file, into a buffer
// of length + 20 bytes.
void BM_LzssImageFromArchive(benchmark::State& state) {
  const LzssCase& c = ImageCase();
  const std::string path = Folder() + "/lzss.qxa";
  const velm::pack::QxaMember member{"bg\\room.bmp", velm::pack::kLzss, c.packed, uint32_t(c.plain.size())};
  WriteFile(path, velm::pack::WriteQxa({member}));
  // The archive has a single member, so its data begins right where the directory ends.
  const int64_t dataStart = velm::pack::DirectorySize({{member.name}});
  // The entry is filled in by hand, which keeps the directory lookup out of this timing; BM_Lookup
  // measures that.
  velm::ArcEntryInfo e{2, dataStart, int64_t(c.packed.size()), int64_t(c.plain.size()), path};
  std::vector<uint8_t> out(c.plain.size() + 20);
  for (auto _ : state) {
    // The decoder is passed no source: it reads the input that this call has opened, so the three
    // calls must keep this order. Opening and closing are part of each measured pass.
    velm::OpenArchiveMember(e);
    velm::LzssDecodeToMemory(out.data(), e.packedLength, e.length);
    velm::CloseArchiveInput();
  }
  if (std::memcmp(out.data(), c.plain.data(), c.plain.size()) != 0) state.SkipWithError("wrong output");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.plain.size()));
}
BENCHMARK(BM_LzssImageFromArchive);

// spb against PNG, one 800x600 picture.
const RgbImage& SpbPicture() {
  static const RgbImage img = Picture(800, 600);
  return img;
}

void BM_SpbDecode(benchmark::State& state) {
  const RgbImage& img = SpbPicture();
  // The library may call this function several times while it settles on an iteration count; being
  // static, the encoded picture is made only once.
  static const std::string bytes = velm::pack::SpbEncode(img);
  velm::DecodedPicture p;
  for (auto _ : state) {
    bool ok = velm::DecodeSpbBuffer(p, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    benchmark::DoNotOptimize(ok);
  }
  const std::string body = BmpBody(img);
  // The expected result is the bottom-up, padded layout of a BMP, not the top-down order of img.
  if (p.bits != std::vector<uint8_t>(body.begin(), body.end())) state.SkipWithError("wrong picture");
  const double pixels = double(img.width) * img.height;
  // The value given is for one pass, and the flag has it multiplied by the iterations and divided
  // by the time. 800 x 600 is 0.48 Mpx, so 2 ms a pass would show as 240 Mpx/s.
  state.counters["Mpx/s"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["packed_ratio"] = double(bytes.size()) / (pixels * 3);
}
BENCHMARK(BM_SpbDecode);

std::string EncodePng(const RgbImage& img) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        // libpng hands over the file in pieces; the io pointer set above is the output string,
        // which collects them in order.
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The rows are in BGR order and PNG stores RGB. The swap has to be set before the first row is
  // written.
  png_set_bgr(png);
  for (int y = 0; y < img.height; ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(&img.bgr[size_t(y) * size_t(img.width) * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The read position in an encoded picture held in memory. The bytes are borrowed, so the string
// must outlive the decoding.
struct PngSource {
  const std::string* bytes;
  size_t at;
};

// libpng into the same bottom-up BGR rows the spb decoder fills.
void ref_PngDecode(benchmark::State& state) {
  const RgbImage& img = SpbPicture();
  static const std::string bytes = EncodePng(img);
  const size_t stride = (size_t(img.width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> bits(stride * size_t(img.height));
  for (auto _ : state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A new source on each pass puts the position back to 0. Creating and destroying the libpng
    // structures is timed too, since a read structure serves one picture.
    PngSource src{&bytes, 0};
    png_set_read_fn(png, &src, [](png_structp p, png_bytep data, png_size_t n) {
      auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
      std::memcpy(data, s->bytes->data() + s->at, n);
      s->at += n;
    });
    png_read_info(png, info);
    png_set_bgr(png);
    const int h = int(png_get_image_height(png, info));
    // PNG rows come top first, so row 0 goes to the last row of the buffer, 599 of 600, and the
    // final one to its start.
    for (int y = 0; y < h; ++y) png_read_row(png, bits.data() + size_t(h - 1 - y) * stride, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(bits.data());
  }
  const std::string body = BmpBody(img);
  if (bits != std::vector<uint8_t>(body.begin(), body.end())) state.SkipWithError("wrong picture");
  const double pixels = double(img.width) * img.height;
  state.counters["Mpx/s"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["packed_ratio"] = double(bytes.size()) / (pixels * 3);
}
BENCHMARK(ref_PngDecode);

// The directory: 65535 names as a game stores them.
std::string EntryName(int i) {
  // The number keeps each name unique and its remainder by 6 picks the folder. Remainder 3 is the
  // voice folder, the one with .ogg names: 9 gives v9.ogg there, while 7 gives ev7.bmp under cg.
  static const char* folders[] = {"bg\\", "cg\\ev", "chara\\st", "voice\\v", "se\\", "sys\\btn"};
  return std::string(folders[i % 6]) + std::to_string(i) + (i % 6 == 3 ? ".ogg" : ".bmp");
}

const std::string& DirectoryFolder() {
  static const std::string folder = [] {
    std::vector<velm::pack::QxaMember> members;
    // The members are empty, so the archive is almost nothing but directory.
    for (int i = 0; i < 65535; ++i) members.push_back(velm::pack::StoredMember(EntryName(i), ""));
    WriteFile(Folder() + "/arc.qxa", velm::pack::WriteQxa(members));
    return Folder();
  }();
  return folder;
}

// Clears both the table and the built flag, so that each call does the whole build again. The
// build is given no path: callers first change to the folder that holds arc.qxa.
void BuildOnce() {
  velm::ArcDirectory.Reset();
  velm::arcDirectoryBuilt = false;
  velm::BuildArcDirectory();
}

void BM_BuildDirectory65535(benchmark::State& state) {
  velm::platform::ChangeDirectory(DirectoryFolder());
  for (auto _ : state) BuildOnce();
  // A build that found no archive would look very fast; the count exposes it.
  if (velm::ArcDirectory.entryCount != 65535) state.SkipWithError("entries missing");
  state.SetItemsProcessed(int64_t(state.iterations()) * 65535);
}
BENCHMARK(BM_BuildDirectory65535)->Unit(benchmark::kMillisecond);

// The floor under the build: the archive's bytes read into memory.
void ref_ReadArchive65535(benchmark::State& state) {
  velm::platform::ChangeDirectory(DirectoryFolder());
  std::string bytes;
  for (auto _ : state) {
    velm::platform::ReadFileBinary("arc.qxa", bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(ref_ReadArchive65535)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state) {
  velm::platform::ChangeDirectory(DirectoryFolder());
  // Builds the directory here, before the loop, so the lookup does not depend on the build
  // benchmark having run, as it may not under a filter.
  BuildOnce();
  // Requests as scripts write them: `/` and capitals.
  std::vector<std::string> requests;
  std::mt19937 rng(5);
  for (int i = 0; i < 4096; ++i) {
    // The remainder lies in 0 to 65534, exactly the numbers stored, so every request names a
    // member that exists.
    std::string r = EntryName(int(rng() % 65535));
    // About half of the small letters become capitals. Each one draws another random number, so
    // after the first name the requests differ from those of ref_UnorderedMapLookup, despite the
    // equal seed.
    for (char& c : r) {
      if (c == '\\')
        c = '/';
      else if (c >= 'a' && c <= 'z' && rng() % 2)
        c = char(c - 'a' + 'A');
    }
    requests.push_back(r);
  }
  velm::ArcEntryInfo e;
  size_t i = 0;
  for (auto _ : state) {
    // There are 4096 requests, a power of two, so the mask wraps the index without a division:
    // 5000 & 4095 is 904.
    benchmark::DoNotOptimize(velm::FindArchiveEntry(requests[i++ & 4095], e));
  }
  if (e.offset < 0) state.SkipWithError("not found");
}
BENCHMARK(BM_Lookup);

void ref_UnorderedMapLookup(benchmark::State& state) {
  // The keys are matched byte for byte, so the requests below keep the stored spelling, and the
  // time includes no folding of case or slashes.
  std::unordered_map<std::string, int64_t> map;
  for (int i = 0; i < 65535; ++i) map.emplace(EntryName(i), i);
  std::vector<std::string> requests;
  std::mt19937 rng(5);
  for (int i = 0; i < 4096; ++i) requests.push_back(EntryName(int(rng() % 65535)));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.find(requests[i++ & 4095]));
}
BENCHMARK(ref_UnorderedMapLookup);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows, so whatever remains is a mistake. This returns
  // before any scratch folder has been made.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Its archives are 2.5 MB a run.
  if (!scratchFolder.empty()) {
    // With an error code, remove_all reports a failure there instead of throwing, so a failed
    // cleanup does not change the exit status.
    std::error_code ec;
    std::filesystem::remove_all(scratchFolder, ec);
  }
  return 0;
}
