/*
 * Defines the product table the blends read, computed at compile time.
 */
#include "graphics/alpha.h"

namespace velm {

constinit AlphaTableT AlphaTable = MakeAlphaTable();

}  // namespace velm
