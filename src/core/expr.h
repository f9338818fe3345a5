// Integer expressions: terms, + - * / and mod, parentheses; signed 32-bit
// arithmetic with wrap-around.
#pragma once
#include <cstdint>

namespace velm {

// Reads one expression at the cursor; the cursor is left on the first byte
// that does not belong to it.
int32_t EvalIntExpr();

}  // namespace velm
