/*
 * Gives the build-time engine folder and makes the loader use only it.
 */
#include "builtengine.h"

#include "engineloader.h"

QString builtEngineFolder()
{
    return QStringLiteral(FONVIK_ENGINE_DIR "/");
}

void useBuiltEngine()
{
    EngineLoader::instance().SetFolders({builtEngineFolder()});
}
