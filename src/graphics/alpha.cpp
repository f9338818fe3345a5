#include "graphics/alpha.h"

namespace velm {

constinit AlphaTableT AlphaTable = MakeAlphaTable();

void BuildAlphaTable() { AlphaTable = MakeAlphaTable(); }

}  // namespace velm
