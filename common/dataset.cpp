/*
 * Gives a cursor with browse, edit and insert states over rows that a concrete subclass stores and
 * supplies through virtual hooks. A pending new entry takes a visible row that is not stored yet,
 * and storedRowOf and rowOfStoredRow translate between visible and stored rows around it. Changes
 * collect in m_pending and reach the store only through Post; moving away while editing posts or
 * cancels first. Before moves and edits, syncRows reloads rows that others changed and follows the
 * current entry by its record number. If that entry is gone, m_currentGone makes the next edit or
 * delete fail once with a deleted-record error.
 */
#include "dataset.h"

#include <algorithm>

#include <QDate>

#include "cp1251.h"
#include "dbengine.h"
#include "messages.h"

namespace {

// The engine's display form of a logical and a date value.
constexpr char EngineTrue = 'T';
constexpr char EngineFalse = 'F';
// Eight digits, year then month then day; those that parse are shown as day.month.year.
const char *const EngineDateFormat = "yyyyMMdd";
const char *const ShownDateFormat = "dd.MM.yyyy";

} // namespace

TDataSet::TDataSet(QObject *parent) : QObject(parent) {}

// Concrete datasets close themselves in their own destructors (closeImpl is theirs).
TDataSet::~TDataSet() = default;

void TDataSet::checkActive() const
{
    if (!Active())
        throw EDatabaseError(DbMessages::text(DbMessages::DataSetClosed));
}

void TDataSet::checkInactive() const
{
    if (Active())
        throw EDatabaseError(DbMessages::text(DbMessages::DataSetOpen));
}

// CanModify also requires Active, so this check fails on a closed dataset too.
void TDataSet::checkCanModify() const
{
    if (!CanModify())
        throw EDatabaseError(DbMessages::text(DbMessages::DataSetReadOnly));
}

bool TDataSet::CanModify() const
{
    return Active() && canModifyImpl();
}

// Edit, Post and Delete use this code to tell a record that vanished under them, which needs a
// resync, from other engine failures.
bool TDataSet::isDeletedError(const EDBEngineError &error)
{
    return error.code() == DBE_DELETED;
}

// Each field's index is its position in descs. Any earlier TField pointers are destroyed with the
// old list.
void TDataSet::setFields(const std::vector<FieldDesc> &descs)
{
    m_fields.clear();
    for (int i = 0; i < int(descs.size()); ++i) {
        const FieldDesc &d = descs[size_t(i)];
        m_fields.push_back(std::make_unique<TField>(this, i, d.name, d.type, d.size, d.decimals));
    }
}

// The cursor starts on row 0, or on -1 when the table is empty. BOF is always set, and EOF only
// when there are no rows.
void TDataSet::Open()
{
    if (Active())
        return;
    setFields(openImpl());
    m_insertRow = -1;
    m_editRecord = 0;
    m_currentGone = false;
    m_pending.clear();
    m_modified = false;
    const int count = storedRowCount();
    m_row = count > 0 ? 0 : -1;
    m_bof = true;
    m_eof = count == 0;
    m_state = dsBrowse;
    emit StateChanged();
    emit RowsChanged();
    emit CurrentChanged();
}

// The edit lock is released before the store closes. Pending changes are dropped, not posted.
void TDataSet::Close()
{
    if (!Active())
        return;
    endEdit();
    m_editRecord = 0;
    closeImpl();
    m_fields.clear();
    m_pending.clear();
    m_modified = false;
    m_insertRow = -1;
    m_row = -1;
    m_bof = m_eof = true;
    m_state = dsInactive;
    emit StateChanged();
    emit RowsChanged();
    emit CurrentChanged();
}

TField *TDataSet::Fields(int index) const
{
    return index >= 0 && index < FieldCount() ? m_fields[size_t(index)].get() : nullptr;
}

