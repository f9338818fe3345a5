// Numeric and string variables, aliases, limits and arrays.
#pragma once
#include <cstdint>

namespace velm {

// Variables from this number up are global (kept in gloval.sav).
extern int32_t firstGlobalVariable;

void ClearLocalVariables();
void ClearIntLimits();
void ClearAliases();
void ForgetArrays();

}  // namespace velm
