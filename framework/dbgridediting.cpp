/*
 * Gives a TDBGrid keyboard and mouse navigation and in-place cell editing through one QLineEdit
 * kept over the current cell of the grid's viewport. Event filters on the grid, its viewport, the
 * indicator column and the editor send key presses and left clicks to handleGridKey,
 * handleEditorKey and handleViewportMouse, which move the dataset's record and the grid's current
 * column. Typed text stays in the editor until updateData writes it into the current field; every
 * move calls updateData before hideEditor, because hiding drops unsaved text. Signals from the
 * data source arrive in onDataSetEvent, which tracks whether the entry is editing and refreshes or
 * hides the editor. m_settingText and m_editorModified tell the user's typing apart from text set
 * in code, and detach stops all handling before the grid goes away.
 */
#include "dbgridediting.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include "datasource.h"
#include "dbgrid.h"
#include "handlers.h"
#include "messagedlg.h"

namespace {

// True only for a non-null dataset in dsEdit or dsInsert; a browsing or closed dataset gives
// false.
bool isEditingState(const TDataSet *dataSet)
{
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

// Keys that change the editor's text, and so need the entry to be editing first.
bool changesText(const QKeyEvent *event)
{
    // Shift and keypad are removed so that capitals and keypad digits count as typing, while Ctrl
    // or Alt combinations count only when they match one of the sequences below.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    // Copy, Select All and caret moves are not listed, so they work in the editor without putting
    // the entry into edit state.
    return event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
           event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
           event->matches(QKeySequence::DeleteEndOfWord) ||
           event->matches(QKeySequence::DeleteStartOfWord) ||
           event->matches(QKeySequence::DeleteEndOfLine);
}

} // namespace

// Parented to the grid, so this object is destroyed with it.
TDBGridEditing::TDBGridEditing(TDBGrid *grid) : QObject(grid), m_grid(grid)
{
    // The view never opens its own editors; the QLineEdit below is the only one.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab between cells is handled here; the view's own would move without saving.
    grid->setTabKeyNavigation(false);
    // A child of the viewport, so the rectangles from visualRect can be used as its geometry
    // unchanged.
    m_editor = new QLineEdit(grid->viewport());
    m_editor->setObjectName(QStringLiteral("InplaceEditor"));
    m_editor->setFrame(false);
    m_editor->hide();
    // Text set in code is wrapped in m_settingText, so only the user's changes mark the editor as
    // modified.
    connect(m_editor, &QLineEdit::textChanged, this, [this] {
        if (!m_settingText)
            m_editorModified = true;
    });
    // Grid keys, viewport clicks and resizes, indicator-column clicks and editor keys all pass
    // through eventFilter.
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    grid->verticalHeader()->viewport()->installEventFilter(this);
    m_editor->installEventFilter(this);
    // Watched so that leaving the grid for another control can save or drop the entry.
    connect(qApp, &QApplication::focusChanged, this, &TDBGridEditing::onFocusChanged);
    // Scrolling, resizing or moving a column moves the editor along; placeEditor hides it once its
    // cell is out of view.
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &TDBGridEditing::placeEditor);
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TDBGridEditing::placeEditor);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            &TDBGridEditing::placeEditor);
    connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this,
            &TDBGridEditing::placeEditor);
    // The grid rebuilds its rows on every change of the entry's state; the current column
    // is the user's and outlives that.
    connect(grid->gridModel(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_savedColumn = m_grid->currentIndex().column(); });
    // Puts the current cell back on the dataset's record in the saved column, clamped to the
    // columns that now exist: saved column 5 with 3 columns gives column 2. Nothing happens when
    // RecNo lies outside the rebuilt rows.
    connect(grid->gridModel(), &QAbstractItemModel::modelReset, this, [this] {
        TDataSet *ds = dataSet();
        if (ds && m_savedColumn >= 0 && ds->RecNo() >= 0 &&
            ds->RecNo() < m_grid->gridModel()->rowCount())
            m_grid->setCurrentIndex(m_grid->gridModel()->index(
                ds->RecNo(), std::min(m_savedColumn, columnCount() - 1)));
    });
    // Only the data source set on the grid at construction is followed; one set later is not
    // connected by this object.
    if (TDataSource *source = grid->dataSource()) {
        for (auto signal :
             {&TDataSource::StateChanged, &TDataSource::DataChanged, &TDataSource::RowsChanged,
              &TDataSource::CurrentChanged, &TDataSource::DataSetChanged})
            connect(source, signal, this, &TDBGridEditing::onDataSetEvent);
    }
}

