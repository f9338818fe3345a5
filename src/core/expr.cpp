#include "core/expr.h"

#include <climits>
#include <cstddef>
#include <vector>

#include "core/lexer.h"
#include "core/offset_cache.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/term_depth.h"
#include "core/variables.h"

namespace velm {

int32_t termDepth = 0;

void TermTooDeep() { ScriptError(SJ("エラー"), SJ("式が間違っています")); }

namespace {

enum : int8_t { kOperand = 0, kOperator = 1, kParen = 2 };

struct ExprToken {
  int32_t value;
  char character;
  int8_t kind;
};

// Typical expressions fit the inline part; longer ones move to the heap.
template <class T, size_t N>
class SmallVec {
 public:
  SmallVec() = default;
  SmallVec(const SmallVec&) = delete;
  SmallVec& operator=(const SmallVec&) = delete;

  [[gnu::always_inline]] void push_back(const T& v) {
    if (size_ == capacity_) Grow();
    data_[size_++] = v;
  }
  T pop_back() { return data_[--size_]; }
  T& back() { return data_[size_ - 1]; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  [[gnu::noinline]] void Grow() {
    if (data_ == inline_) heap_.assign(inline_, inline_ + size_);
    heap_.resize(capacity_ * 2);
    capacity_ *= 2;
    data_ = heap_.data();
  }
  T inline_[N];
  std::vector<T> heap_;
  T* data_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = N;
};

using TokenList = SmallVec<ExprToken, 32>;

[[noreturn]] void ExprError() { ScriptError(SJ("エラー"), SJ("式が間違っています")); }

// What the expressions being read at once may hold, an expression in
// another's subscript counted with it: a few megabytes, where an unbounded
// line of parentheses would take 30 bytes of memory per byte of script.
constexpr size_t kMaxExprTokens = size_t(1) << 18;
size_t exprTokensHeld = 0;

class TokenBudget {
 public:
  TokenBudget() = default;
  TokenBudget(const TokenBudget&) = delete;
  TokenBudget& operator=(const TokenBudget&) = delete;
  ~TokenBudget() { exprTokensHeld -= held_; }  // a test's replaced exit unwinds through here

  void Push(TokenList& list, const ExprToken& t) {
    if (exprTokensHeld >= kMaxExprTokens) ExprError();
    ++exprTokensHeld;
    ++held_;
    list.push_back(t);
  }

