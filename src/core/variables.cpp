#include "core/variables.h"

namespace velm {

int32_t firstGlobalVariable = 200;

// TODO: numbers below firstGlobalVariable := 0 and the empty string.
void ClearLocalVariables() {}
// TODO: every lower and upper limit := -1.
void ClearIntLimits() {}
// TODO: all 10000 numeric and string alias names and values emptied, counts 0.
void ClearAliases() {}
// TODO: arrayVarCount := 0.
void ForgetArrays() {}

}  // namespace velm
