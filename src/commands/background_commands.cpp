// TODO: the family's commands.
#include "commands/families.h"

namespace velm {

extern const CommandFamily kBackgroundCommands{"background", {}};

}  // namespace velm