TField *TDataSet::FindField(const QString &name) const
{
    for (const auto &field : m_fields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *field = FindField(name);
    if (!field)
        throw EDatabaseError(DbMessages::text(DbMessages::FieldNotFound).arg(name));
    return field;
}

// The pending new entry counts as a row, so 5 stored rows during an insert give 6.
int TDataSet::RecordCount() const
{
    return Active() ? storedRowCount() + (m_insertRow >= 0 ? 1 : 0) : 0;
}

// With the new entry at row 2, rows 0 and 1 map to stored 0 and 1, row 2 maps to -1 (not stored),
// and row 3 maps to stored 2.
int TDataSet::storedRowOf(int row) const
{
    if (m_insertRow < 0 || row < m_insertRow)
        return row;
    return row == m_insertRow ? -1 : row - 1;
}

// Inverse of storedRowOf: with the new entry at row 2, stored row 2 is shown as row 3.
int TDataSet::rowOfStoredRow(int storedRow) const
{
    return m_insertRow >= 0 && storedRow >= m_insertRow ? storedRow + 1 : storedRow;
}

// 'T' and 'F' become True and False, and valid dates are reformatted. Anything else, including
// text that fails to parse, is decoded from code page 1251 as it is.
QString TDataSet::displayFromEngine(const TField &field, const QByteArray &text) const
{
    switch (field.DataType()) {
    case ftBoolean:
        if (text.size() == 1 && text[0] == EngineTrue)
            return QStringLiteral("True");
        if (text.size() == 1 && text[0] == EngineFalse)
            return QStringLiteral("False");
        break;
    case ftDate: {
        const QDate date =
            QDate::fromString(QString::fromLatin1(text), QLatin1String(EngineDateFormat));
        if (date.isValid())
            return date.toString(QLatin1String(ShownDateFormat));
        break;
    }
    default:
        break;
    }
    return Cp1251::toUnicode(text);
}

// The current row shows its pending values while editing or inserting. Every other row reads its
// stored record, and a row with no record shows empty text.
QString TDataSet::DisplayText(int row, int field) const
{
    if (!Active() || row < 0 || row >= RecordCount() || field < 0 || field >= FieldCount())
        return QString();
    const TField &f = *m_fields[size_t(field)];
    if (row == m_row && (m_state == dsEdit || m_state == dsInsert))
        return displayFromEngine(f, currentValue(field));
    const int stored = storedRowOf(row);
    const quint32 record = stored < 0 ? 0 : recordOf(stored);
    return record == 0 ? QString() : displayFromEngine(f, recordText(record, field));
}

// A pending value wins. A new entry without one reads empty, and an entry under edit reads
// m_editRecord even if a reload has moved the rows.
QByteArray TDataSet::currentValue(int field) const
{
    if (!Active() || field < 0 || field >= FieldCount())
        return QByteArray();
    if ((m_state == dsEdit || m_state == dsInsert) && m_pending[size_t(field)])
        return *m_pending[size_t(field)];
    if (m_state == dsInsert || m_row < 0)
        return QByteArray();
    // An entry being edited is read from its own record, the one its lock holds.
    const quint32 record = m_state == dsEdit ? m_editRecord : recordOf(storedRowOf(m_row));
    return record == 0 ? QByteArray() : recordText(record, field);
}

// m_pending is sized to the field count by beginInsert and Edit, so field must be a valid index.
void TDataSet::setCurrentValue(int field, const QByteArray &value)
{
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(DbMessages::text(DbMessages::NotEditing));
    m_pending[size_t(field)] = value;
    m_modified = true;
    emit DataChanged();
}

// The pending new row gets record 0. m_numbering records which numbering the record number belongs
// to.
TBookmark TDataSet::Bookmark(int row) const
{
    if (!Active() || row < 0 || row >= RecordCount())
        return TBookmark{};
    const int stored = storedRowOf(row);
    return TBookmark{stored < 0 ? 0 : recordOf(stored), row, m_numbering};
}

// If records were renumbered since the bookmark was taken, or it has no record, only its row is
// used, clamped. For example, row 12 on 10 rows gives 9.
int TDataSet::RowOfBookmark(const TBookmark &bookmark) const
{
    const int count = RecordCount();
    if (count == 0 || bookmark.row < 0)
        return -1;
    if (bookmark.record == 0 || bookmark.numbering != m_numbering)
        return std::clamp(bookmark.row, 0, count - 1);
    bool exact = false;
    const int stored = storedRowOfRecord(bookmark.record, exact);
    return std::clamp(rowOfStoredRow(stored), 0, count - 1);
}

// Only browse mode resyncs, so an open edit or insert never sees rows shift under it. Without
// force, nothing happens unless storeChanged reports a change. In browse there is no pending row,
// so visible and stored rows coincide.
bool TDataSet::syncRows(bool force)
{
    if (m_state != dsBrowse)
        return false;
    if (!force && !storeChanged())
        return false;
    const int oldRow = m_row;
    quint32 track = oldRow >= 0 ? recordOf(oldRow) : 0;
    emit RowsAboutToChange();
    bool renumbered = false;
    const bool reloaded = reloadRows(track, renumbered);
    // Bumping the numbering makes older bookmarks fall back to their row instead of a record
    // number that may now name another entry.
    if (reloaded && renumbered)
        ++m_numbering;
    const int count = storedRowCount();
    if (count == 0) {
        m_row = -1;
        m_bof = m_eof = true;
    } else {
        int row = oldRow;
        // Nothing reloaded, or no current row, counts as exact, so m_currentGone is not raised.
        bool exact = !reloaded || oldRow < 0;
        if (reloaded && track != 0)
            row = storedRowOfRecord(track, exact);
        m_row = std::clamp(row, 0, count - 1);
        // Another entry stands where the user's was; until the user moves, an edit or a
        // delete must not take it for the one they chose.
        m_currentGone = m_currentGone || !exact;
        // At the beginning or the end only as long as the current entry still is.
        m_bof = m_bof && m_row == 0;
        m_eof = m_eof && m_row == count - 1;
    }
    emit RowsChanged();
    emit CurrentChanged();
    return reloaded;
}

// The flag is cleared before throwing, so a retry acts on the row that took the old entry's place.
quint32 TDataSet::currentRecordAfterSync()
{
    syncRows();
    if (m_currentGone) {
        // The entry the user stood on is gone; the row that took its place is somebody else.
        // Said once: the user now sees the row that took its place.
        m_currentGone = false;
        throw EDBEngineError(DbMessages::text(DbMessages::RecordDeleted), DBE_DELETED);
    }
    return m_row >= 0 ? recordOf(storedRowOf(m_row)) : 0;
}

// A modified entry is posted and an untouched one cancelled. A failing Post throws before the
// caller moves.
void TDataSet::checkBrowseMode()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    if (m_modified)
        Post();
    else
        Cancel();
}

