#include "table.h"

#include <algorithm>
#include <climits>

#include <QCoreApplication>

#include "cp1251.h"
#include "engineloader.h"
#include "messages.h"

namespace {

const DbeApi &api()
{
    return EngineLoader::instance().Api();
}

// The engine's value array: NULL keeps a stored value.
std::vector<const char *> valueArray(const std::vector<std::optional<QByteArray>> &values,
                                     const char *unset)
{
    std::vector<const char *> out;
    out.reserve(values.size());
    for (const auto &v : values)
        out.push_back(v ? v->constData() : unset);
    return out;
}

// Every field's text of a record, to know the entry again in a table opened anew.
std::vector<QByteArray> recordTexts(dbe_table *table, quint32 record)
{
    std::vector<QByteArray> texts;
    const int fields = api().table_field_count(table);
    for (int field = 0; field < fields; ++field) {
        bool ok = true;
        texts.push_back(ReadEngineCell([&](char *buf, size_t size, size_t *len) {
            const int rc = api().table_text(table, record, field, buf, size, len);
            ok = rc == DBE_OK || rc == DBE_RANGE;
            return rc;
        }));
        if (!ok)
            return {};
    }
    return texts;
}

} // namespace

TTable::TTable(QObject *parent) : TDataSet(parent)
{
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { CheckForChanges(); });
}

TTable::~TTable()
{
    Close();
}

void TTable::SetTableName(const QString &name)
{
    checkInactive();
    m_tableName = name;
}

void TTable::SetRefreshInterval(int ms)
{
    m_interval = std::max(0, ms);
    m_timer.stop();
    if (m_interval > 0) {
        m_timer.setInterval(m_interval);
        startLooking();
    }
}

void TTable::startLooking()
{
    // The looks need an event loop; without one (a tool, a test) the looks before moves
    // and edits remain.
    if (m_table && m_interval > 0 && QCoreApplication::instance())
        m_timer.start();
}

void TTable::check(int rc) const
{
    if (rc != DBE_OK)
        EngineLoader::instance().raiseEngineError(rc);
}

DbeTablePtr TTable::openFile() const
{
    EngineLoader &loader = EngineLoader::instance();
    dbe_engine *engine = loader.Engine();
    // A path crosses the engine's API in 1251, as a statement's table path does.
    const QByteArray path = Cp1251::fromUnicode(m_tableName);
    dbe_table *raw = nullptr;
    const int rc = api().table_open(engine, path.constData(), &raw);
    DbeTablePtr table(raw, api().table_close);
    if (rc != DBE_OK || !table)
        loader.raiseEngineError(rc == DBE_OK ? DBE_ERROR : rc);
    return table;
}

std::vector<TDataSet::FieldDesc> TTable::fieldsOf(dbe_table *table) const
{
    std::vector<FieldDesc> fields;
    const int count = api().table_field_count(table);
    for (int i = 0; i < count; ++i) {
        dbe_field_desc d{};
        check(api().table_field(table, i, &d));
        fields.push_back(
            {Cp1251::toUnicode(static_cast<const char *>(d.name)), d.type, d.length, d.decimals});
    }
    return fields;
}

void TTable::readRows(dbe_table *table, quint64 &stamp, std::vector<quint32> &records) const
{
    // The stamp first: a change while the records are read moves it past this value, and
    // the next look reads them again.
    uint64_t now = 0;
    check(api().table_stamp(table, &now, nullptr));
    size_t count = 0;
    int rc = api().table_live_records(table, nullptr, 0, &count);
    while (rc == DBE_OK || rc == DBE_RANGE) {
        records.resize(count);
        rc = api().table_live_records(table, records.data(), records.size(), &count);
        if (rc == DBE_OK && count <= records.size()) {
            records.resize(count);
            if (records.size() > size_t(INT_MAX))
                records.resize(size_t(INT_MAX));
            stamp = now;
            return;
        }
    }
    check(rc);
}

std::vector<TDataSet::FieldDesc> TTable::openImpl()
{
    DbeTablePtr table = openFile();
    std::vector<FieldDesc> fields = fieldsOf(table.get());
    readRows(table.get(), m_stamp, m_records);
    m_table = std::move(table);
    startLooking();
    return fields;
}

void TTable::closeImpl()
{
    m_timer.stop();
    m_editLock.reset();
    m_table.reset();
    m_records.clear();
    m_stamp = 0;
}

quint32 TTable::recordOf(int storedRow) const
{
    return storedRow >= 0 && storedRow < storedRowCount() ? m_records[size_t(storedRow)] : 0;
}

int TTable::storedRowOfRecord(quint32 record, bool &exact) const
{
    const auto it = std::lower_bound(m_records.begin(), m_records.end(), record);
    exact = it != m_records.end() && *it == record;
    return int(it - m_records.begin());
}

QByteArray TTable::recordText(quint32 record, int field) const
{
    if (!m_table || record == 0)
        return QByteArray();
    return ReadEngineCell([&](char *buf, size_t size, size_t *len) {
        return api().table_text(m_table.get(), record, field, buf, size, len);
    });
}