TDBGridEditing::~TDBGridEditing() = default;

// A closed dataset counts as none, so every caller that checks for null also stops on a closed
// dataset.
TDataSet *TDBGridEditing::dataSet() const
{
    TDataSet *dataSet = m_grid ? m_grid->dataSet() : nullptr;
    return dataSet && dataSet->Active() ? dataSet : nullptr;
}

TField *TDBGridEditing::currentField() const
{
    if (!dataSet())
        return nullptr;
    // With no current column selectedIndex gives 0, so the first column's field is used.
    return m_grid->gridModel()->fieldOf(selectedIndex());
}

bool TDBGridEditing::canModify() const
{
    TDataSet *ds = dataSet();
    // All four must hold: an active dataset, a modifiable dataset, a grid that is not read-only,
    // and dgEditing set.
    return ds && ds->CanModify() && !m_grid->readOnly() && m_grid->hasOption(dgEditing);
}

bool TDBGridEditing::editorMode() const
{
    // Editor mode is nothing more than the editor being visible; no separate flag is kept.
    return m_editor->isVisible();
}

int TDBGridEditing::columnCount() const
{
    return m_grid->gridModel()->columnCount();
}

int TDBGridEditing::selectedIndex() const
{
    const int column = m_grid->currentIndex().column();
    // A current index of -1 (none) reads as column 0.
    return column < 0 ? 0 : column;
}

void TDBGridEditing::setSelectedIndex(int column)
{
    TDataSet *ds = dataSet();
    if (!ds || columnCount() == 0)
        return;
    // Out-of-range columns are clamped, e.g. -1 becomes 0; nothing moves while the dataset has no
    // current record (RecNo below 0).
    column = std::clamp(column, 0, columnCount() - 1);
    const int row = ds->RecNo();
    if (row < 0)
        return;
    m_grid->setCurrentIndex(m_grid->gridModel()->index(row, column));
    m_grid->scrollTo(m_grid->currentIndex());
}

int TDBGridEditing::visibleRowCount() const
{
    // For example, a 200-pixel viewport with 18-pixel rows gives 11; both maxima keep the result
    // at least 1 and prevent a division by zero.
    const int height = std::max(1, m_grid->rowHeight());
    return std::max(1, m_grid->viewport()->height() / height);
}

// A new entry into which nothing was typed (neither into the entry nor into the editor).
bool TDBGridEditing::isUntouchedNewEntry() const
{
    TDataSet *ds = dataSet();
    // Text typed into the editor but not yet written to the field also counts as a change.
    return ds && ds->State() == dsInsert && !ds->Modified() && !m_editorModified;
}

bool TDBGridEditing::newEntryAtEnd() const
{
    TDataSet *ds = dataSet();
    // The inserted entry is the last row when RecNo equals RecordCount - 1, e.g. RecNo 4 of 5
    // records.
    return ds && ds->State() == dsInsert && ds->RecNo() == ds->RecordCount() - 1;
}

void TDBGridEditing::runGuarded(const std::function<void()> &action)
{
    // The handler's success result is discarded; callers that must know it, such as ensureEditing
    // and onFocusChanged, call RunHandler directly.
    RunHandler(action);
}

// Editing starts only for a modifiable grid whose data source has AutoEdit; the state is read
// again afterwards instead of trusting the handler's result alone.
bool TDBGridEditing::ensureEditing()
{
    TDataSet *ds = dataSet();
    if (!ds)
        return false;
    if (isEditingState(ds))
        return true;
    if (!canModify())
        return false;
    TDataSource *source = m_grid->dataSource();
    if (!source || !source->AutoEdit())
        return false;
    if (!RunHandler([&] { source->Edit(); }))
        return false;
    return isEditingState(ds);
}

