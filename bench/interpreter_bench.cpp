// The interpreter running counted loops, against Lua 5.4 running the same
// loops in this process. Items are statements run: commands for us (label
// lines and separators are passed over, not counted), the matching Lua
// statements for the reference, the same number for both, so the two
// items_per_second compare directly.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_backend.h"
#include "core/interpreter.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/variables.h"

namespace {

using namespace velm;

bench::BenchBackend backend;

constexpr int kIterations = 1000000;

// Commands: `for` once, then `next` per iteration, then `definereset`.
std::string ForNextScript(int n) {
  return "*start\nfor %1 = 1 to " + std::to_string(n) + " : next\ndefinereset\n";
}
int64_t ForNextStatements(int n) { return 1 + int64_t(n) + 1; }

// One iteration runs three commands: `if` (its condition fails, so the rest
// of its line, the `goto *never`, is passed over), `goto *body` (taken, over
// the *never block) and `next`; the *body line is a label, not counted.
std::string ForIfGotoScript(int n) {
  return "*start\n"
         "for %1 = 1 to " + std::to_string(n) + "\n"
         "if %1 < 0 goto *never\n"
         "goto *body\n"
         "*never\n"
         "definereset\n"
         "*body\n"
         "next\n"
         "definereset\n";
}
int64_t ForIfGotoStatements(int n) { return 1 + 3 * int64_t(n) + 1; }

// Per iteration `add` and `next`; around them `mov`, `for` and
// `definereset`. %0 counts the iterations.
std::string ForAddScript(int n) {
  return "*start\nmov %0, 0\nfor %1 = 1 to " + std::to_string(n) + "\nadd %0, 1\nnext\ndefinereset\n";
}
int64_t ForAddStatements(int n) { return 3 + 2 * int64_t(n); }

// A loop of labels: per iteration `add` and `if`, and the `goto` back in
// all but the last; `mov` before, `definereset` after.
std::string GotoAddScript(int n) {
  return "*start\n"
         "mov %1, 1\n"
         "*loop\n"
         "add %1, 1\n"
         "if %1 <= " + std::to_string(n) + " goto *loop\n"
         "definereset\n";
}
int64_t GotoAddStatements(int n) { return 1 + 3 * int64_t(n) - 1 + 1; }

void UseScript(const std::string& text) {
  scriptBuffer.assign(text.data(), text.size());
  scriptLength = int32_t(text.size());
  for (int32_t& end : scriptFileEnds) end = scriptLength;
  scriptCursor = 0;
  BuildLabelTable();
}

void RunScript() {
  runEndRequested = 0;
  JumpToLabel("start");
  InterpretLoop(0);
}

// One run outside the timing: the loop must leave %1 behind its limit, %0
// as expected, an empty call stack and the cursor behind the script's last
// `definereset`.
bool CheckedRun(const std::string& text, int n, int32_t counted) {
  RunScript();
  const int32_t end = int32_t(text.rfind("definereset") + std::string("definereset").size());
  return NumVariables[1] == n + 1 && NumVariables[0] == counted && CallStack.depth == 0 && scriptCursor == end;
}

void RunInterpreter(benchmark::State& state, const std::string& text, int64_t statements, int32_t counted = 0) {
  const int n = int(state.range(0));
  platform::SetBackend(&backend);
  ClearLocalVariables();
  CallStack = CallStackT{};
  UseScript(text);
  if (!CheckedRun(text, n, counted)) {
    state.SkipWithError("the loop did not run as written");
    return;
  }
  for (auto _ : state) {
    RunScript();
    benchmark::DoNotOptimize(NumVariables[1]);
  }
  state.SetItemsProcessed(state.iterations() * statements);
  platform::SetBackend(nullptr);
}

void BM_ForNext(benchmark::State& state) {
  const int n = int(state.range(0));
  RunInterpreter(state, ForNextScript(n), ForNextStatements(n));
}
BENCHMARK(BM_ForNext)->Arg(kIterations)->Unit(benchmark::kMillisecond);

void BM_ForIfGoto(benchmark::State& state) {
  const int n = int(state.range(0));
  RunInterpreter(state, ForIfGotoScript(n), ForIfGotoStatements(n));
}
BENCHMARK(BM_ForIfGoto)->Arg(kIterations)->Unit(benchmark::kMillisecond);

void BM_ForAdd(benchmark::State& state) {
  const int n = int(state.range(0));
  RunInterpreter(state, ForAddScript(n), ForAddStatements(n), n);
}
BENCHMARK(BM_ForAdd)->Arg(kIterations)->Unit(benchmark::kMillisecond);

void BM_GotoAdd(benchmark::State& state) {
  const int n = int(state.range(0));
  RunInterpreter(state, GotoAddScript(n), GotoAddStatements(n));
}
BENCHMARK(BM_GotoAdd)->Arg(kIterations)->Unit(benchmark::kMillisecond);

// The chunk is compiled once; each benchmark iteration calls it. A chunk
// that returns anything but true did not run as written.
void RunLua(benchmark::State& state, const std::string& chunk, int64_t statements) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, chunk.c_str()) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK || !lua_toboolean(L, -1)) {
      state.SkipWithError("the Lua loop did not run as written");
      break;
    }
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * statements);
  lua_close(L);
}

// Statements: `for` once, the loop's step per iteration, `return`.
void ref_lua_ForNext(benchmark::State& state) {
  const int n = int(state.range(0));
  RunLua(state, "for i = 1, " + std::to_string(n) + " do end\nreturn true\n", ForNextStatements(n));
}
BENCHMARK(ref_lua_ForNext)->Arg(kIterations)->Unit(benchmark::kMillisecond);

// Per iteration the `if`, the `goto body` (over the call it must not reach)
// and the loop's step, as in BM_ForIfGoto.
void ref_lua_ForIfGoto(benchmark::State& state) {
  const int n = int(state.range(0));
  RunLua(state,
         "for i = 1, " + std::to_string(n) + " do\n"
         "  if i < 0 then goto never end\n"
         "  goto body\n"
         "  error('goto body was not taken')\n"
         "  ::body::\n"
         "end\n"
         "do return true end\n"
         "::never::\n"
         "return false\n",
         ForIfGotoStatements(n));
}
BENCHMARK(ref_lua_ForIfGoto)->Arg(kIterations)->Unit(benchmark::kMillisecond);

// The count kept in a local, the step per iteration, as in BM_ForAdd.
void ref_lua_ForAdd(benchmark::State& state) {
  const int n = int(state.range(0));
  RunLua(state,
         "local x = 0\n"
         "for i = 1, " + std::to_string(n) + " do x = x + 1 end\n"
         "return x == " + std::to_string(n) + "\n",
         ForAddStatements(n));
}
BENCHMARK(ref_lua_ForAdd)->Arg(kIterations)->Unit(benchmark::kMillisecond);

// The same loop of a label, an addition, a test and a jump back.
void ref_lua_GotoAdd(benchmark::State& state) {
  const int n = int(state.range(0));
  RunLua(state,
         "local x = 1\n"
         "::loop::\n"
         "x = x + 1\n"
         "if x <= " + std::to_string(n) + " then goto loop end\n"
         "return x == " + std::to_string(n + 1) + "\n",
         GotoAddStatements(n));
}
BENCHMARK(ref_lua_GotoAdd)->Arg(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
