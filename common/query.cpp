/*
 * Runs one SQL statement through the loaded engine and serves its result to TDataSet as read-only
 * stored rows. Whenever SQL's lines change, the query closes and its parameters are rebuilt from
 * the new text. openImpl converts the statement and every parameter to code page 1251, passes them
 * to the engine's query call and keeps the returned cursor. recordText then reads that cursor cell
 * by cell. Record numbers are row indexes plus one, and 0 means no record.
 */
#include "query.h"

#include <algorithm>
#include <climits>

#include "cp1251.h"
#include "engineloader.h"
#include "messages.h"

TQuery::TQuery(QObject *parent) : TDataSet(parent), SQL([this] { linesChanged(); }) {}

TQuery::~TQuery()
{
    Close();
}

void TQuery::linesChanged()
{
    Close();
    Params.Rebuild(TParams::FindNames(SQL.Text()));
}

std::vector<TDataSet::FieldDesc> TQuery::openImpl()
{
    EngineLoader &loader = EngineLoader::instance();
    dbe_engine *engine = loader.Engine();
    const DbeApi &api = loader.Api();

    // Each parameter stores at most two texts here, its name and a string value, which the reserve
    // covers. The texts must outlive the query call, since params holds only their pointers.
    std::vector<QByteArray> storage; // keeps the 1251 texts alive for the call
    storage.reserve(size_t(Params.Count()) * 2);
    std::vector<dbe_param> params;
    for (int i = 0; i < Params.Count(); ++i) {
        const TParam *p = Params.Items(i);
        // A parameter that was never set stops the open before the engine is called.
        if (p->IsNull())
            throw EDatabaseError(DbMessages::text(DbMessages::NoParamValue).arg(p->Name()));
        storage.push_back(Cp1251::fromUnicode(p->Name()));
        dbe_param dp{};
        dp.name = storage.back().constData();
        if (p->Type() == TParam::Integer) {
            dp.type = DBE_PARAM_INT;
            dp.int_value = p->AsInteger();
        } else {
            storage.push_back(Cp1251::fromUnicode(p->AsString()));
            dp.type = DBE_PARAM_TEXT;
            dp.text_value = storage.back().constData();
        }
        params.push_back(dp);
    }
    const QByteArray sql = Cp1251::fromUnicode(SQL.Text());
    dbe_cursor *raw = nullptr;
    const int rc = api.query(engine, sql.constData(), params.data(), params.size(), &raw);
    // The cursor is owned before the result is checked. A call that reports success but returns no
    // cursor is raised as DBE_ERROR.
    DbeCursorPtr cursor(raw, api.cursor_close);
    if (rc != DBE_OK || !cursor)
        loader.raiseEngineError(rc == DBE_OK ? DBE_ERROR : rc);

    std::vector<FieldDesc> fields;
    const int count = api.cursor_field_count(cursor.get());
    for (int i = 0; i < count; ++i) {
        dbe_field_desc d{};
        if (api.cursor_field(cursor.get(), i, &d) != DBE_OK)
            loader.raiseEngineError(DBE_ERROR);
        fields.push_back(
            {Cp1251::toUnicode(static_cast<const char *>(d.name)), d.type, d.length, d.decimals});
    }
    const int64_t rows = api.cursor_row_count(cursor.get());
    // A negative count gives 0 rows, and one above INT_MAX is cut to INT_MAX.
    m_rowCount = int(std::clamp<int64_t>(rows, 0, INT_MAX));
    // The cursor is kept only after every field was read, so a failure on the way leaves the query
    // without a cursor.
    m_cursor = std::move(cursor);
    return fields;
}

void TQuery::closeImpl()
{
    m_cursor.reset();
    m_rowCount = 0;
}

int TQuery::storedRowCount() const
{
    return m_cursor ? m_rowCount : 0;
}

quint32 TQuery::recordOf(int storedRow) const
{
    return storedRow >= 0 && storedRow < storedRowCount() ? quint32(storedRow) + 1 : 0;
}

// With 5 rows, record 3 gives row 2 exactly, record 7 gives the last row 4 with exact false, and
// record 0 gives -1.
int TQuery::storedRowOfRecord(quint32 record, bool &exact) const
{
    exact = record >= 1 && record <= quint32(storedRowCount());
    return int(std::min<quint32>(record, quint32(storedRowCount()))) - 1;
}

QByteArray TQuery::recordText(quint32 record, int field) const
{
    if (!m_cursor || record == 0)
        return QByteArray();
    const DbeApi &api = EngineLoader::instance().Api();
    return ReadEngineCell([&](char *buf, size_t size, size_t *len) {
        // Record numbers count from 1, while the engine's rows count from 0.
        return api.cursor_text(m_cursor.get(), int64_t(record) - 1, field, buf, size, len);
    });
}
