#pragma once

#include <QString>

// The message texts of common/, in one place: the settings file, the engine location store
// and the engine loader's checks (Messages), and the dataset layer (DbMessages).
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

// The dataset layer's texts: the platform's stock English texts; %1, %2, ... are filled
// with QString::arg, numbers in the range text with %g.
namespace DbMessages {

inline const char *const EngineStart =
    "An error occurred while attempting to initialize the Borland Database Engine (error $%1)";

inline const char *const InvalidInteger = "'%1' is not a valid integer value for field '%2'";
inline const char *const InvalidFloat = "'%1' is not a valid floating point value for field '%2'";
// The value and the bounds are formatted like printf's %g.
inline const char *const OutOfRange =
    "%1 is not a valid value for field '%2'. The allowed range is %3 to %4";
inline const char *const InvalidBoolean = "'%1' is not a valid boolean value for field '%2'";
inline const char *const InvalidDate = "'%1' is not a valid date for field '%2'";

inline const char *const ParamNotFound = "Parameter '%1' not found";
inline const char *const NoParamValue = "No value for parameter '%1'";
inline const char *const FieldNotFound = "Field '%1' not found";
inline const char *const FieldReadOnly = "Field '%1' cannot be modified";

inline const char *const DataSetClosed = "Cannot perform this operation on a closed dataset";
inline const char *const DataSetOpen = "Cannot perform this operation on an open dataset";
inline const char *const DataSetEmpty = "Cannot perform this operation on an empty dataset";
inline const char *const DataSetReadOnly = "Cannot modify a read-only dataset";
inline const char *const NotEditing = "Dataset not in edit or insert mode";
// The entry the user stood on was found gone when the rows were read again; the engine
// says the same when it finds the record deleted.
inline const char *const RecordDeleted = "Record deleted by another user.";

inline QString text(const char *message)
{
    return QString::fromLatin1(message);
}

} // namespace DbMessages
