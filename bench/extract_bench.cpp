// Extraction of a 50 MB LZSS member (a picture's pixel rows) to a copy in
// the temporary folder, against a plain copy of the unpacked file with read
// and write, as cp makes one. Each iteration makes the copy and removes it
// again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/lzss.h"
#include "core/engine.h"
#include "pack/encoders.h"
#include "pack/qxa_writer.h"
#include "platform/files.h"

namespace {

constexpr int kWidth = 2560, kHeight = 6511;  // 50 MB of 24-bit rows
constexpr size_t kStride = (size_t(kWidth) * 3 + 3) & ~size_t(3);

void Put(std::string& rows, int x, int y, double b, double g, double r) {
  uint8_t* p = reinterpret_cast<uint8_t*>(&rows[size_t(kHeight - 1 - y) * kStride + 3 * size_t(x)]);
  p[0] = uint8_t(std::clamp(b, 0.0, 255.0));
  p[1] = uint8_t(std::clamp(g, 0.0, 255.0));
  p[2] = uint8_t(std::clamp(r, 0.0, 255.0));
}

// A drawn picture as these games mostly show: a banded sky, flat walls and
// floor tiles, figures filled with flat colour inside dark outlines.
// Bottom-up rows padded to four bytes, as a BMP holds them.
std::string CelRows() {
  std::string rows(kStride * kHeight, '\0');
  struct Figure {
    double cx, cy, rx, ry, b, g, r;
  } figures[] = {{400, 3000, 180, 900, 150, 190, 240},   {1100, 3600, 220, 1200, 120, 160, 230},
                 {1800, 3300, 200, 1000, 170, 200, 250}, {2300, 4200, 150, 800, 90, 120, 200},
                 {700, 5200, 260, 700, 60, 90, 160},     {1600, 5600, 300, 600, 200, 120, 90}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double b, g, r;
      if (y < kHeight / 3) {
        const int band = y / 12;
        b = 250 - band * 0.4, g = 200 - band * 0.3, r = 150 - band * 0.2;
      } else if ((x / 320) % 3 == 1) {
        b = 120, g = 140, r = 160;
      } else {
        const bool dark = ((x / 128) + (y / 96)) % 2;
        b = dark ? 70 : 90, g = dark ? 90 : 110, r = dark ? 110 : 130;
      }
      for (const Figure& f : figures) {
        const double dx = (x - f.cx) / f.rx, dy = (y - f.cy) / f.ry, d = dx * dx + dy * dy;
        if (d < 1) {
          const bool outline = d > 0.985;
          b = outline ? 20 : f.b, g = outline ? 20 : f.g, r = outline ? 30 : f.r;
        }
      }
      Put(rows, x, y, b, g, r);
    }
  }
  return rows;
}

// A painted picture: soft gradients with grain everywhere but on the walls.
// Grain leaves LZSS mostly literals, whose decoding bounds the extraction.
std::string GrainRows() {
  std::string rows(kStride * kHeight, '\0');
  std::mt19937 rng(2024);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool sky = y < kHeight / 3;
      const bool wall = !sky && (x / 80) % 3 == 1;
      double v[3];
      for (int c = 0; c < 3; ++c) {
        if (sky)
          v[c] = 120 + 60 * std::sin(y * 0.01 + c) + x * 0.02;
        else if (wall)
          v[c] = 90 + 30 * c;
        else
          v[c] = 100 + 50 * std::sin(x * 0.02 + y * 0.015 + c) + 30 * std::cos(y * 0.03);
        if (!wall) v[c] += int(rng() % 5) - 2;
      }
      Put(rows, x, y, v[0], v[1], v[2]);
    }
  }
  return rows;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string MakeFolder(const char* name) {
  std::string templ = (std::getenv("TMPDIR") && *std::getenv("TMPDIR")) ? std::getenv("TMPDIR") : "/tmp";
  templ += std::string("/") + name + ".XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) std::abort();
  return buf.data();
}