void TDataSet::First()
{
    checkActive();
    checkBrowseMode();
    syncRows();
    const int count = RecordCount();
    m_row = count > 0 ? 0 : -1;
    m_bof = true;
    m_eof = count == 0;
    m_currentGone = false;
    emit CurrentChanged();
}

void TDataSet::Last()
{
    checkActive();
    checkBrowseMode();
    syncRows();
    const int count = RecordCount();
    m_row = count - 1;
    m_eof = true;
    m_bof = count == 0;
    m_currentGone = false;
    emit CurrentChanged();
}

// Returns the distance actually moved. From row 3 of 10, a distance of -5 targets -2, which is
// clamped to 0 with BOF set and returns -3. A distance of 0 only resyncs.
int TDataSet::MoveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    syncRows();
    if (distance == 0)
        return 0;
    m_currentGone = false;
    const int count = RecordCount();
    if (count == 0) {
        m_row = -1;
        m_bof = m_eof = true;
        emit CurrentChanged();
        return 0;
    }
    m_bof = m_eof = false;
    // Computed in 64 bits: a distance of INT_MAX from any row must not wrap.
    qint64 target = qint64(m_row) + distance;
    if (target < 0) {
        target = 0;
        m_bof = true;
    } else if (target >= count) {
        target = count - 1;
        m_eof = true;
    }
    const int moved = int(target) - m_row;
    m_row = int(target);
    emit CurrentChanged();
    return moved;
}

