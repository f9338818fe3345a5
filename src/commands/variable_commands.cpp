// TODO: the family's commands.
#include "commands/families.h"

namespace velm {

extern const CommandFamily kVariableCommands{"variable", {}};

}  // namespace velm