uint64_t Sum(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

struct Picture {
  const char* member;  // in the archive
  const char* file;    // unpacked, beside it
  size_t size = 0, packed = 0;
  uint64_t sum = 0;
};

// The game folder holds arc.qxa with both pictures packed and the unpacked
// files beside it; the copies go to a temporary folder of their own.
struct Scratch {
  std::string game, temp;
  Picture cel{"bg\\cel.bmp", "cel.bmp"}, grain{"bg\\grain.bmp", "grain.bmp"};

  Scratch() {
    game = MakeFolder("velm_bench_extract");
    temp = MakeFolder("velm_bench_extract_temp");
    velm::pack::LzssOptions options;
    options.maxChain = 32;
    std::vector<velm::pack::QxaMember> members;
    for (auto [picture, rows] : {std::pair{&cel, CelRows()}, std::pair{&grain, GrainRows()}}) {
      picture->size = rows.size();
      picture->sum = Sum(rows);
      WriteFile(game + "/" + picture->file, rows);
      members.push_back(velm::pack::LzssMember(picture->member, rows, options));
      picture->packed = members.back().data.size();
    }
    WriteFile(game + "/arc.qxa", velm::pack::WriteQxa(members));
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(game, ec);
    std::filesystem::remove_all(temp, ec);
  }
};

std::unique_ptr<Scratch> scratch;

Scratch& World() {
  if (!scratch) scratch = std::make_unique<Scratch>();
  return *scratch;
}

void Extract(benchmark::State& state, const Picture& picture) {
  Scratch& w = World();
  velm::platform::ChangeDirectory(w.game);
  velm::tempFolder = w.temp + "/";
  velm::archivesEnabled = true;
  std::string check;
  for (auto _ : state) {
    std::string name = picture.member;
    if (!velm::ExtractArchivedFile(name)) {
      state.SkipWithError("not extracted");
      break;
    }
    if (check.empty()) {
      state.PauseTiming();
      velm::platform::ReadFileBinary(name, check);
      state.ResumeTiming();
    }
    velm::RemoveExtractedFile(name);
  }
  if (check.size() != picture.size || Sum(check) != picture.sum) state.SkipWithError("wrong copy");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.size));
  state.counters["packed_ratio"] = double(picture.packed) / double(picture.size);
}

void BM_ExtractLzss50MB(benchmark::State& state) { Extract(state, World().cel); }
BENCHMARK(BM_ExtractLzss50MB)->Unit(benchmark::kMillisecond);

// cp's way: read and write through a 128 KiB buffer into a new file.
void ref_CopyFile(benchmark::State& state) {
  Scratch& w = World();
  const std::string from = w.game + "/" + w.cel.file, to = w.temp + "/copy.bmp";
  std::vector<char> buf(size_t(128) << 10);
  for (auto _ : state) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) {
      state.SkipWithError("cannot open");
      break;
    }
    ssize_t n;
    while ((n = ::read(in, buf.data(), buf.size())) > 0) {
      if (::write(out, buf.data(), size_t(n)) != n) state.SkipWithError("short write");
    }
    ::close(in);
    ::close(out);
    ::unlink(to.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.cel.size));
}
BENCHMARK(ref_CopyFile)->Unit(benchmark::kMillisecond);

// The decoder alone on the same member, from memory into memory: the floor
// under the extraction, which adds the reads and the writes of the files.
void BM_LzssDecodeOnly50MB(benchmark::State& state) {
  Scratch& w = World();
  std::string arc;
  velm::platform::ReadFileBinary(w.game + "/arc.qxa", arc);
  const std::vector<velm::pack::QxaEntry> dir{{w.cel.member}, {w.grain.member}};
  const size_t at = velm::pack::DirectorySize(dir);
  std::vector<uint8_t> out(w.cel.size);
  for (auto _ : state) {
    const size_t n =
        velm::LzssDecodeBuffer(reinterpret_cast<const uint8_t*>(arc.data()) + at, w.cel.packed, out.data(), out.size());
    benchmark::DoNotOptimize(n);
  }
  if (Sum(std::string(out.begin(), out.end())) != w.cel.sum) state.SkipWithError("wrong output");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.cel.size));
}
BENCHMARK(BM_LzssDecodeOnly50MB)->Unit(benchmark::kMillisecond);

// The grainy picture: the same road, bounded by decoding mostly literals.
void BM_ExtractLzss50MBGrain(benchmark::State& state) { Extract(state, World().grain); }
BENCHMARK(BM_ExtractLzss50MBGrain)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The scratch folders go before exit, benchmarks run or not.
  scratch.reset();
  return 0;
}
