#pragma once

// TTable: a table file opened shared for browsing and editing.

#include <memory>
#include <vector>

#include <QString>
#include <QTimer>

#include "dataset.h"
#include "dbengine_handles.h"
#include "recordlock.h"

// A table file opened shared for browsing and editing, entries in stored order (deleted
// ones never shown). A file the engine opens read-only opens without an error and
// CanModify() is false.
//
// The rows are the record numbers of the live entries as the table was last read (4
// bytes an entry). Others may change the table at any time; what they did is taken in
// before every move and edit and, while the user browses, once a second by a timer: a
// look at the table's stamp (one read of its header) and, when it moved, the record
// numbers read again, keeping the current entry. Never while an entry is edited or
// inserted: then right after its post or cancel. A table that a pack (or another program)
// replaced is opened again by itself. Nothing of this writes.
class TTable : public TDataSet
{
    Q_OBJECT
public:
    explicit TTable(QObject *parent = nullptr);
    ~TTable() override;

    QString TableName() const { return m_tableName; }
    // Raises EDatabaseError "Cannot perform this operation on an open dataset" while open.
    void SetTableName(const QString &name);

    // Reads the rows again now, posting or dropping a pending entry first.
    void Refresh();
    // Takes in what others changed, when the table changed and the dataset is browsing
    // (what the timer does). Returns true when the rows were read again. Never raises.
    bool CheckForChanges();
    // How often the open table is looked at while browsing, in ms; 0 never (the looks
    // before moves and edits stay). 1000 by default.
    int RefreshInterval() const { return m_interval; }
    void SetRefreshInterval(int ms);

protected:
    std::vector<FieldDesc> openImpl() override;
    void closeImpl() override;
    int storedRowCount() const override { return int(m_records.size()); }
    quint32 recordOf(int storedRow) const override;
    int storedRowOfRecord(quint32 record, bool &exact) const override;
    QByteArray recordText(quint32 record, int field) const override;
    bool canModifyImpl() const override;
    void beginEdit(quint32 record) override;
    void endEdit() noexcept override;
    void updateRecord(quint32 record,
                      const std::vector<std::optional<QByteArray>> &values) override;
    quint32 appendRecord(const std::vector<std::optional<QByteArray>> &values) override;
    void deleteRecord(quint32 record) override;
    bool storeChanged() const override;
    bool reloadRows(quint32 &track, bool &renumbered) override;

private:
    void startLooking();
    DbeTablePtr openFile() const;
    std::vector<FieldDesc> fieldsOf(dbe_table *table) const;
    // The stamp and then the live records of `table`, as they are now.
    void readRows(dbe_table *table, quint64 &stamp, std::vector<quint32> &records) const;
    // Reads the rows of the open table again after a write of our own.
    void readOwnRows();
    bool reopen(quint32 &track);
    void check(int rc) const;

    QString m_tableName;
    DbeTablePtr m_table;
    std::vector<quint32> m_records; // live record numbers, ascending
    quint64 m_stamp = 0;            // the table's stamp when m_records was read
    std::unique_ptr<RecordLock> m_editLock;
    QTimer m_timer;
    int m_interval = 1000;
};
