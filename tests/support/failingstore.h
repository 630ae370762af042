#pragma once

#include "registry.h"

// A store file access that fails on request, for the error paths of the engine location
// store that a test running as root cannot reach through file permissions. Counts what it
// is asked to do.
class FailingStoreAccess : public StoreFileAccess
{
public:
    bool denyWrite = false;          // the store may not be written
    bool failLoad = false;           // every read fails
    bool failLoadAfterFirst = false; // the first read succeeds, every later one fails
    bool failSave = false;           // every write fails
    int loads = 0;
    int saves = 0;

    FileAccess::ReadResult load(const QString &path, QByteArray &bytes) override
    {
        ++loads;
        if (failLoad || (failLoadAfterFirst && loads > 1))
            return FileAccess::ReadResult::Failed;
        return StoreFileAccess::load(path, bytes);
    }
    bool mayWrite(const QString &path) override
    {
        return !denyWrite && StoreFileAccess::mayWrite(path);
    }
    bool save(const QString &path, const QByteArray &bytes) override
    {
        ++saves;
        return !failSave && StoreFileAccess::save(path, bytes);
    }
};
