// Integer expressions on typical arguments, against a plain strtol scan of
// the same bytes (the least any reader of the text must do).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/expr.h"
#include "core/script.h"
#include "core/variables.h"

namespace {

void UseScript(const std::string& text) {
  velm::scriptBuffer.assign(text.data(), text.size());
  velm::scriptLength = int32_t(text.size());
  for (int32_t& end : velm::scriptFileEnds) end = velm::scriptLength;
}

void Prepare() {
  velm::NumVariables[1] = 5;
  velm::NumVariables[3] = 1;
  velm::ForgetArrays();
  velm::DeclareArray(2, velm::IndexList{3, 7, -1});
}

const char* const kTexts[] = {"%1 + 10\n", "?2[%3][4] * 2 - 1\n", "(%1 + 2) * 3 mod 7 - -4\n"};

void BM_EvalIntExpr(benchmark::State& state) {
  using namespace velm;
  Prepare();
  UseScript(kTexts[state.range(0)]);
  for (auto _ : state) {
    scriptCursor = 0;
    benchmark::DoNotOptimize(EvalIntExpr());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(kTexts[state.range(0)], std::string(kTexts[state.range(0)]).size() - 1));
}
BENCHMARK(BM_EvalIntExpr)->DenseRange(0, 2);

// The numbers of the same text read with strtol, skipping everything else.
void ref_StrtolScan(benchmark::State& state) {
  std::string text = kTexts[state.range(0)];
  for (auto _ : state) {
    long sum = 0;
    const char* p = text.c_str();
    while (*p) {
      if (*p >= '0' && *p <= '9') {
        char* end;
        sum += std::strtol(p, &end, 10);
        p = end;
      } else {
        ++p;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ref_StrtolScan)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
