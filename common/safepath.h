#pragma once

#include <sys/types.h>

#include <QString>

// Whether code may be loaded from a file: the check that the engine loader makes before
// every load, as sshd checks a user's files (StrictModes).
//
// With every symbolic link resolved, the file and each folder above it up to "/" must be
// owned by root or by `user`, and writable by nobody else: neither group nor others may
// write them. The one exception is a folder owned by root with the sticky bit (as /tmp
// is): others may add entries there but not rename or remove ours, and every entry below
// it is checked on its own.
namespace SafePath {

struct Verdict
{
    // The file with every link resolved: the path to load once the file passed. Empty when
    // it could not be resolved.
    QString realPath;
    // The file or folder that fails the check, and a sentence saying why, which starts with
    // that path ("/tmp/x is writable by every user (mode 0777)"). Both empty on a pass.
    QString culprit;
    QString reason;

    bool safe() const { return culprit.isEmpty() && !realPath.isEmpty(); }
};

// Checks path (a file) for a process running as `user`. Raises nothing.
Verdict check(const QString &path, uid_t user);

} // namespace SafePath