void TDataSet::MoveTo(int row)
{
    checkActive();
    if (row == m_row)
        return;
    // The row is named as it is shown now; a pending new entry that is posted or dropped,
    // and the rows taken in from others, move the rows after it, so aim at the entry.
    const TBookmark target = Bookmark(std::clamp(row, 0, std::max(0, RecordCount() - 1)));
    checkBrowseMode();
    syncRows();
    const int count = RecordCount();
    if (count == 0)
        return;
    // A target with no record, such as the pending new row, leaves the cursor where the post or
    // cancel put it.
    const int to = target.record == 0 ? m_row : RowOfBookmark(target);
    m_currentGone = false;
    m_bof = m_eof = false;
    m_row = std::clamp(to, 0, count - 1);
    emit CurrentChanged();
}

// After a delete, storedRowOfRecord gives the entry that followed; past the end it is clamped to
// the last row. BOF and EOF are set only when empty, and callers adjust them.
void TDataSet::placeAfterRowsChanged(int storedRow)
{
    m_currentGone = false;
    const int count = storedRowCount();
    m_row = count == 0 ? -1 : std::clamp(storedRow, 0, count - 1);
    m_bof = count == 0;
    m_eof = count == 0;
}

void TDataSet::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit StateChanged();
}

void TDataSet::resetToBrowse()
{
    m_pending.clear();
    m_modified = false;
    setState(dsBrowse);
}

// Insert puts the new row at the current row, or at 0 when there is none, so current row 4 is
// shown at 5. Append puts it after the last stored row. The row before is kept for Cancel.
void TDataSet::beginInsert(bool append)
{
    const int stored = storedRowCount();
    m_rowBeforeInsert = m_row;
    m_insertRow = append ? stored : std::max(m_row, 0);
    m_row = m_insertRow;
    m_pending.assign(m_fields.size(), std::nullopt);
    m_modified = false;
    m_bof = false;
    m_eof = append;
    setState(dsInsert);
    emit RowsChanged();
    emit CurrentChanged();
}

void TDataSet::Insert()
{
    checkActive();
    checkCanModify();
    checkBrowseMode();
    syncRows();
    beginInsert(false);
}

void TDataSet::Append()
{
    checkActive();
    checkCanModify();
    checkBrowseMode();
    syncRows();
    beginInsert(true);
}

void TDataSet::Edit()
{
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    checkCanModify();
    // When there is no current record, Edit turns into Insert.
    const quint32 record = currentRecordAfterSync();
    if (record == 0) {
        Insert();
        return;
    }
    try {
        beginEdit(record);
    } catch (const EDBEngineError &error) {
        if (isDeletedError(error))
            syncRows(true); // the row leaves
        throw;
    }
    // Set only after beginEdit succeeds, so a failed Edit leaves the dataset in browse with no
    // edit record.
    m_editRecord = record;
    m_pending.assign(m_fields.size(), std::nullopt);
    m_modified = false;
    setState(dsEdit);
    // Read afresh under the lock: the grid shows what is saved now.
    emit DataChanged();
}