void TDBGridEditing::placeEditor()
{
    TDataSet *ds = dataSet();
    if (!ds || !m_editor->isVisible())
        return;
    // The editor follows the dataset's record and the current column; an empty rectangle means the
    // cell is not on screen, and the editor is hidden.
    const QModelIndex index = m_grid->gridModel()->index(ds->RecNo(), selectedIndex());
    QRect rect = m_grid->visualRect(index);
    if (rect.isEmpty()) {
        hideEditor();
        return;
    }
    m_editor->setGeometry(rect);
}

// modified is true for text the user typed (caret at the end) and false for the field's own value
// (all of it selected).
void TDBGridEditing::showEditorWithText(const QString &text, bool modified)
{
    TDataSet *ds = dataSet();
    if (!ds || ds->RecNo() < 0 || columnCount() == 0)
        return;
    // Re-applies the current column on the dataset's row so that the cell is current and scrolled
    // into view before its rectangle is taken.
    setSelectedIndex(selectedIndex());
    TField *field = currentField();
    m_settingText = true;
    m_editor->setText(text);
    m_settingText = false;
    m_editorModified = modified;
    // Read-only when the grid may not change the data or the field itself cannot be modified.
    m_editor->setReadOnly(!canModify() || (field && !field->CanModify()));
    // A string field limits input to its size; any other type allows up to 32767 characters.
    m_editor->setMaxLength(field && field->DataType() == ftString ? field->Size() : 32767);
    m_editor->setAlignment(field && field->IsNumeric() ? Qt::AlignRight | Qt::AlignVCenter
                                                       : Qt::AlignLeft | Qt::AlignVCenter);
    m_editor->setFont(m_grid->font());
    m_editor->show();
    placeEditor();
    if (modified)
        m_editor->end(false);
    else
        m_editor->selectAll();
    // The editor takes the focus only when the grid or one of its children has it, or no widget
    // has it, so showing it does not pull the focus from another control.
    if (m_grid->hasFocus() || m_grid->isAncestorOf(QApplication::focusWidget()) ||
        !QApplication::focusWidget())
        m_editor->setFocus(Qt::OtherFocusReason);
}

void TDBGridEditing::showEditor()
{
    TDataSet *ds = dataSet();
    // An empty dataset has no cell to edit.
    if (!ds || ds->IsEmpty())
        return;
    TField *field = currentField();
    showEditorWithText(field ? field->AsString() : QString(), false);
}

void TDBGridEditing::hideEditor()
{
    if (!m_editor->isVisible())
        return;
    // The grid takes the focus back first: a focused editor that is hidden would hand the
    // focus on along the focus chain, which the view turns into a move to the next cell.
    if (m_editor->hasFocus() && m_grid)
        m_grid->setFocus(Qt::OtherFocusReason);
    // Hiding also clears the modified flag, which discards unsaved text; callers that keep it call
    // updateData first.
    m_editor->hide();
    m_editorModified = false;
}

void TDBGridEditing::updateData()
{
    // Only text the user changed is written; an unchanged editor leaves the field alone.
    if (!editorMode() || !m_editorModified)
        return;
    TField *field = currentField();
    if (!field)
        return;
    field->SetAsString(m_editor->text());
    m_editorModified = false;
}

// After this no event, focus change or key reaches the editing logic; the editor is hidden without
// saving.
void TDBGridEditing::detach()
{
    m_detached = true;
    // Nothing reaches this object any more, also not while the grid is being destroyed.
    disconnect(qApp, nullptr, this, nullptr);
    if (m_grid) {
        m_grid->removeEventFilter(this);
        m_grid->viewport()->removeEventFilter(this);
        m_grid->verticalHeader()->viewport()->removeEventFilter(this);
    }
    m_editor->removeEventFilter(this);
    m_editor->hide();
    m_editorModified = false;
}

