// Game controller, waits' and choices' defaults: the calls the core makes.
#pragma once

namespace velm {

void InitGameController();
void ReleaseGameController();
void InputRunDefaults();
void InputResetDefaults();

}  // namespace velm
