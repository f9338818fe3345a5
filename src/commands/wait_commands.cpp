#include "commands/families.h"

namespace velm {

// TODO: the family's commands.
extern const CommandFamily kWaitCommands{"wait", {}};

}  // namespace velm
