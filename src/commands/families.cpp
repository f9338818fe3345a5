/*
 * Lists the command families whose words the executor gathers into its lookup table; a family left
 * out here has no word that FindCommand can find.
 */
#include "commands/families.h"

namespace velm {
namespace {

// Order matters only for a word in two families: the earlier one keeps it.
constexpr const CommandFamily* kFamilies[] = {&kFlowCommands, &kSystemCommands, &kVariableCommands,
                                                &kBackgroundCommands, &kArchivePluginCommands, &kTextCommands,
                                                &kWaitCommands, &kSpriteCommands, &kSoundCommands, &kDrawingCommands,
                                                &kImageToolCommands, &kButtonCommands, &kSaveCommands, &kMovieCommands,
                                                &kFileCommands, &kInputCommands, &kChoiceCommands,
                                                &kLookbackCommands};

}  // namespace

std::span<const CommandFamily* const> BuiltCommandFamilies() { return kFamilies; }

}  // namespace velm
