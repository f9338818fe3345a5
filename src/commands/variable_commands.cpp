// Assignment, arithmetic in place, random numbers, scaled trigonometry,
// number and string conversion, substrings and splitting, and the define
// block's arrays, limits and aliases.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/compiled_statement.h"
#include "commands/executor.h"
#include "commands/families.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/offset_cache.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "platform/sjis.h"

namespace velm {
namespace {

inline unsigned char At(int64_t offset) { return ScriptByte(offset); }

// The messages are converted only when they are shown: these readers run
// for nearly every statement of a game.
[[noreturn]] void SyntaxError(const char* utf8) { ScriptError(SJ("構文エラー"), SJ(utf8)); }
[[noreturn]] void Error(const char* utf8) { ScriptError(SJ("エラー"), SJ(utf8)); }

int32_t NumTarget(const char* utf8Message) { return ReadVariableTarget('%', "構文エラー", utf8Message); }
int32_t StrTarget(const char* utf8Message) { return ReadVariableTarget('$', "構文エラー", utf8Message); }

// A simple target's bytes read the same every time, so they are read once
// per offset.
OffsetCache<SimpleTarget> simpleTargets;

inline bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Nine digits at most, so the literal never wraps; anything else is left
// to the readers.
bool ScanSimpleTarget(int32_t at, SimpleTarget& out) {
  while (IsBlank(At(at))) ++at;
  if (At(at) != '%') return false;
  ++at;
  int32_t number = 0, digits = 0;
  for (unsigned char c = At(at); c >= '0' && c <= '9'; c = At(++at)) {
    if (++digits > 9) return false;
    number = number * 10 + (c - '0');
  }
  if (digits == 0) return false;
  while (IsBlank(At(at))) ++at;
  if (At(at) != ',') return false;
  ++at;
  while (IsBlank(At(at))) ++at;
  out = SimpleTarget{number, at};
  return true;
}

namespace {

// The numeric target and the comma behind it.
int32_t NumTargetAndComma(const char* utf8Message) {
  const uint64_t key = ScriptKey();
  const SimpleTarget* simple = simpleTargets.Find(scriptCursor, key);
  if (!simple) {
    SimpleTarget scanned;
    if (!ScanSimpleTarget(scriptCursor, scanned)) {
      const int32_t number = NumTarget(utf8Message);
      ExpectComma();
      return number;
    }
    simple = &simpleTargets.Add(scriptCursor, key, scanned);
  }
  scriptCursor = simple->after;
  return simple->number;
}

// Wrapping 32-bit arithmetic, as the script's expressions do it.
inline int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// A command's numeric store, then every variable's limits.
void StoreClamped(int32_t number, int32_t value) {
  WriteNumVariable(number, value);
  ClampVariables();
}

// The value in place of %v, with n read behind the comma.
template <class Op>
void Arithmetic(const char* utf8Message, Op op) {
  const int32_t number = NumTargetAndComma(utf8Message);
  const int32_t n = EvalIntExpr();
  StoreClamped(number, op(NumVariableValue(number), n));
}

// ---- assignment ----------------------------------------------------------------

void Mov() {
  SkipBlanks();
  switch (At(scriptCursor)) {
    case '%': {
      const int32_t number = NumTargetAndComma("movの第一引数は数字／文字変数／配列です。");
      StoreClamped(number, EvalIntExpr());
      return;
    }
    case '?': {
      ++scriptCursor;
      int32_t array = 0;
      IndexList indices;
      ReadArrayRef(array, indices, 1);
      ExpectComma();
      SetArrayElementByNumber(array, indices, EvalIntExpr());
      return;
    }
    case '$': {
      ++scriptCursor;
      const int32_t number = ReadIntTerm();
      ExpectComma();
      std::string text;
      ReadStringExpr(text);
      WriteStrVariable(number, text);
      return;
    }
    default:
      SyntaxError("movの第一引数は数字／文字変数／配列です。");
  }
}

// Each value is stored before the next is read, so a later expression sees
// the earlier stores; the limits apply once, after the last.
template <int K>
void MovK() {
  SkipBlanks();
  if (At(scriptCursor) != '%') {
    const std::string message = "mov" + std::to_string(K) + SJ("の第一引数は数字変数です。");
    ScriptError(SJ("構文エラー"), message.c_str());
  }
  ++scriptCursor;
  const int32_t first = ReadIntTerm();
  for (int i = 0; i < K; ++i) {
    ExpectComma();
    // A run past 2147483647 wraps to negative numbers, which store nothing.
    WriteNumVariable(Wrap(int64_t(first) + i), EvalIntExpr());
  }
  ClampVariables();
}

void MovL() {
  SkipBlanks();
  if (At(scriptCursor) != '?') Error("movlの第一引数は?数字です。");
  ++scriptCursor;
  int32_t number = 0;
  IndexList prefix;
  ReadArrayRef(number, prefix, 2);
  // The reference check found the array with at least one dimension.
  ArrayVar* array = FindArray(number);
  const int32_t count = array->sizes[array->dimCount - 1] + 1;
  // Grown as the values come: a row may be declared far longer than the
  // statement that fills it.
  std::vector<int32_t> values;
  for (int32_t i = 0; i < count; ++i) {
    ExpectComma();
    values.push_back(EvalIntExpr());
  }
  FillArrayRow(*array, prefix, values.data());
}

void Add() {
  SkipBlanks();
  const unsigned char c = At(scriptCursor);
  if (c == '$') {
    ++scriptCursor;
    const int32_t number = ReadIntTerm();
    ExpectComma();
    std::string text;
    ReadStringExpr(text);
    AppendStrVariable(number, text);
    return;
  }
  if (c != '%') SyntaxError("addの第一引数は数字／文字変数です。");
  Arithmetic("addの第一引数は数字／文字変数です。", [](int32_t a, int32_t b) { return Wrap(int64_t(a) + b); });
}

void Sub() {
  Arithmetic("subの第一引数は数字変数です。", [](int32_t a, int32_t b) { return Wrap(int64_t(a) - b); });
}

void Mul() {
  Arithmetic("mulの第一引数は数字変数です。", [](int32_t a, int32_t b) { return Wrap(int64_t(a) * b); });
}

// Truncated towards zero; the one quotient that does not fit 32 bits,
// -2147483648 / -1, wraps to itself, and its remainder is 0.
void Div() {
  Arithmetic("divの第一引数は数字変数です。", [](int32_t a, int32_t b) {
    if (b == 0) ScriptError(SJ("０除算エラー"), SJ("０で除算しました。"));
    return b == -1 ? Wrap(-int64_t(a)) : a / b;
  });
}

void Mod() {
  Arithmetic("modの第一引数は数字変数です。", [](int32_t a, int32_t b) {
    if (b == 0) ScriptError(SJ("０除算エラー"), SJ("０で剰余演算しました。"));
    return b == -1 ? 0 : a % b;
  });
}

void Inc() {
  const int32_t number = NumTarget("incの引数は数字変数です。");
  StoreClamped(number, Wrap(int64_t(NumVariableValue(number)) + 1));
}

void Dec() {
  const int32_t number = NumTarget("decの引数は数字変数です。");
  StoreClamped(number, Wrap(int64_t(NumVariableValue(number)) - 1));
}

// ---- random numbers and trigonometry ------------------------------------------

void Rnd() {
  const int32_t number = NumTarget("rndの第一引数は数字変数です。");
  ExpectComma();
  StoreClamped(number, RandomBelow(EvalIntExpr()));
}

// An empty range (hi = lo - 1) gives lo.
void Rnd2() {
  const int32_t number = NumTarget("rnd2の第一引数は数字変数です。");
  ExpectComma();
  const int32_t lo = EvalIntExpr();
  ExpectComma();
  const int32_t hi = EvalIntExpr();
  StoreClamped(number, Wrap(int64_t(lo) + RandomBelow(Wrap(int64_t(hi) - lo + 1))));
}

// 3.1415927 / 180, not pi / 180: scripts were tuned to the values it gives.
constexpr double kRadiansPerDegree = 0.01745329277777778;

enum class Trig { Sin, Cos, Tan };

// 1000 times the function, rounded half away from zero. Near 90 degrees the
// tangent runs far beyond 32 bits and saturates.
int32_t ScaledTrig(Trig f, int32_t degrees) {
  const double radians = double(degrees) * kRadiansPerDegree;
  double v = 1000.0 * (f == Trig::Sin ? std::sin(radians) : f == Trig::Cos ? std::cos(radians) : std::tan(radians));
  v = v >= 0 ? v + 0.5 : v - 0.5;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

void TrigCommand(Trig f, const char* utf8Message) {
  const int32_t number = NumTarget(utf8Message);
  ExpectComma();
  StoreClamped(number, ScaledTrig(f, EvalIntExpr()));
}

void Sin() { TrigCommand(Trig::Sin, "sinの第一引数は数字変数です。"); }
void Cos() { TrigCommand(Trig::Cos, "cosの第一引数は数字変数です。"); }
void Tan() { TrigCommand(Trig::Tan, "tanの第一引数は数字変数です。"); }

// ---- conversion and strings ----------------------------------------------------

void Itoa() {
  const int32_t number = StrTarget("itoaの第一引数は文字変数です。");
  ExpectComma();
  WriteStrVariable(number, std::to_string(EvalIntExpr()));
}

void Itoa2() {
  const int32_t number = StrTarget("itoaの第一引数は文字変数です。");
  ExpectComma();
  static const char* const digits = SJ("０１２３４５６７８９");
  std::string text;
  for (const char c : std::to_string(EvalIntExpr())) {
    if (c == '-') {
      text += SJ("－");
    } else {
      text.append(digits + 2 * (c - '0'), 2);
    }
  }
  WriteStrVariable(number, text);
}

void Atoi() {
  const int32_t number = NumTarget("atoiの第一引数は数字変数です。");
  ExpectComma();
  std::string text;
  ReadStringExpr(text);
  WriteNumVariable(number, DecimalPrefix(text));
}

void Len() {
  const int32_t number = NumTarget("lenの第一引数は数字変数です。");
  ExpectComma();
  std::string text;
  ReadStringExpr(text);
  WriteNumVariable(number, int32_t(text.size()));
}

// Bytes, not characters. A negative start or length gives the empty text,
// as a start beyond the end does.
void Mid() {
  const int32_t number = StrTarget("midの第一引数は文字変数です。");
  ExpectComma();
  std::string text;
  ReadStringExpr(text);
  ExpectComma();
  const int32_t start = EvalIntExpr();
  ExpectComma();
  const int32_t length = EvalIntExpr();
  if (start < 0 || length <= 0 || size_t(start) >= text.size()) {
    WriteStrVariable(number, "");
    return;
  }
  WriteStrVariable(number, std::string_view(text).substr(size_t(start), size_t(length)));
}

void Cmp() {
  const int32_t number = NumTarget("cmpの第一引数は数字変数です。");
  ExpectComma();
  std::string left, right;
  ReadStringExpr(left);
  ExpectComma();
  ReadStringExpr(right);
  // std::string compares bytes as unsigned values.
  const int order = left.compare(right);
  WriteNumVariable(number, order < 0 ? -1 : order > 0 ? 1 : 0);
}

// The field at `at` up to the separator, which is passed over. A lead byte
// takes its trail byte with it and is never compared itself, so neither
// byte of a two-byte character counts as the separator.
std::string_view NextField(std::string_view s, size_t& at, char separator) {
  const size_t start = at;
  size_t end = at;
  while (end < s.size()) {
    if (platform::IsSjisLead(static_cast<unsigned char>(s[end]))) {
      end += 2;
    } else if (s[end] == separator) {
      break;
    } else {
      ++end;
    }
  }
  end = std::min(end, s.size());
  at = end < s.size() ? end + 1 : end;
  return s.substr(start, end - start);
}

void Split() {
  std::string text, separator;
  ReadStringExpr(text);
  ExpectComma();
  ReadStringExpr(separator);
  if (separator.size() != 1) Error("splitの分割文字は一文字です");
  ExpectComma();
  size_t at = 0;
  for (;;) {
    SkipBlanks();
    const std::string_view field = NextField(text, at, separator[0]);
    const unsigned char c = At(scriptCursor);
    if (c == '$') {
      ++scriptCursor;
      WriteStrVariable(ReadIntTerm(), field);
    } else if (c == '%') {
      ++scriptCursor;
      WriteNumVariable(ReadIntTerm(), DecimalPrefix(field));
    } else {
      Error("splitに指定できるのは数字変数か文字変数です（配列は現在のところ不可）");
    }
    SkipBlanks();
    if (At(scriptCursor) != ',') return;
    ++scriptCursor;
  }
}

// ---- the define block ----------------------------------------------------------

void Dim() {
  SkipBlanks();
  if (At(scriptCursor) != '?') Error("Dim文の第一引数は~数字です。");
  ++scriptCursor;
  int32_t number = 0;
  IndexList sizes;
  ReadArrayRef(number, sizes, 0);
  DeclareArray(number, sizes);
}

void IntLimit() {
  const int32_t number = ReadIntTerm();
  ExpectComma();
  const int32_t lower = EvalIntExpr();
  ExpectComma();
  const int32_t upper = EvalIntExpr();
  SetIntLimit(number, lower, upper);
}

[[noreturn]] void DuplicateAlias(const char* utf8Format, const std::string& name) {
  std::snprintf(messageBuffer, kMessageBufferSize, SJ(utf8Format), name.c_str());
  ScriptError(SJ("エラー"), messageBuffer);
}

// An empty name would be found by every term that is no word, in place of
// the reader's error.
void NumAlias() {
  std::string name;
  ReadToken(name);
  if (numAliases.count >= kMaxAliases) Error("数字エイリアスが多すぎます。");
  if (name.empty()) Error("数字エイリアスの名前がありません。");
  if (FindNumAlias(name) >= 0) DuplicateAlias("数字エイリアス%sが二重定義されています。", name);
  ExpectComma();
  AddNumAlias(name, EvalIntExpr());
}

void StrAlias() {
  std::string name;
  ReadToken(name);
  if (strAliases.count >= kMaxAliases) Error("文字列エイリアスが多すぎます。");
  if (name.empty()) Error("文字列エイリアスの名前がありません。");
  if (FindStrAlias(name) >= 0) DuplicateAlias("文字列エイリアス%sが二重定義されています。", name);
  ExpectComma();
  std::string text;
  ReadStringExpr(text);
  AddStrAlias(name, text);
}

constexpr CommandDef kCommands[] = {
    {"mov", CommandGroup::A, Mov},
    {"mov3", CommandGroup::A, MovK<3>},
    {"mov4", CommandGroup::A, MovK<4>},
    {"mov5", CommandGroup::A, MovK<5>},
    {"mov6", CommandGroup::A, MovK<6>},
    {"mov7", CommandGroup::A, MovK<7>},
    {"mov8", CommandGroup::A, MovK<8>},
    {"mov9", CommandGroup::A, MovK<9>},
    {"mov10", CommandGroup::A, MovK<10>},
    {"movl", CommandGroup::A, MovL},
    {"add", CommandGroup::A, Add},
    {"sub", CommandGroup::A, Sub},
    {"mul", CommandGroup::A, Mul},
    {"div", CommandGroup::A, Div},
    {"mod", CommandGroup::A, Mod},
    {"inc", CommandGroup::A, Inc},
    {"dec", CommandGroup::A, Dec},
    {"rnd", CommandGroup::A, Rnd},
    {"rnd2", CommandGroup::A, Rnd2},
    {"sin", CommandGroup::A, Sin},
    {"cos", CommandGroup::A, Cos},
    {"tan", CommandGroup::A, Tan},
    {"itoa", CommandGroup::A, Itoa},
    {"itoa2", CommandGroup::A, Itoa2},
    {"atoi", CommandGroup::A, Atoi},
    {"len", CommandGroup::A, Len},
    {"mid", CommandGroup::A, Mid},
    {"cmp", CommandGroup::A, Cmp},
    {"split", CommandGroup::A, Split},
    {"dim", CommandGroup::D, Dim},
    {"intlimit", CommandGroup::D, IntLimit},
    {"numalias", CommandGroup::D, NumAlias},
    {"stralias", CommandGroup::D, StrAlias},
};

}  // namespace

extern const CommandFamily kVariableCommands{"variable", kCommands};

}  // namespace velm