bool TTable::canModifyImpl() const
{
    return m_table && api().table_readonly(m_table.get()) == 0;
}

void TTable::beginEdit(quint32 record)
{
    m_editLock = std::make_unique<RecordLock>(api(), m_table.get(), record);
}

void TTable::endEdit() noexcept
{
    m_editLock.reset();
}

void TTable::updateRecord(quint32 record, const std::vector<std::optional<QByteArray>> &values)
{
    if (!m_editLock || m_editLock->Record() != record)
        throw EDatabaseError(DbMessages::text(DbMessages::NotEditing));
    const std::vector<const char *> array = valueArray(values, nullptr);
    check(api().table_update(m_table.get(), record, array.data()));
}

void TTable::readOwnRows()
{
    // The engine keeps its index of the table current through our own writes, so this is
    // a copy unless others wrote too.
    readRows(m_table.get(), m_stamp, m_records);
}

quint32 TTable::appendRecord(const std::vector<std::optional<QByteArray>> &values)
{
    const std::vector<const char *> array = valueArray(values, "");
    uint32_t first = 0;
    check(api().table_append(m_table.get(), array.data(), 1, &first));
    try {
        readOwnRows();
    } catch (const std::exception &) {
        // Saved all the same; the rows show it once they can be read.
        m_records.push_back(first);
    }
    return first;
}

void TTable::deleteRecord(quint32 record)
{
    check(api().table_delete(m_table.get(), record));
    try {
        readOwnRows();
    } catch (const std::exception &) {
        bool exact = false;
        const int row = storedRowOfRecord(record, exact);
        if (exact)
            m_records.erase(m_records.begin() + row);
    }
}

bool TTable::storeChanged() const
{
    if (!m_table)
        return false;
    uint64_t stamp = 0;
    int replaced = 0;
    if (api().table_stamp(m_table.get(), &stamp, &replaced) != DBE_OK)
        return false;
    return replaced != 0 || stamp != m_stamp;
}

bool TTable::reloadRows(quint32 &track, bool &renumbered)
{
    renumbered = false;
    if (!m_table)
        return false;
    try {
        uint64_t stamp = 0;
        int replaced = 0;
        check(api().table_stamp(m_table.get(), &stamp, &replaced));
        if (replaced) {
            renumbered = reopen(track);
            return renumbered;
        }
        std::vector<quint32> records;
        quint64 readAt = 0;
        readRows(m_table.get(), readAt, records);
        m_records = std::move(records);
        m_stamp = readAt;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTable::reopen(quint32 &track)
{
    // The path names another file now (a pack wrote the table anew). Until it can be
    // opened, the old file, which this table still holds, is shown as it is.
    DbeTablePtr table;
    try {
        table = openFile();
    } catch (const std::exception &) {
        return false;
    }
    const std::vector<FieldDesc> fields = fieldsOf(table.get());
    std::vector<quint32> records;
    quint64 stamp = 0;
    readRows(table.get(), stamp, records);

    // The current entry in the new file: a pack numbers the live records anew in their
    // order, other programs may keep the numbers; either way the entry is known by its
    // values, never guessed.
    quint32 found = 0;
    if (track != 0) {
        const std::vector<QByteArray> before = recordTexts(m_table.get(), track);
        std::vector<quint32> oldLive;
        quint64 unused = 0;
        try {
            readRows(m_table.get(), unused, oldLive);
        } catch (const std::exception &) {
            oldLive.clear();
        }
        std::vector<quint32> candidates;
        const auto rank = std::lower_bound(oldLive.begin(), oldLive.end(), track);
        if (rank != oldLive.end() && *rank == track &&
            size_t(rank - oldLive.begin()) < records.size())
            candidates.push_back(records[size_t(rank - oldLive.begin())]);
        if (std::binary_search(records.begin(), records.end(), track))
            candidates.push_back(track);
        for (quint32 candidate : candidates) {
            if (!before.empty() && recordTexts(table.get(), candidate) == before) {
                found = candidate;
                break;
            }
        }
    }
    const bool sameFields = [&] {
        if (int(fields.size()) != FieldCount())
            return false;
        for (int i = 0; i < FieldCount(); ++i) {
            const TField *f = Fields(i);
            if (f->FieldName() != fields[size_t(i)].name || f->Type() != fields[size_t(i)].type ||
                f->Size() != fields[size_t(i)].size)
                return false;
        }
        return true;
    }();
    m_table = std::move(table);
    m_records = std::move(records);
    m_stamp = stamp;
    if (!sameFields)
        setFields(fields);
    track = found;
    return true;
}

void TTable::Refresh()
{
    checkActive();
    if (State() == dsEdit || State() == dsInsert)
        Modified() ? Post() : Cancel();
    syncRows(true);
}

bool TTable::CheckForChanges()
{
    if (State() != dsBrowse)
        return false;
    return syncRows();
}
