#include "commands/families.h"

namespace velm {

// TODO: the family's commands.
extern const CommandFamily kTextCommands{"text", {}};

}  // namespace velm
