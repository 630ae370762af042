#pragma once

// TDataSet: the common part of the programs' datasets (TQuery, TTable): fields, rows, the
// current entry and its state (browsing, editing, inserting), the BOF/EOF flags that the
// navigator needs, and a row-wise read access for grids.
//
// Rows are read from the engine only when asked for (DisplayText), never copied up front,
// so a table of a million entries opens at once. Each stored row stands for one record,
// named by its record number; an entry being edited is pinned by its record number, so
// the record written, deleted or unlocked is always the one whose editing began, whatever
// other people did to the rows meanwhile.
//
// Every operation that fails raises: EDatabaseError for a misuse or a field's conversion
// error, EDBEngineError (see exceptions.h) with the engine's message lines for an engine
// failure. A failed operation leaves the dataset as it was before the call, except where
// a function below says otherwise. All objects here belong to the GUI thread.

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "exceptions.h"
#include "field.h"

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Where a row stood, kept across a refresh of the rows: its record and, for a table that
// was opened again after it was replaced (its records renumbered), its position.
struct TBookmark
{
    quint32 record = 0; // 0: no row
    int row = -1;
    quint64 numbering = 0; // which numbering of the records `record` belongs to
};

// The common part of TQuery and TTable: fields, rows, the current entry and its state.
//
// Rows are counted from 0 in the dataset's order; a new entry being inserted counts as a
// row. RecNo() is the current row, -1 while the dataset is empty or closed.
//
// BOF is true after Open and First, and after a move before the first row was tried;
// EOF after Last and after a move past the last row was tried; both on an empty dataset.
//
// Every move (First, Prior, Next, Last, MoveBy, MoveTo, and Insert / Append while another
// entry is pending) first posts a modified entry or drops an untouched one; when the post
// raises, the move does not happen. A dataset over a shared table first takes in what
// others changed (see TTable): moves are made from the current entry as it now stands.
class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    bool Active() const { return m_state != dsInactive; }
    // Opens the dataset: the engine is loaded and started on the first open of the
    // process. On failure raises and stays closed.
    void Open();
    // Drops pending changes, releases locks and closes. Closing a closed dataset does
    // nothing.
    void Close();

    TDataSetState State() const { return m_state; }

    int FieldCount() const { return int(m_fields.size()); }
    // Valid from Open until Close; null for an index out of range.
    TField *Fields(int index) const;
    // Field names match without regard to case. FindField returns null for a missing
    // name; FieldByName raises EDatabaseError "Field '%s' not found".
    TField *FindField(const QString &name) const;
    TField *FieldByName(const QString &name) const;

    // Rows shown, a row being inserted included; 0 while closed.
    int RecordCount() const;
    // The current row, 0-based; -1 when empty or closed.
    int RecNo() const { return m_row; }
    bool IsEmpty() const { return RecordCount() == 0; }
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }

    // The text of a cell as a grid shows it, pending changes of the current entry
    // included; read from the engine now. "" for a row or field out of range.
    QString DisplayText(int row, int field) const;

    // Where a row stands, to find it again after the rows were refreshed (RowOfBookmark).
    // The new entry being inserted has no bookmark (record 0).
    TBookmark Bookmark(int row) const;
    // The row a bookmark now stands at: the row of its record, or where that record
    // would be when it is gone; for a bookmark of an earlier numbering, its position.
    // -1 on an empty or closed dataset.
    int RowOfBookmark(const TBookmark &bookmark) const;

    void First();
    void Prior() { MoveBy(-1); }
    void Next() { MoveBy(1); }
    void Last();
    // A refresh that finds the current entry gone (someone deleted it) makes the row that
    // took its place current; until the user moves, the next Edit or Delete is refused
    // with the engine's message for a deleted entry, so that the user never changes an
    // entry they did not choose.
    // Moves by `distance` rows, stopping at the first or last row (and setting BOF / EOF
    // when it had to stop). Returns the number of rows actually moved.
    int MoveBy(int distance);
    // Makes `row` current (clamped to the rows there are), as a click on a grid row does.
    // The row is named as it was shown; when the rows are refreshed first, the same entry
    // is made current.
    void MoveTo(int row);

    // Editing. Each raises EDatabaseError "Cannot modify a read-only dataset" when
    // CanModify() is false, and EDBEngineError when the engine refuses.
    // Insert: a new empty entry at the current row. Append: a new empty entry after the
    // last row. Edit: starts editing the current entry: takes its record lock and reads it
    // afresh, so the user changes what is saved now (on an empty dataset it inserts
    // instead); a lock held elsewhere raises the engine's message and the entry stays
    // browsing; an entry that someone else deleted raises the engine's message and leaves
    // the rows. Post: writes the entry (the record whose editing began) at once and
    // releases its lock; on failure the entry keeps its state and pending changes.
    // Cancel: drops pending changes (a new entry disappears) and releases the lock.
    // Delete: deletes the current entry (drops it when it is a new one); an entry that
    // someone else deleted raises the engine's message and leaves the rows; on an empty
    // dataset raises EDatabaseError "Cannot perform this operation on an empty dataset".
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // True once a field of the current entry was set while editing or inserting.
    bool Modified() const { return m_modified; }
    // True while open on a dataset that can be written.
    bool CanModify() const;