void TDataSet::Post()
{
    checkActive();
    if (m_state == dsEdit) {
        try {
            updateRecord(m_editRecord, m_pending);
        } catch (const EDBEngineError &error) {
            if (!isDeletedError(error))
                throw;
            // Nothing left to save it into: the entry leaves editing and the rows.
            endEdit();
            m_editRecord = 0;
            resetToBrowse();
            syncRows(true);
            throw;
        }
        endEdit();
        m_editRecord = 0;
        resetToBrowse();
        emit DataChanged();
        syncRows();
    } else if (m_state == dsInsert) {
        // The new record is placed where the store now orders it, which may differ from where the
        // new row stood. EOF survives only if it was set and the record landed last.
        const quint32 record = appendRecord(m_pending);
        m_insertRow = -1;
        const bool eof = m_eof;
        bool exact = false;
        placeAfterRowsChanged(storedRowOfRecord(record, exact));
        m_bof = false;
        m_eof = eof && m_row == storedRowCount() - 1;
        resetToBrowse();
        emit RowsChanged();
        emit CurrentChanged();
        syncRows();
    }
}

void TDataSet::Cancel()
{
    checkActive();
    if (m_state == dsEdit) {
        endEdit();
        m_editRecord = 0;
        resetToBrowse();
        emit DataChanged();
        syncRows();
    } else if (m_state == dsInsert) {
        // A new row at index equal to the stored count was appended at the end.
        const bool appended = m_insertRow == storedRowCount();
        const int insertedAt = m_insertRow;
        m_insertRow = -1;
        const int count = storedRowCount();
        if (count == 0) {
            m_row = -1;
            m_bof = m_eof = true;
        } else if (appended) {
            m_row = count - 1;
            m_bof = false;
            m_eof = true;
        } else {
            m_row = std::min(insertedAt, count - 1);
            // BOF only when the insert was at the top and the cursor was on row 0 or on no row
            // before it.
            m_bof = m_row == 0 && m_rowBeforeInsert <= 0;
            m_eof = false;
        }
        resetToBrowse();
        emit RowsChanged();
        emit CurrentChanged();
        syncRows();
    }
}

void TDataSet::Delete()
{
    checkActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    checkCanModify();
    if (RecordCount() == 0)
        throw EDatabaseError(DbMessages::text(DbMessages::DataSetEmpty));
    const bool editing = m_state == dsEdit;
    // While editing, the entry under edit is deleted rather than whatever row a resync would give.
    const quint32 record = editing ? m_editRecord : currentRecordAfterSync();
    if (record == 0)
        throw EDatabaseError(DbMessages::text(DbMessages::DataSetEmpty));
    try {
        deleteRecord(record);
    } catch (const EDBEngineError &error) {
        if (!isDeletedError(error))
            throw;
        if (editing) {
            endEdit();
            m_editRecord = 0;
            resetToBrowse();
        }
        syncRows(true);
        throw;
    }
    if (editing) {
        endEdit();
        m_editRecord = 0;
    }
    // The entry that followed the deleted one takes its place.
    bool exact = false;
    placeAfterRowsChanged(storedRowOfRecord(record, exact));
    resetToBrowse();
    emit RowsChanged();
    emit CurrentChanged();
    syncRows();
}

// Base hooks: beginEdit does nothing, the writers refuse as read-only, and storeChanged and
// reloadRows report no change, so an unforced syncRows does nothing.
void TDataSet::beginEdit(quint32) {}

void TDataSet::updateRecord(quint32, const std::vector<std::optional<QByteArray>> &)
{
    throw EDatabaseError(DbMessages::text(DbMessages::DataSetReadOnly));
}

quint32 TDataSet::appendRecord(const std::vector<std::optional<QByteArray>> &)
{
    throw EDatabaseError(DbMessages::text(DbMessages::DataSetReadOnly));
}

void TDataSet::deleteRecord(quint32)
{
    throw EDatabaseError(DbMessages::text(DbMessages::DataSetReadOnly));
}

bool TDataSet::storeChanged() const
{
    return false;
}

bool TDataSet::reloadRows(quint32 &, bool &)
{
    return false;
}
