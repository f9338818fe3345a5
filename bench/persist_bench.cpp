// The label log's lookup, which runs for every label the script passes, on
// a full log of 10000 keys, next to a std::unordered_set<std::string> of
// the same keys; and the global data written with nothing changed since it
// was last written (a full label log, a read history, gloval.sav and the
// settings), with the bytes it writes.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "bench_backend.h"
#include "core/engine.h"
#include "core/variables.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "save/log_list.h"
#include "save/persist.h"
#include "save/save.h"

namespace {

using namespace velm;

bench::BenchBackend backend;
Engine engine;

std::vector<std::string> LabelNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < LogList::kCapacity; ++i) names.push_back("scene_" + std::to_string(i * 7919 % 100000));
  return names;
}

// Asks in the case the script writes, which differs from the key's.
void BM_LogListContains(benchmark::State& state) {
  const std::vector<std::string> names = LabelNames();
  LogList list("Velmllog.dat");
  for (const std::string& n : names) list.Add(n);
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += list.Contains(names[i]);
    i = (i + 1) % names.size();
  }
  benchmark::DoNotOptimize(found);
  state.counters["keys"] = double(list.count());
}
BENCHMARK(BM_LogListContains);

void ref_UnorderedSetFind(benchmark::State& state) {
  const std::vector<std::string> names = LabelNames();
  std::unordered_set<std::string> set;
  for (const std::string& n : names) set.insert(LogList::Key(n));
  std::vector<std::string> keys;
  for (const std::string& n : names) keys.push_back(LogList::Key(n));
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += set.count(keys[i]);
    i = (i + 1) % keys.size();
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(ref_UnorderedSetFind);

void BM_SaveGlobalDataUnchanged(benchmark::State& state) {
  platform::SetBackend(&backend);
  enginePtr = &engine;
  const std::string folder = platform::CreatePrivateTempFolder("velm-persist-bench");
  platform::ChangeDirectory(folder);
  ForgetKeptFiles();
  firstGlobalVariable = 200;
  for (int32_t i = 200; i < 4096; i += 10) StrVariables[i].Assign(std::string(40, 'g'));
  globalVarsEnabled = 1;
  LogFlags.labelLog = 1;
  LabelLogList.Reset("Velmllog.dat");
  LoadLogsAsRequested();
  for (const std::string& n : LabelNames()) LabelLogList.Add(n);
  LoadReadHistory(200000);
  SaveGlobalData();
  const KeptFileStatsT first = KeptFileStats;
  for (auto _ : state) SaveGlobalData();
  state.counters["first_write_bytes"] = double(first.bytesWritten);
  state.counters["bytes_written_per_call"] =
      double(KeptFileStats.bytesWritten - first.bytesWritten) / double(state.iterations());
  state.counters["files_written_per_call"] = double(KeptFileStats.writes - first.writes) / double(state.iterations());
  platform::RemoveTree(folder);
}
BENCHMARK(BM_SaveGlobalDataUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
