// The command families that are built; each lives in its own file.
#pragma once
#include "commands/executor.h"

namespace velm {

// Declares the family tables so that families.cpp can take their addresses. Namespace-scope
// constants are private to their file by default, so a defining file needs this declaration or its
// own extern to link. A new family needs a line here and an entry in kFamilies.
extern const CommandFamily kFlowCommands;
extern const CommandFamily kSystemCommands;
extern const CommandFamily kVariableCommands;
extern const CommandFamily kBackgroundCommands;
extern const CommandFamily kArchivePluginCommands;
extern const CommandFamily kTextCommands;
extern const CommandFamily kWaitCommands;
extern const CommandFamily kSpriteCommands;
extern const CommandFamily kSoundCommands;
extern const CommandFamily kDrawingCommands;
extern const CommandFamily kImageToolCommands;
extern const CommandFamily kSaveCommands;
extern const CommandFamily kButtonCommands;
extern const CommandFamily kMovieCommands;
extern const CommandFamily kFileCommands;
extern const CommandFamily kInputCommands;
extern const CommandFamily kChoiceCommands;
extern const CommandFamily kLookbackCommands;

}  // namespace velm
