#include "recordlock.h"

#include "engineloader.h"

RecordLock::RecordLock(const DbeApi &api, dbe_table *table, quint32 record)
    : m_api(api), m_table(table), m_record(record)
{
    const int rc = m_api.table_lock(m_table, m_record);
    if (rc != DBE_OK)
        EngineLoader::instance().raiseEngineError(rc);
}

RecordLock::~RecordLock()
{
    // A lock that cannot be given back goes with the table when it closes.
    (void)m_api.table_unlock(m_table, m_record);
}
