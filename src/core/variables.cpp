/*
 * Keeps the script's variables, limits, named constants, arrays and random state in process-wide
 * tables. Variable numbers outside the range are tolerated, while a bad array reference ends in
 * ScriptError. Constants and arrays sit in definition order with a hash index beside them that
 * maps a name or number to its slot, so table and index must be filled and cleared together.
 * Element reads and writes by subscript share one position calculation.
 */
#include "core/variables.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/debug_window.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"

namespace velm {

int32_t NumVariables[kVariableCount];
StrBuf StrVariables[kVariableCount];
int32_t firstGlobalVariable = 200;
IntLimitTable intLimits;
NumAliasTable numAliases;
StrAliasTable strAliases;
ArrayVarTable arrayVars;
RandomGenerator randomGenerator;

namespace {

// Arrays larger than this many elements are refused rather than allocated.
constexpr int64_t kMaxArrayElements = int64_t(1) << 26;

// Returned by reference for numbers out of range, so it has to outlive the calls.
const StrBuf kEmptyText;

// First slot of each name: the tables are searched first defined first.
std::unordered_map<std::string, int32_t, StringViewHash, std::equal_to<>> numAliasIndex;
std::unordered_map<std::string, int32_t, StringViewHash, std::equal_to<>> strAliasIndex;
// Array number to its slot; numbers are unique within a run.
std::unordered_map<int32_t, int32_t> arrayIndex;

inline bool InRange(int32_t number) { return number >= 0 && number < kVariableCount; }

void TraceOutOfRange(const char* kind, int32_t number) {
  char line[128];
  std::snprintf(line, sizeof line, SJ("%s%dは範囲外です（0から4095）"), kind, number);
  DebugLogWrite(line);
}

[[noreturn]] void SubscriptError() {
  ScriptError(SJ("エラー"), SJ("配列の添字指定が間違っています。"));
}

[[noreturn]] void RangeError(int32_t dimension, int32_t size, int32_t subscript) {
  std::snprintf(messageBuffer, kMessageBufferSize,
                SJ("配列の添字が宣言された範囲を超えています（第%d次元 最大値%d 指定値%d）"), dimension, size,
                subscript);
  // ScriptError copies its text before it writes to messageBuffer, so that buffer can be passed
  // here.
  ScriptError(SJ("エラー"), messageBuffer);
}

ArrayVar& ExistingArray(int32_t number) {
  ArrayVar* a = FindArray(number);
  if (!a) ScriptError(SJ("エラー"), SJ("未宣言の配列変数を使いました。"));
  return *a;
}

// Position of an element; every subscript is checked so that no call,
// whatever its caller checked, reaches outside the elements.
size_t ElementPosition(const ArrayVar& array, const IndexList& indices) {
  // An array declared without subscripts has exactly one element, and any subscripts given are
  // ignored.
  if (array.dimCount == 0) return 0;
  int64_t position = 0;
  for (int32_t k = 0; k < array.dimCount; ++k) {
    int32_t index = indices[size_t(k)];
    // The terminator came before the last dimension: too few subscripts. Tested first, or it would
    // be reported as a range error.
    if (index == -1) SubscriptError();
    // A size is the highest valid subscript, not a count, so index == size is accepted.
    if (index < 0 || index > array.sizes[k]) RangeError(k + 1, array.sizes[k], index);
    // The last subscript varies fastest. With sizes 2 and 3, [1][2] gives 1, then 1 * 4 + 2 = 6,
    // out of 12 elements.
    position = position * (int64_t(array.sizes[k]) + 1) + index;
  }
  return size_t(position);
}

}  // namespace

IntLimitTable::IntLimitTable() {
  // Zero would be a real limit, so the tables cannot simply start zeroed.
  std::fill(std::begin(lower), std::end(lower), -1);
  std::fill(std::begin(upper), std::end(upper), -1);
}

int32_t ReadNumVariable(int32_t number) {
  if (!InRange(number)) {
    // This text is an argument for %s, so its percent sign stands single; the format further down
    // has to double it.
    if (DebugWindowOpen()) TraceOutOfRange(SJ("数字変数%"), number);
    return 0;
  }
  int32_t value = NumVariables[number];
  if (DebugWindowOpen()) {
    char line[128];
    std::snprintf(line, sizeof line, SJ("数字変数%%%dへアクセス：値%d"), number, value);
    DebugLogWrite(line);
  }
  return value;
}

void WriteNumVariable(int32_t number, int32_t value) {
  if (InRange(number)) {
    NumVariables[number] = value;
  } else if (DebugWindowOpen()) {
    TraceOutOfRange(SJ("数字変数%"), number);
  }
}

// The reference is to the live holder. A later write to the same variable changes the text behind
// it, so copy the text if it must survive one.
const StrBuf& ReadStrVariable(int32_t number) {
  if (!InRange(number)) {
    if (DebugWindowOpen()) TraceOutOfRange(SJ("文字列変数$"), number);
    return kEmptyText;
  }
  const StrBuf& text = StrVariables[number];
  if (DebugWindowOpen()) {
    // Built as a string because the value may be longer than a fixed line buffer.
    std::string line(SJ("文字列変数$"));
    line += std::to_string(number);
    line += SJ("へアクセス：値\"");
    line += text.view();
    line += '"';
    DebugLogWrite(line.c_str());
  }
  return text;
}

void WriteStrVariable(int32_t number, std::string_view text) {
  if (!InRange(number)) {
    if (DebugWindowOpen()) TraceOutOfRange(SJ("文字列変数$"), number);
    return;
  }
  text = text.substr(0, SjisPrefixWithin(text.data(), text.size(), kMaxStringBytes));
  // Assign copies before it releases the old block, so text may be a view of this same variable.
  StrVariables[number].Assign(text);
}

void AppendStrVariable(int32_t number, std::string_view text) {
  if (!InRange(number)) {
    if (DebugWindowOpen()) TraceOutOfRange(SJ("文字列変数$"), number);
    return;
  }
  StrBuf& holder = StrVariables[number];
  // The min keeps the unsigned subtraction from wrapping should the holder already exceed the
  // limit.
  const size_t room = kMaxStringBytes - std::min(holder.length(), kMaxStringBytes);
  if (text.size() <= room) {
    // Append needs a terminated string, which a view does not promise.
    holder.Append(std::string(text).c_str());
    return;
  }
  // Joined first, then cut from the start of the whole text. With 2046 bytes of whole characters
  // held, a two-byte character makes 2048 and is dropped entirely, leaving 2046.
  std::string joined(holder.view());
  joined.append(text);
  WriteStrVariable(number, joined);
}

void SetIntLimit(int32_t number, int32_t lower, int32_t upper) {
  if (!InRange(number)) return;
  intLimits.lower[number] = lower;
  intLimits.upper[number] = upper;
  // A number stays listed when its upper limit is set back to -1; clamping then passes over it,
  // and a new limit adds no second entry.
  if (!intLimits.listed[size_t(number)]) {
    intLimits.listed[size_t(number)] = true;
    intLimits.limited.push_back(number);
  }
}

void ClampLimitedVariables() {
  for (const int32_t i : intLimits.limited) {
    int32_t upper = intLimits.upper[i];
    if (upper == -1) continue;
    int32_t& v = NumVariables[i];
    // The lower limit is applied last and wins if the two cross: lower 10 and upper 5 give 10.
    if (v > upper) v = upper;
    if (v < intLimits.lower[i]) v = intLimits.lower[i];
  }
}

bool AddNumAlias(std::string_view name, int32_t value) {
  if (numAliases.count >= kMaxAliases) return false;
  std::string key(name);
  AsciiToLower(key);
  numAliases.names.emplace_back().Assign(key);
  numAliases.values.push_back(value);
  // An existing key is left alone, so a name defined in slots 3 and 7 is still found at 3, though
  // slot 7 counts towards the maximum. The count is the new entry's slot here, so it may rise only
  // afterwards.
  numAliasIndex.try_emplace(std::move(key), numAliases.count);
  ++numAliases.count;
  return true;
}

bool AddStrAlias(std::string_view name, std::string_view value) {
  if (strAliases.count >= kMaxAliases) return false;
  std::string key(name);
  AsciiToLower(key);
  strAliases.names.emplace_back().Assign(key);
  // Cut to the same length as a string variable's text.
  strAliases.values.emplace_back().Assign(
      value.substr(0, SjisPrefixWithin(value.data(), value.size(), kMaxStringBytes)));
  strAliasIndex.try_emplace(std::move(key), strAliases.count);
  ++strAliases.count;
  return true;
}

int32_t FindNumAlias(std::string_view name) {
  if (numAliasIndex.empty()) return -1;
  auto it = numAliasIndex.find(name);
  return it == numAliasIndex.end() ? -1 : it->second;
}

int32_t FindStrAlias(std::string_view name) {
  if (strAliasIndex.empty()) return -1;
  auto it = strAliasIndex.find(name);
  return it == strAliasIndex.end() ? -1 : it->second;
}

void ReadArrayRef(int32_t& number, IndexList& indices, int mode) {
  number = ReadIntTerm();
  SkipBlanks();
  int32_t count = 0;
  while (ScriptByte(scriptCursor) == '[') {
    // Checked before another subscript is read, so the list keeps a free place for its terminator.
    if (count == kMaxSubscripts) SubscriptError();
    ++scriptCursor;
    int32_t index = EvalIntExpr();
    SkipBlanks();
    if (ScriptByte(scriptCursor) != ']') ScriptError(SJ("エラー"), SJ("配列変数指定が間違っています。"));
    ++scriptCursor;
    indices[size_t(count++)] = index;
  }
  indices[size_t(count)] = -1;
  if (mode != 1 && mode != 2) return;
  const ArrayVar* array = FindArray(number);
  // An undeclared array gets -1, which never equals a count of subscripts. It fails the comparison
  // below, so array is not null in the loop.
  int32_t dims = array ? array->dimCount : -1;
  // For a two-dimensional array, mode 1 wants two subscripts and mode 2 one, the prefix form that
  // FillArrayRow takes.
  if (mode == 2) --dims;
  if (dims != count) SubscriptError();
  for (int32_t k = 0; k < count; ++k) {
    if (indices[size_t(k)] < 0 || indices[size_t(k)] > array->sizes[k])
      RangeError(k + 1, array->sizes[k], indices[size_t(k)]);
  }
}

// Points into a fixed table, so declaring more arrays does not move it. After ForgetArrays the
// same slot may be filled with a different array.
ArrayVar* FindArray(int32_t number) {
  auto it = arrayIndex.find(number);
  return it == arrayIndex.end() ? nullptr : &arrayVars.arrays[it->second];
}

void DeclareArray(int32_t number, const IndexList& sizes) {
  if (FindArray(number)) ScriptError(SJ("エラー"), SJ("配列変数の二重宣言です。"));
  if (arrayVars.arrayVarCount >= kMaxArrays) ScriptError(SJ("エラー"), SJ("配列変数の数が4096を超えました。"));
  InitArray(arrayVars.arrays[arrayVars.arrayVarCount], number, sizes);
  // Raised only once InitArray has returned, so a refused declaration is not counted.
  ++arrayVars.arrayVarCount;
}

void InitArray(ArrayVar& slot, int32_t number, const IndexList& sizes) {
  int32_t dims = 0;
  int64_t elements = 1;
  while (dims < kMaxSubscripts && sizes[size_t(dims)] != -1) {
    int32_t size = sizes[size_t(dims)];
    if (size < 0) SubscriptError();
    // Subscripts run from 0 to size inclusive: sizes 2 and 3 give 3 * 4 = 12 elements.
    elements *= int64_t(size) + 1;
    // Tested after every factor. The product so far is at most 2^26 and the next factor at most
    // 2^31, so the 64-bit multiplication cannot overflow.
    if (elements > kMaxArrayElements) ScriptError(SJ("エラー"), SJ("配列変数が大きすぎます。"));
    ++dims;
  }
  // Zeroes every element, including those left from an earlier use of the slot.
  slot.elements.assign(size_t(elements), 0);
  slot.elementCount = int32_t(elements);
  slot.dimCount = dims;
  slot.arrayNumber = number;
  std::fill(std::begin(slot.sizes), std::end(slot.sizes), 0);
  std::copy(sizes.begin(), sizes.begin() + dims, slot.sizes);
  // Slots are filled in order after ForgetArrays, so the first slot of a
  // number is the one a search in declaration order finds.
  int32_t at = int32_t(&slot - arrayVars.arrays);
  if (at >= 0 && at < kMaxArrays) arrayIndex.try_emplace(number, at);
}

int32_t GetArrayElement(int32_t number, const IndexList& indices) {
  return ArrayElementRef(ExistingArray(number), indices);
}

void SetArrayElementByNumber(int32_t number, const IndexList& indices, int32_t value) {
  SetArrayElement(ExistingArray(number), indices, value);
}

int32_t ArrayElementRef(const ArrayVar& array, const IndexList& indices) {
  return array.elements[ElementPosition(array, indices)];
}

void SetArrayElement(ArrayVar& array, const IndexList& indices, int32_t value) {
  array.elements[ElementPosition(array, indices)] = value;
}

// The caller must supply sizes[last] + 1 values. With sizes 2 and 3 and prefix [1], they land in
// positions 4 to 7.
void FillArrayRow(ArrayVar& array, const IndexList& prefix, const int32_t* values) {
  if (array.dimCount == 0) return;
  IndexList at;
  int32_t last = array.dimCount - 1;
  std::copy(prefix.begin(), prefix.begin() + last, at.begin());
  at[size_t(array.dimCount)] = -1;
  for (int32_t i = 0; i <= array.sizes[last]; ++i) {
    at[size_t(last)] = i;
    SetArrayElement(array, at, values[i]);
  }
}

void SeedRandom(uint32_t seed) { randomGenerator.state = seed; }

int32_t NextRandom() {
  // Unsigned arithmetic wraps at 32 bits, which the sequence relies on. From state 1 the new state
  // is 2745024, and its upper half gives 41.
  randomGenerator.state = randomGenerator.state * 214013u + 2531011u;
  return int32_t((randomGenerator.state >> 16) & 32767u);
}

int32_t RandomBelow(int32_t n) {
  // Drawn before n is looked at, so a call with 0 still advances the sequence.
  const int32_t value = NextRandom();
  // The value is never negative, so only a zero divisor could trap.
  return n == 0 ? 0 : value % n;
}

void ClearLocalVariables() {
  // Clamped so that an odd setting cannot run past the tables. With 200, variables 0 to 199 are
  // cleared.
  int32_t end = std::clamp(firstGlobalVariable, 0, kVariableCount);
  std::fill(NumVariables, NumVariables + end, 0);
  for (int32_t i = 0; i < end; ++i) {
    // Back to null, the never-assigned state, rather than to an empty string.
    if (!StrVariables[i].IsNull()) StrVariables[i].Free();
  }
}

// Variable values stay as they are; only later clamping is affected.
void ClearIntLimits() {
  std::fill(std::begin(intLimits.lower), std::end(intLimits.lower), -1);
  std::fill(std::begin(intLimits.upper), std::end(intLimits.upper), -1);
  intLimits.limited.clear();
  intLimits.listed.reset();
}

void ClearAliases() {
  numAliases.names.clear();
  numAliases.values.clear();
  numAliases.count = 0;
  strAliases.names.clear();
  strAliases.values.clear();
  strAliases.count = 0;
  // An index entry left behind would name a slot the emptied vectors no longer have.
  numAliasIndex.clear();
  strAliasIndex.clear();
}

// The slots keep their element memory until InitArray reuses them; without index entries FindArray
// no longer finds them.
void ForgetArrays() {
  arrayVars.arrayVarCount = 0;
  arrayIndex.clear();
}

}  // namespace velm
