// A statement of the commands that only compute and jump, read once into
// what it does: a loop of them runs without reading the script again. Its
// bytes never read differently while the script stays the same, so the
// interpreter keeps it with the statement's resolved word.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/expr.h"
#include "core/script.h"
#include "core/variables.h"

namespace velm {

enum class Compare : uint8_t { Equal, NotEqual, Greater, GreaterEqual, Less, LessEqual };

inline bool Holds(Compare op, int order) {
  switch (op) {
    case Compare::Equal: return order == 0;
    case Compare::NotEqual: return order != 0;
    case Compare::Greater: return order > 0;
    case Compare::GreaterEqual: return order >= 0;
    case Compare::Less: return order < 0;
    case Compare::LessEqual: return order <= 0;
  }
  return false;
}

// `%n,` with n a plain literal, the start of most statements of `mov` and
// the arithmetic.
struct SimpleTarget {
  int32_t number;
  int32_t after;  // behind the comma and its blanks
};
// Whether `%n,` is at `at` (blanks before it allowed); reads nothing but bytes.
bool ScanSimpleTarget(int32_t at, SimpleTarget& out);

// The conditions of an `if` or `notif` when each compares two simple
// expressions.
struct SimpleCondition {
  SimpleIntExpr left, right;
  Compare op;
};
struct SimpleConditions {
  int32_t after;    // behind the last condition and its blanks
  int32_t lineEnd;  // behind the line feed, where a skip goes
  std::vector<SimpleCondition> conditions;
};
bool ScanSimpleConditions(int32_t at, SimpleConditions& out);

struct CompiledStatement {
  enum class Op : uint8_t {
    // Run by the command's own handler.
    Handler,
    Mov, Add, Sub, Mul, Div, Mod,
    Next,
    If, NotIf,
    Goto,
  };
  // What a loop reads first, together.
  Op op = Op::Handler;
  int32_t target = 0;  // Mov and the arithmetic: the variable stored
  SimpleIntExpr value{};
  int32_t after = 0;  // the cursor behind the operands
  uint32_t labelGeneration = 0;
  SimpleConditions conditions{};
  LabelTarget label;
};

// `builtinWord`, the command's own word, read behind it at `at`.
CompiledStatement CompileStatement(std::string_view builtinWord, int32_t at);

// The value a simple expression has now, when no debug window traces it.
inline int32_t UntracedValue(const SimpleIntExpr& e) { return e.variable ? NumVariableValue(e.value) : e.value; }

inline void UntracedStore(int32_t number, int32_t value) {
  if (number >= 0 && number < kVariableCount) NumVariables[number] = value;
  ClampVariables();
}

}  // namespace velm
