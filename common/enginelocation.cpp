/*
 * Reads the engine location value under a machine-wide registry key, and seeds it with the program
 * folder's engine folder.
 */
#include "enginelocation.h"

#include "exceptions.h"
#include "programfolder.h"
#include "registry.h"

// Opens the key with creation allowed and writes the default only when the value reads empty. A
// location already set is kept, and a key that cannot be opened is left alone.
void LocateEngineLibrary()
{
    TRegistry registry;
    registry.setRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(QString::fromLatin1(EngineLocation::kKeyPath), true))
        return;
    const QString name = QString::fromLatin1(EngineLocation::kValueName);
    if (registry.ReadString(name).isEmpty())
        registry.WriteString(name,
                             ProgramFolder::path() + QLatin1String(EngineLocation::kEngineFolder));
    registry.CloseKey();
}

QString ConfiguredEngineLocation()
{
    // Any store exception reads as an empty location, leaving only the program folder to search.
    try {
        TRegistry registry(KEY_READ);
        registry.setRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(QString::fromLatin1(EngineLocation::kKeyPath), false))
            return QString();
        return registry.ReadString(QString::fromLatin1(EngineLocation::kValueName));
    } catch (const std::exception &) {
        return QString();
    }
}
