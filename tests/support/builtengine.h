#pragma once

#include <QString>

// The folder of the engine module that this build made, with its final '/'.
QString builtEngineFolder();

// Points the process-wide engine loader at builtEngineFolder() alone. Unloads the engine:
// only while no dataset is open.
void useBuiltEngine();