void TDBGridEditing::onDataSetEvent()
{
    TDataSet *ds = dataSet();
    // The previous state is kept to detect a post or cancel, i.e. a change from editing to not
    // editing.
    const bool wasEditing = m_entryEditing;
    // Updated even while the editor is hidden, so a later event compares against the real previous
    // state.
    m_entryEditing = isEditingState(ds);
    if (!editorMode())
        return;
    if (!ds || ds->RecNo() < 0) {
        hideEditor();
        return;
    }
    if (wasEditing && !m_entryEditing) {
        // Saved or dropped: the cell shows the entry again, without a text cursor.
        hideEditor();
        return;
    }
    if (!m_editorModified) {
        // The entry changed under the editor (a cancel, a post, another row): show what the
        // entry now holds.
        // Only a different value replaces the text, so that a selection survives the start
        // of editing.
        TField *field = currentField();
        if (field && field->AsString() != m_editor->text()) {
            // A selection that covered all of the old text is applied again to the new text.
            const bool allSelected = m_editor->selectedText() == m_editor->text();
            m_settingText = true;
            m_editor->setText(field->AsString());
            m_settingText = false;
            if (allSelected)
                m_editor->selectAll();
        }
    }
    placeEditor();
}

void TDBGridEditing::onFocusChanged(QWidget *old, QWidget *now)
{
    // A focus change from or to no widget (another application) is ignored.
    if (m_detached || !m_grid || !old || !now)
        return;
    const bool oldInside = old == m_grid || m_grid->isAncestorOf(old);
    const bool nowInside = now == m_grid || m_grid->isAncestorOf(now);
    // Only a move to another control of the same window counts as leaving; a message box
    // or another window taking the focus does not.
    if (!oldInside || nowInside || now->window() != m_grid->window())
        return;
    TDataSet *ds = dataSet();
    if (!ds)
        return;
    // With dgCancelOnExit an untouched new entry is dropped; otherwise typed text is written to
    // the field and the editor closed.
    const bool ok = RunHandler([&] {
        if (m_grid->hasOption(dgCancelOnExit) && isUntouchedNewEntry()) {
            hideEditor();
            ds->Cancel();
            return;
        }
        updateData();
        m_editor->hide();
        m_editorModified = false;
    });
    // When the handler reports a failure and the editor is still shown, the focus returns to it so
    // the user can correct the text.
    if (!ok && m_editor->isVisible())
        m_editor->setFocus(Qt::OtherFocusReason);
}

bool TDBGridEditing::eventFilter(QObject *watched, QEvent *event)
{
    // After detach every event passes through untouched.
    if (m_detached || !m_grid)
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_editor)
            return handleEditorKey(key);
        if (watched == m_grid)
            return handleGridKey(key);
    }
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == m_grid->viewport() || watched == m_grid->verticalHeader()->viewport()))
        return handleViewportMouse(static_cast<QMouseEvent *>(event),
                                   watched == m_grid->verticalHeader()->viewport());
    // A resized viewport can move or hide the current cell, so the editor is placed again.
    if (event->type() == QEvent::Resize && watched == m_grid->viewport())
        placeEditor();
    return false;
}

// Navigation keys go to the grid handler; Home and End without Ctrl, and Delete without Ctrl, stay
// with the editor's caret and text; Insert with modifiers falls through to text handling.
bool TDBGridEditing::handleEditorKey(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return handleGridKey(event);
    case Qt::Key_Insert:
        if (event->modifiers() == Qt::NoModifier)
            return handleGridKey(event);
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (ctrl)
            return handleGridKey(event);
        return false;
    case Qt::Key_Delete:
        if (ctrl)
            return handleGridKey(event);
        break;
    case Qt::Key_F2:
        // F2 inside the editor only moves the caret to the end and is consumed.
        m_editor->end(false);
        return true;
    default:
        break;
    }
    if (changesText(event) && !m_editor->isReadOnly()) {
        // The first change of the cell starts editing the entry; when it cannot start, the
        // key is dropped. Starting reads the entry afresh: when someone else changed the
        // cell since the editor opened, the editor now shows the saved text, and the key
        // is dropped so that the user sees it before changing it.
        const QString shown = m_editor->text();
        if (!ensureEditing())
            return true;
        if (m_editor->text() != shown)
            return true;
    }
    // false lets the QLineEdit process the key itself.
    return false;
}

