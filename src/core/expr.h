// Integer expressions: terms, + - * / and mod, parentheses; signed 32-bit
// arithmetic with wrap-around.
#pragma once
#include <cstdint>

namespace velm {

// Reads one expression at the cursor; the cursor is left on the first byte
// that does not belong to it.
int32_t EvalIntExpr();

// An expression that is one decimal literal or one numeric variable given
// by a literal, as found at an offset.
struct SimpleIntExpr {
  int32_t after;  // where the readers leave the cursor
  int32_t value;  // the literal, or the variable's number
  bool variable;
};
// Whether the expression at `at` is simple; reads nothing but bytes.
bool ScanSimpleIntExpr(int32_t at, SimpleIntExpr& out);
// Its value now, traced as the term reader traces a variable.
int32_t SimpleIntExprValue(const SimpleIntExpr& e);

}  // namespace velm
