// Terms nest through `%%`, array subscripts and conditions; a bound on that
// nesting keeps a hostile script from exhausting the stack.
#pragma once
#include <cstdint>

namespace velm {

constexpr int32_t kMaxTermDepth = 200;
extern int32_t termDepth;
// Raises "式が間違っています" when the bound is passed.
[[noreturn]] void TermTooDeep();

struct TermDepthGuard {
  TermDepthGuard() {
    if (termDepth >= kMaxTermDepth) TermTooDeep();
    ++termDepth;
  }
  ~TermDepthGuard() { --termDepth; }
  TermDepthGuard(const TermDepthGuard&) = delete;
  TermDepthGuard& operator=(const TermDepthGuard&) = delete;
};

}  // namespace velm
