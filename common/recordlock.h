#pragma once

// RecordLock: the lock of one record of an open table, held for as long as it lives.

#include <QtGlobal>

#include "dbengine.h"

struct DbeApi;

// The record lock of an entry being edited. Taken by the constructor and given back by
// the destructor, on every path and on exactly the record it took. The table must stay
// open while the lock lives.
class RecordLock
{
public:
    // Takes the lock; raises EDBEngineError with the engine's message when the engine
    // refuses (locked by another user, deleted, a replaced table, no locks on the share).
    RecordLock(const DbeApi &api, dbe_table *table, quint32 record);
    ~RecordLock();
    RecordLock(const RecordLock &) = delete;
    RecordLock &operator=(const RecordLock &) = delete;

    quint32 Record() const { return m_record; }

private:
    const DbeApi &m_api;
    dbe_table *m_table;
    quint32 m_record;
};
