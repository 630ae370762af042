#pragma once

// TQuery: a statement of the engine's SQL and its read-only result.

#include <vector>

#include "dataset.h"
#include "dbengine_handles.h"
#include "params.h"
#include "tstrings.h"

// A statement and its read-only result, a snapshot taken when it was opened. Changing the
// lines of an open query closes it and finds the parameters afresh. Its rows are numbered
// from 1 as records.
class TQuery : public TDataSet
{
    Q_OBJECT
public:
    explicit TQuery(QObject *parent = nullptr);
    ~TQuery() override;

    TStrings SQL;
    TParams Params;
    TParam *ParamByName(const QString &name) { return Params.ParamByName(name); }

protected:
    std::vector<FieldDesc> openImpl() override;
    void closeImpl() override;
    int storedRowCount() const override;
    quint32 recordOf(int storedRow) const override;
    int storedRowOfRecord(quint32 record, bool &exact) const override;
    QByteArray recordText(quint32 record, int field) const override;

private:
    void linesChanged();
    DbeCursorPtr m_cursor;
    int m_rowCount = 0;
};