bool TDBGridEditing::handleGridKey(QKeyEvent *event)
{
    TDataSet *ds = dataSet();
    if (!ds)
        return false; // a closed table: the view's own handling (Tab leaves the grid)
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // -1 when there are no columns.
    const int last = columnCount() - 1;
    switch (event->key()) {
    case Qt::Key_Up:
        runGuarded([&] { priorRow(); });
        return true;
    case Qt::Key_Down:
        runGuarded([&] { nextRow(); });
        return true;
    case Qt::Key_PageUp:
        runGuarded([&] { moveBy(-visibleRowCount()); });
        return true;
    case Qt::Key_PageDown:
        runGuarded([&] { moveBy(visibleRowCount()); });
        return true;
    case Qt::Key_Home:
        runGuarded([&] { ctrl ? first() : moveColumn(0); });
        return true;
    case Qt::Key_End:
        runGuarded([&] { ctrl ? this->last() : moveColumn(last); });
        return true;
    case Qt::Key_Left:
        // Left on the first column is consumed without moving, so the focus does not leave the
        // grid.
        if (selectedIndex() > 0)
            runGuarded([&] { moveColumn(selectedIndex() - 1); });
        return true;
    case Qt::Key_Right:
        if (selectedIndex() < last)
            runGuarded([&] { moveColumn(selectedIndex() + 1); });
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Alt+Tab and Alt+Shift+Tab are left to the view.
        if (alt)
            return false;
        runGuarded([&] { tabKey(event->key() == Qt::Key_Tab && !shift); });
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        runGuarded([&] { enterKey(); });
        return true;
    case Qt::Key_Escape:
        runGuarded([&] { escapeKey(); });
        return true;
    case Qt::Key_Insert:
        // Insert with a modifier is consumed in the grid without any action.
        if (event->modifiers() == Qt::NoModifier)
            runGuarded([&] { insertKey(); });
        return true;
    case Qt::Key_Delete:
        if (ctrl)
            runGuarded([&] { deleteKey(); });
        return true;
    case Qt::Key_F2:
        // F2 opens the editor to change the text, not to replace it: the caret goes to the end.
        if (!editorMode())
            showEditor();
        m_editor->end(false);
        return true;
    // Backspace without an open editor opens an empty, modified editor, which clears the cell once
    // saved.
    case Qt::Key_Backspace:
        if (!editorMode())
            typeCharacter(QString());
        return true;
    default:
        break;
    }
    const QString text = event->text();
    // A printable key without Ctrl or Alt opens the editor holding just that character: typing 7
    // over "123" shows "7" with the caret after it.
    if (!editorMode() && !text.isEmpty() && text.at(0).isPrint() && !ctrl && !alt) {
        typeCharacter(text);
        return true;
    }
    return false;
}

bool TDBGridEditing::handleViewportMouse(QMouseEvent *event, bool fromIndicator)
{
    TDataSet *ds = dataSet();
    // Only left clicks on an active dataset are handled; any other button goes to the view, and
    // every handled click is consumed so the view's selection does not move by itself.
    if (!ds || event->button() != Qt::LeftButton)
        return false;
    int row = -1;
    int column = selectedIndex();
    if (fromIndicator) {
        // A click in the indicator column picks the row and keeps the current column.
        row = m_grid->verticalHeader()->logicalIndexAt(event->position().toPoint());
    } else {
        const QModelIndex index = m_grid->indexAt(event->position().toPoint());
        // A click below the last row is consumed and changes nothing.
        if (!index.isValid())
            return true;
        row = index.row();
        column = index.column();
    }
    if (row < 0)
        return true;
    // Read before any focus change below alters it.
    const bool hadFocus = m_grid->hasFocus() || m_grid->isAncestorOf(QApplication::focusWidget());
    if (row == ds->RecNo() && column == selectedIndex()) {
        // A click on the current cell of the focused grid opens its editor.
        if (!hadFocus)
            m_grid->setFocus(Qt::MouseFocusReason);
        else if (!editorMode() && !fromIndicator)
            showEditor();
        return true;
    }
    // Pending text is saved before the record moves, then the column follows; MoveTo is skipped
    // when the row stays the same.
    runGuarded([&] {
        updateData();
        hideEditor();
        if (row != ds->RecNo())
            ds->MoveTo(row);
        setSelectedIndex(column);
        if (!hadFocus)
            m_grid->setFocus(Qt::MouseFocusReason);
    });
    return true;
}