 private:
  size_t held_ = 0;
};

inline bool IsModBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }

inline bool IsMod(int32_t at) {
  return (ScriptByte(at) | 0x20) == 'm' && (ScriptByte(at + 1) | 0x20) == 'o' && (ScriptByte(at + 2) | 0x20) == 'd' &&
         IsModBlank(ScriptByte(at + 3));
}

// Whether the byte after blanks continues an expression that has an operand.
inline bool ContinuesExpr(unsigned char c, int32_t at) {
  return c == '(' || c == ')' || c == '*' || c == '+' || c == '/' || c == '-' || IsMod(at);
}

// `list` may hold a first operand already (lastOperand then true).
void TokenizeIntExpr(TokenList& list, TokenBudget& budget, bool lastOperand) {
  int32_t depth = 0;
  for (;;) {
    SkipBlanks();
    unsigned char c = ScriptByte(scriptCursor);
    if (c == '\0') return;
    if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
      budget.Push(list, {0, char(c), kParen});
      ++scriptCursor;
      continue;
    }
    if (c == '*' || c == '+' || c == '/') {
      if (!lastOperand) ExprError();
      budget.Push(list, {0, char(c), kOperator});
      lastOperand = false;
      ++scriptCursor;
      continue;
    }
    if (c == '-') {
      // A unary minus binds as "0 -".
      if (!lastOperand) budget.Push(list, {0, 0, kOperand});
      budget.Push(list, {0, '-', kOperator});
      lastOperand = false;
      ++scriptCursor;
      continue;
    }
    if (IsMod(scriptCursor)) {
      if (!lastOperand) ExprError();
      budget.Push(list, {0, '%', kOperator});
      lastOperand = false;
      scriptCursor += 4;
      continue;
    }
    if (lastOperand) {
      if (depth != 0) ScriptError(SJ("エラー"), SJ("式のカッコの対応が間違っています"));
      return;
    }
    budget.Push(list, {ReadIntTerm(), 0, kOperand});
    lastOperand = true;
  }
}

// Two precedence levels, left to right: a pending high operator (h) is
// emitted after each operand or group, a pending low one (l) when the next
// low one comes or the group ends. A group saves and restores both.
void InfixToPostfix(TokenList& out, const TokenList& in) {
  struct Pending {
    ExprToken high, low;
    bool hasHigh, hasLow;
  };
  Pending p{{}, {}, false, false};
  SmallVec<Pending, 8> groups;
  auto closeGroup = [&] {
    if (p.hasLow) out.push_back(p.low);
    p = groups.pop_back();
    if (p.hasHigh) out.push_back(p.high);
  };
  for (size_t i = 0; i < in.size(); ++i) {
    const ExprToken& t = in[i];
    if (t.kind == kOperator) {
      if (t.character == '+' || t.character == '-') {
        if (p.hasLow) out.push_back(p.low);
        p.hasHigh = false;
        p.low = t;
        p.hasLow = true;
      } else {
        p.high = t;
        p.hasHigh = true;
      }
    } else if (t.kind == kParen) {
      if (t.character == '(') {
        groups.push_back(p);
        p = Pending{{}, {}, false, false};
      } else {
        if (groups.empty()) ExprError();
        closeGroup();
      }
    } else {
      out.push_back(t);
      if (p.hasHigh) out.push_back(p.high);
    }
  }
  // A group left open runs to the end of the expression.
  while (!groups.empty()) closeGroup();
  if (p.hasLow) out.push_back(p.low);
}

int32_t EvalPostfix(const TokenList& list) {
  SmallVec<int32_t, 32> stack;
  for (size_t i = 0; i < list.size(); ++i) {
    const ExprToken& t = list[i];
    if (t.kind == kOperand) {
      stack.push_back(t.value);
      continue;
    }
    if (stack.size() < 2) ExprError();
    int32_t b = stack.pop_back();
    int32_t a = stack.pop_back();
    uint32_t ua = uint32_t(a), ub = uint32_t(b);
    int32_t r = 0;
    switch (t.character) {
      case '+': r = int32_t(ua + ub); break;
      case '-': r = int32_t(ua - ub); break;
      case '*': r = int32_t(ua * ub); break;
      case '/':
        if (b == 0) ScriptError(SJ("０除算エラー"), SJ("０で除算しました。"));
        r = (a == INT32_MIN && b == -1) ? INT32_MIN : a / b;
        break;
      default:
        if (b == 0) ScriptError(SJ("０除算エラー"), SJ("０で剰余演算しました。"));
        r = (b == -1) ? 0 : a % b;
        break;
    }
    stack.push_back(r);
  }
  if (stack.size() != 1) ExprError();
  return stack.back();
}

// A simple expression's bytes never read differently, so it is kept by
// offset and met again as a lookup.
OffsetCache<SimpleIntExpr> simpleExprs;

inline bool IsBlankByte(unsigned char c) { return c == ' ' || c == '\t'; }
inline bool IsDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ScanSimpleIntExpr(int32_t at, SimpleIntExpr& out) {
  while (IsBlankByte(ScriptByte(at))) ++at;
  out.variable = ScriptByte(at) == '%';
  if (out.variable) {
    ++at;
    while (IsBlankByte(ScriptByte(at))) ++at;
  }
  int digits = 0;
  uint32_t value = 0;
  while (IsDigitByte(ScriptByte(at))) {
    if (++digits > 9) return false;
    value = value * 10 + (ScriptByte(at) - '0');
    ++at;
  }
  if (digits == 0) return false;
  while (IsBlankByte(ScriptByte(at))) ++at;
  const unsigned char c = ScriptByte(at);
  if (c != '\0' && ContinuesExpr(c, at)) return false;
  out.after = at;
  out.value = int32_t(value);
  return true;
}

int32_t SimpleIntExprValue(const SimpleIntExpr& e) { return e.variable ? ReadNumVariable(e.value) : e.value; }

namespace {

[[gnu::noinline]] int32_t EvalFullIntExpr();

}  // namespace

int32_t EvalIntExpr() {
  const uint64_t key = ScriptKey();
  const SimpleIntExpr* simple = simpleExprs.Find(scriptCursor, key);
  if (!simple) {
    SimpleIntExpr scanned;
    if (!ScanSimpleIntExpr(scriptCursor, scanned)) return EvalFullIntExpr();
    simple = &simpleExprs.Add(scriptCursor, key, scanned);
  }
  scriptCursor = simple->after;
  return SimpleIntExprValue(*simple);
}

namespace {

int32_t EvalFullIntExpr() {
  TermDepthGuard depth;
  TokenBudget budget;
  TokenList infix;
  bool lastOperand = false;
  // A single term the simple scan does not take (an alias, an array, a
  // variable of a variable) still needs no full reading: when nothing
  // continues the expression its value is the result.
  SkipBlanks();
  unsigned char c = ScriptByte(scriptCursor);
  if (c != '\0' && !ContinuesExpr(c, scriptCursor)) {
    const int32_t value = ReadIntTerm();
    SkipBlanks();
    c = ScriptByte(scriptCursor);
    if (c == '\0' || !ContinuesExpr(c, scriptCursor)) return value;
    budget.Push(infix, {value, 0, kOperand});
    lastOperand = true;
  }
  TokenizeIntExpr(infix, budget, lastOperand);
  TokenList postfix;
  InfixToPostfix(postfix, infix);
  return EvalPostfix(postfix);
}

}  // namespace

}  // namespace velm