signals:
    // Active or State() changed.
    void StateChanged();
    // Values of the current entry changed (a field set, a post, a cancel of an edit, the
    // entry read afresh when its editing began).
    void DataChanged();
    // The rows are about to change because others changed the table: a grid notes what it
    // shows (bookmarks) to show the same entries after RowsChanged.
    void RowsAboutToChange();
    // The rows changed as a whole (open, close, a row inserted or removed, a refresh):
    // grids reload.
    void RowsChanged();
    // Another row became current.
    void CurrentChanged();

protected:
    // What a concrete dataset provides. Raise on failure (EDBEngineError via
    // raiseEngineError). Stored rows are counted without the row being inserted; each
    // stands for a record (a number > 0) that names it in the calls below.
    struct FieldDesc
    {
        QString name;
        char type = 'C';
        int size = 0;
        int decimals = 0;
        bool operator==(const FieldDesc &) const = default;
    };
    virtual std::vector<FieldDesc> openImpl() = 0; // opens, returns the fields
    virtual void closeImpl() = 0;
    virtual int storedRowCount() const = 0;
    virtual quint32 recordOf(int storedRow) const = 0;
    // The stored row of a record, or (exact false) the row it would stand at.
    virtual int storedRowOfRecord(quint32 record, bool &exact) const = 0;
    virtual QByteArray recordText(quint32 record, int field) const = 0; // 1251, display form
    virtual bool canModifyImpl() const { return false; }
    // Takes the record's lock for an edit and checks that it is still there; the lock is
    // held until endEdit(). Raises when the engine refuses (locked, deleted).
    virtual void beginEdit(quint32 record);
    // Gives back the lock of beginEdit. Never raises.
    virtual void endEdit() noexcept {}
    // values: one per field; nullopt keeps the stored value.
    virtual void updateRecord(quint32 record, const std::vector<std::optional<QByteArray>> &values);
    // Returns the record the new entry landed on; the rows hold it afterwards.
    virtual quint32 appendRecord(const std::vector<std::optional<QByteArray>> &values);
    // The rows no longer hold the record afterwards.
    virtual void deleteRecord(quint32 record);
    // Whether the rows may differ from what others left in the store since they were last
    // read: a cheap look, taken before every move and edit and now and then while the user
    // browses. Never raises.
    virtual bool storeChanged() const;
    // Reads the rows again. `track` names a record of the rows as they were; on return it
    // names the same entry in the rows as they are now (0 when it is gone), and
    // `renumbered` tells that the records were numbered anew (a table replaced by a pack
    // and opened again). Returns false when the rows could not be read: they stay as they
    // were. Never raises.
    virtual bool reloadRows(quint32 &track, bool &renumbered);
    // After openImpl() replaced the fields (a table opened again whose layout changed).
    void setFields(const std::vector<FieldDesc> &descs);

    void checkActive() const;
    void checkInactive() const;
    // Takes in what others changed (reloadRows) while browsing, keeping the current
    // entry, and tells the grids. Returns true when the rows were read again.
    bool syncRows(bool force = false);
    // Whether an engine failure says that the record was deleted by someone else.
    static bool isDeletedError(const EDBEngineError &error);

private:
    friend class TField;
    QByteArray currentValue(int field) const; // 1251, engine's form
    void setCurrentValue(int field, const QByteArray &value);
    int storedRowOf(int row) const; // -1 for the new entry
    int rowOfStoredRow(int storedRow) const;
    QString displayFromEngine(const TField &field, const QByteArray &text) const;
    void checkBrowseMode(); // post or drop a pending entry
    void checkCanModify() const;
    // The current entry's record after taking in others' changes; raises the engine's
    // message when someone else deleted it (the row has then left).
    quint32 currentRecordAfterSync();
    void beginInsert(bool append);
    void setState(TDataSetState state);
    void resetToBrowse();
    void placeAfterRowsChanged(int storedRow);

    TDataSetState m_state = dsInactive;
    std::vector<std::unique_ptr<TField>> m_fields;
    int m_row = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    int m_insertRow = -1; // the row of the new entry while inserting
    int m_rowBeforeInsert = -1;
    quint32 m_editRecord = 0; // the record being edited (dsEdit)
    quint64 m_numbering = 0;  // counts the renumberings of the records
    bool m_currentGone =
        false; // the current entry was lost by a refresh since the user's last move
    std::vector<std::optional<QByteArray>> m_pending; // per field, while editing/inserting
};
