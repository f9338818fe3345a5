// The program, the window and the window menu.
#include "commands/families.h"
#include "core/engine.h"
#include "platform/platform.h"
#include "plugins/plugins.h"

namespace velm {
namespace {

// No exit box: the window's destruction writes the global data and ends
// the program.
void End() {
  FinalizeLayerPlugins();
  if (enginePtr && platform::IsWindow(enginePtr->window)) platform::DestroyWindow(enginePtr->window);
}

// TODO: the family's other commands (caption, shell, winexec, versionstr,
// the menu commands, the window-size queries, ...).
constexpr CommandDef kCommands[] = {
    {"end", CommandGroup::A, End},
};

}  // namespace

extern const CommandFamily kSystemCommands{"system", kCommands};

}  // namespace velm
