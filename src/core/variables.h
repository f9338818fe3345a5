// Numeric and string variables, aliases, limits and arrays.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/strbuf.h"

namespace velm {

constexpr int32_t kVariableCount = 4096;
constexpr int32_t kMaxAliases = 10000;
constexpr int32_t kMaxArrays = 4096;
// An index list holds up to 19 subscripts and its -1 terminator.
constexpr int32_t kMaxSubscripts = 19;

extern int32_t NumVariables[kVariableCount];
extern StrBuf StrVariables[kVariableCount];
// Variables from this number up are global (kept in gloval.sav).
extern int32_t firstGlobalVariable;

// Checked access by number: outside 0..4095 a read gives 0 or "" and a write
// does nothing. Reads are traced while the debug window is open.
int32_t ReadNumVariable(int32_t number);
void WriteNumVariable(int32_t number, int32_t value);
// A variable a command was given by number, read without a trace line;
// 0 outside the range.
inline int32_t NumVariableValue(int32_t number) {
  return number >= 0 && number < kVariableCount ? NumVariables[number] : 0;
}
const StrBuf& ReadStrVariable(int32_t number);
// Keeps at most 2047 bytes, cut on a character boundary.
void WriteStrVariable(int32_t number, std::string_view text);
// Appends within the same 2047 bytes; a never-assigned variable is simply
// assigned.
void AppendStrVariable(int32_t number, std::string_view text);

// Per variable: -1 means no limit; an upper limit of -1 switches both off.
struct IntLimitTable {
  IntLimitTable();
  int32_t lower[kVariableCount];
  int32_t upper[kVariableCount];
  // Every number that was given a limit, once: clamping, which runs after
  // most stores, visits only these.
  std::vector<int32_t> limited;
  std::bitset<kVariableCount> listed;
};
extern IntLimitTable intLimits;
// -1 is "none"; a variable without an upper limit is never clamped.
void SetIntLimit(int32_t number, int32_t lower, int32_t upper);
void ClampLimitedVariables();
inline void ClampVariables() {
  if (!intLimits.limited.empty()) ClampLimitedVariables();
}

// Named constants of the define block, looked up first defined first.
struct NumAliasTable {
  std::vector<StrBuf> names;
  std::vector<int32_t> values;
  int32_t count = 0;
};
struct StrAliasTable {
  std::vector<StrBuf> names;
  std::vector<StrBuf> values;
  int32_t count = 0;
};
extern NumAliasTable numAliases;
extern StrAliasTable strAliases;
// False when the table is full. The name is stored lower-cased.
bool AddNumAlias(std::string_view name, int32_t value);
bool AddStrAlias(std::string_view name, std::string_view value);
// The first entry of that (lower-case) name, or -1.
int32_t FindNumAlias(std::string_view name);
int32_t FindStrAlias(std::string_view name);

// Subscripts ended by -1.
using IndexList = std::array<int32_t, kMaxSubscripts + 1>;

struct ArrayVar {
  std::vector<int32_t> elements;
  int32_t elementCount = 0;
  int32_t dimCount = 0;
  int32_t arrayNumber = 0;
  int32_t sizes[kMaxSubscripts + 1] = {};
};
struct ArrayVarTable {
  ArrayVar arrays[kMaxArrays];
  int32_t arrayVarCount = 0;
};
extern ArrayVarTable arrayVars;

// Reads `n[i][j]...` at the cursor (the "?" already passed). Mode 0: no
// checks; 1: exactly the declared subscripts, each in range; 2: one fewer.
void ReadArrayRef(int32_t& number, IndexList& indices, int mode);
ArrayVar* FindArray(int32_t number);
void DeclareArray(int32_t number, const IndexList& sizes);
void InitArray(ArrayVar& slot, int32_t number, const IndexList& sizes);
int32_t GetArrayElement(int32_t number, const IndexList& indices);
void SetArrayElementByNumber(int32_t number, const IndexList& indices, int32_t value);
int32_t ArrayElementRef(const ArrayVar& array, const IndexList& indices);
void SetArrayElement(ArrayVar& array, const IndexList& indices, int32_t value);
// Stores values[0..size] along the last dimension after the prefix.
void FillArrayRow(ArrayVar& array, const IndexList& prefix, const int32_t* values);

// The program's pseudo-random generator, the linear congruential one with
// 15-bit results, so that one seed gives one sequence everywhere.
struct RandomGenerator {
  uint32_t state = 1;
};
extern RandomGenerator randomGenerator;
void SeedRandom(uint32_t seed);
// The next value, 0..32767.
int32_t NextRandom();
// The next value modulo n: 0..|n|-1 whatever the sign of n, and 0 for n = 0.
int32_t RandomBelow(int32_t n);

void ClearLocalVariables();
void ClearIntLimits();
void ClearAliases();
void ForgetArrays();

}  // namespace velm
