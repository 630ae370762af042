#pragma once

#include <QString>

// Message texts of the settings file, the engine location store and the engine loader's
// checks, in one place.
namespace Messages {

// A failed write of the settings file; path is the file's full path.
inline QString unableToWrite(const QString &path)
{
    return QStringLiteral("Unable to write to %1").arg(path);
}

// The engine location store: name is the value's name.
inline QString invalidDataType(const QString &name)
{
    return QStringLiteral("Invalid data type for '%1'").arg(name);
}

inline QString failedToGetData(const QString &name)
{
    return QStringLiteral("Failed to get data for '%1'").arg(name);
}

inline QString failedToSetData(const QString &name)
{
    return QStringLiteral("Failed to set data for '%1'").arg(name);
}

// The engine loader refuses a module (module: the path it looked at) because a file or
// folder on its real path fails the safe-path check; why is one of the reasons below.
inline QString engineModuleNotLoaded(const QString &module, const QString &why)
{
    return QStringLiteral("Engine module %1 is not loaded: %2").arg(module, why);
}

// The reasons of the safe-path check; path is the file or folder that fails, mode its
// permission bits in octal.
inline QString ownedByAnotherUser(const QString &path, uint owner, uint user)
{
    return QStringLiteral("%1 is owned by user %2, not by root or by the user running the "
                          "program (%3)")
        .arg(path)
        .arg(owner)
        .arg(user);
}

inline QString writableByGroup(const QString &path, const QString &mode)
{
    return QStringLiteral("%1 is writable by its group (mode %2)").arg(path, mode);
}

inline QString writableByEveryUser(const QString &path, const QString &mode)
{
    return QStringLiteral("%1 is writable by every user (mode %2)").arg(path, mode);
}

inline QString notARegularFile(const QString &path)
{
    return QStringLiteral("%1 is not a regular file").arg(path);
}

inline QString changedWhileChecked(const QString &path)
{
    return QStringLiteral("%1 changed while it was checked").arg(path);
}

inline QString cannotExamine(const QString &path, const QString &error)
{
    return QStringLiteral("%1 cannot be examined: %2").arg(path, error);
}

} // namespace Messages