void TDBGridEditing::typeCharacter(const QString &text)
{
    // Checked before ensureEditing, so a read-only grid never starts editing.
    if (!canModify())
        return;
    if (!ensureEditing())
        return;
    showEditorWithText(text, true);
}

void TDBGridEditing::enterKey()
{
    if (editorMode()) {
        updateData();
        hideEditor();
    } else {
        showEditor();
    }
}

void TDBGridEditing::escapeKey()
{
    TDataSet *ds = dataSet();
    // Escape works in two steps: with changed text it first restores the cell's value, and a
    // second Escape cancels the entry's edit or insert.
    if (editorMode() && m_editorModified) {
        // First the cell gets back what the entry holds.
        m_editorModified = false;
        hideEditor();
        return;
    }
    hideEditor();
    if (isEditingState(ds))
        ds->Cancel();
}

void TDBGridEditing::insertKey()
{
    // Pending text is saved before the new entry is inserted.
    if (!canModify())
        return;
    updateData();
    hideEditor();
    dataSet()->Insert();
}

void TDBGridEditing::tabKey(bool forward)
{
    const int column = selectedIndex();
    const int last = columnCount() - 1;
    // Tab wraps across rows: with 3 columns, Tab on column 2 goes to the next row's column 0, and
    // Shift+Tab on column 0 goes to the previous row's column 2.
    if (forward) {
        if (column < last) {
            moveColumn(column + 1);
            return;
        }
        nextRow();
        setSelectedIndex(0);
    } else {
        if (column > 0) {
            moveColumn(column - 1);
            return;
        }
        priorRow();
        setSelectedIndex(last);
    }
}

void TDBGridEditing::nextRow()
{
    TDataSet *ds = dataSet();
    updateData();
    if (isUntouchedNewEntry()) {
        // Nothing is appended after a new entry nobody typed into; one inserted inside the
        // table is dropped, which brings the entry below it up.
        if (newEntryAtEnd())
            return;
        hideEditor();
        ds->Cancel();
        return;
    }
    hideEditor();
    // Moving past the last row sets Eof, and a modifiable grid then appends a new entry there.
    ds->MoveBy(1);
    if (ds->Eof() && canModify())
        ds->Append();
}

void TDBGridEditing::priorRow()
{
    TDataSet *ds = dataSet();
    updateData();
    // Only an untouched new entry at the end is dropped on the way up; one inserted inside the
    // table is left and the dataset moves as usual.
    if (isUntouchedNewEntry() && newEntryAtEnd()) {
        hideEditor();
        ds->Cancel();
        return;
    }
    hideEditor();
    ds->MoveBy(-1);
}

void TDBGridEditing::moveBy(int distance)
{
    updateData();
    hideEditor();
    // Used for Page Up and Page Down with the visible row count as distance.
    dataSet()->MoveBy(distance);
}

void TDBGridEditing::first()
{
    updateData();
    hideEditor();
    dataSet()->First();
}

void TDBGridEditing::last()
{
    updateData();
    hideEditor();
    dataSet()->Last();
}

void TDBGridEditing::moveColumn(int column)
{
    updateData();
    hideEditor();
    setSelectedIndex(column);
}

void TDBGridEditing::deleteKey()
{
    TDataSet *ds = dataSet();
    // Ctrl+Delete deletes nothing from a grid that may not be modified, or from an empty dataset.
    if (!canModify() || ds->IsEmpty())
        return;
    // The confirmation is asked only with dgConfirmDelete; a declined one keeps the entry and the
    // editor.
    if (m_grid->hasOption(dgConfirmDelete) && !ConfirmDeleteRecord())
        return;
    hideEditor();
    ds->Delete();
}
