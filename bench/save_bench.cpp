// The page-start checkpoint of a default world against a memcpy of as many
// bytes in the same run (it runs before every statement on an empty page
// that may change the saved state, so it must stay a straight copy), with
// the heap allocations it makes per checkpoint; the deferred checkpoint of
// the other statements; and a whole load of a full world (every sprite and
// extended sprite named, the backlog full), reported.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench_backend.h"
#include "core/engine.h"
#include "core/script.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "graphics/sprites.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "save/save.h"
#include "save/save_stream.h"
#include "text/text_log.h"
#include "text/text_window.h"

namespace {

std::atomic<int64_t> allocations{0};

}  // namespace

void* operator new(size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace velm;

bench::BenchBackend backend;
Engine engine;

void DefaultWorld() {
  platform::SetBackend(&backend);
  enginePtr = &engine;
  firstGlobalVariable = 200;
  static const std::string script = "*start\nmov %1,1\n";
  scriptBuffer.assign(script.data(), script.size());
  scriptLength = int32_t(script.size());
  scriptCursor = 7;
}

void BM_SaveCheckpoint(benchmark::State& state) {
  DefaultWorld();
  SaveCheckpoint();
  int64_t before = allocations.load();
  for (auto _ : state) {
    SaveCheckpoint();
    benchmark::DoNotOptimize(SaveImage.data());
    benchmark::ClobberMemory();
  }
  const int64_t made = allocations.load() - before;
  state.counters["bytes"] = double(SaveImage.size());
  state.counters["allocs_per_iteration"] = double(made) / double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SaveImage.size()));
}
BENCHMARK(BM_SaveCheckpoint);

// A loop statement's checkpoint: noted, made only when read.
void BM_DeferredCheckpoint(benchmark::State& state) {
  DefaultWorld();
  const CheckpointMode mode = checkpointMode;
  checkpointMode = CheckpointMode::kDeferred;
  for (auto _ : state) {
    DeferCheckpoint(scriptCursor);
    benchmark::ClobberMemory();
  }
  MaterializeCheckpoint();
  checkpointMode = mode;
}
BENCHMARK(BM_DeferredCheckpoint);

// The reference: the same number of bytes copied by memcpy.
void ref_Memcpy(benchmark::State& state) {
  DefaultWorld();
  SaveCheckpoint();
  const size_t n = SaveImage.size();
  std::vector<uint8_t> from(n, 1), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(ref_Memcpy);

// A full world from a file: every image name is the same small picture.
void BM_LoadGame(benchmark::State& state) {
  DefaultWorld();
  const std::string folder = platform::CreatePrivateTempFolder("velm-save-bench");
  platform::ChangeDirectory(folder);
  ScreenSize = ScreenSizeT{640, 480};
  CreateScreenSurfaces();
  GraphicsResetState();
  ResetEffectTable();
  MakeTextLayers();
  Dib picture;
  picture.CreateDib(32, 32, 24);
  picture.SaveDibFile("p.bmp");
  for (int32_t n = 0; n < kSpriteCount; ++n) SpriteTable.name[n] = "p.bmp";
  for (ExtSprite& e : ExtSpriteTable) e.name = "p.bmp";
  for (int32_t i = 0; i < 200; ++i) StrVariables[i].Assign(std::string(100, 'v'));
  lookbackEnabled = 1;
  for (int i = 0; i < 16; ++i) {
    AppendLogText(std::string(2000, 'p'));
    CommitLogPage();
  }
  SaveCheckpoint();
  SaveGame(1);
  for (auto _ : state) {
    LoadGame(1);
    benchmark::DoNotOptimize(scriptCursor);
  }
  state.counters["file_bytes"] = double(platform::FileLength("save1.dat"));
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
