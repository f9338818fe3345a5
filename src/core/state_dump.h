// The state the headless event script's `dump` writes, as name=value lines.
#pragma once
#include <string>

namespace velm {

void WriteStateDump(std::string& out);

}  // namespace velm
