/*
 * A data-aware table view. TDBGrid shows a TDataSet reached through a TDataSource; TDBGridModel
 * maps the grid's columns to dataset fields by name and asks the dataset for each cell's display
 * text; IndicatorHeader draws the current-row marker. Data source signals reload the model while
 * keeping the column order, the dragged widths and, for changes by others, the scroll position.
 * The current row is synced both ways, and m_syncing keeps a move made for the dataset from being
 * sent back to it. Options set the headers, lines, selection and editing, and the palette hides
 * the selection without focus unless dgAlwaysShowSelection is set.
 */
#include "dbgrid.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>

#include "dataset.h"
#include "forms.h"
#include "handlers.h"

namespace {

// The indicator column: no row numbers, a black triangle at the current row.
class IndicatorHeader : public QHeaderView
{
public:
    explicit IndicatorHeader(TDBGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    // Draws the plain section with its text cleared, so no row number shows, then a marker on the
    // current row only.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->save();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        option.text.clear();
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        const TDataSet *ds = m_grid->dataSet();
        const TDataSetState state = ds ? ds->State() : dsInactive;
        // With no dataset the state counts as inactive. Edit and insert are tested before the
        // plain current-row case, so they replace the triangle.
        if (logicalIndex == m_grid->currentRow() && (state == dsEdit || state == dsInsert)) {
            // The current entry's state: an I-beam while it is edited, a star while it is new.
            painter->setPen(QPen(palette().color(QPalette::WindowText), 1));
            const QPoint c = rect.center();
            if (state == dsEdit) {
                // The I-beam is a vertical stroke 9 pixels tall with a 5-pixel cap at each end.
                painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
                painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
                painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
            } else {
                // The star is a vertical stroke crossed by two diagonals through the centre.
                painter->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
                painter->drawLine(c.x() - 3, c.y() - 2, c.x() + 3, c.y() + 2);
                painter->drawLine(c.x() - 3, c.y() + 2, c.x() + 3, c.y() - 2);
            }
        } else if (logicalIndex == m_grid->currentRow()) {
            // A small right-pointing triangle, centred in the column.
            const int h = 8;
            const int w = 4;
            // A section 12 wide and 20 high at (0,0) gives x = 4 and y = 6, with the tip at
            // (8,10).
            const int x = rect.left() + (rect.width() - w) / 2;
            const int y = rect.top() + (rect.height() - h) / 2;
            QPolygon triangle;
            triangle << QPoint(x, y) << QPoint(x + w, y + h / 2) << QPoint(x, y + h);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette().color(QPalette::WindowText));
            painter->drawPolygon(triangle);
        }
        painter->restore();
    }

private:
    TDBGrid *m_grid;
};

} // namespace

// ---- TDBGridModel -----------------------------------------------------------------

TDBGridModel::TDBGridModel(TDBGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

int TDBGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: valid parents have no children, and m_rows is set only by reload.
    return parent.isValid() ? 0 : m_rows;
}

int TDBGridModel::columnCount(const QModelIndex &parent) const
{
    // Counts every grid column, including those whose field was not found.
    return parent.isValid() ? 0 : int(m_grid->columns().size());
}

TField *TDBGridModel::fieldOf(int column) const
{
    TDataSet *ds = m_grid->dataSet();
    if (!ds || !ds->Active() || column < 0 || column >= m_fieldIndex.size())
        return nullptr;
    return ds->Fields(m_fieldIndex.at(column));
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
{
    // Rows past m_rows have no data, even if the dataset has grown since the last reload.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        TDataSet *ds = m_grid->dataSet();
        // A column outside the mapping gets -1, and such columns show empty text.
        const int field = m_fieldIndex.value(index.column(), -1);
        if (!ds || field < 0)
            return QString();
        // The dataset gives text by row index, so the model stores no cell values.
        return ds->DisplayText(index.row(), field);
    }
    case Qt::TextAlignmentRole: {
        const TField *field = fieldOf(index.column());
        const Qt::Alignment horizontal =
            field && field->IsNumeric() ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header and sections out of range fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_grid->columns().size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const TColumn &column = m_grid->columns().at(section);
    switch (role) {
    case Qt::DisplayRole:
        return column.title;
    case Qt::TextAlignmentRole:
        // Only the horizontal part of the title's alignment is kept; titles are always centred
        // vertically.
        return QVariant::fromValue((column.titleAlignment & Qt::AlignHorizontal_Mask) |
                                   Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsEditable, no editing starts from the model.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TDBGridModel::reload()
{
    // The reset makes the views drop cached rows. The mapping is rebuilt by field name each time,
    // and a column maps to -1 when its field is missing or the dataset is inactive.
    beginResetModel();
    m_fieldIndex.clear();
    m_rows = 0;
    TDataSet *ds = m_grid->dataSet();
    for (const TColumn &column : m_grid->columns()) {
        const TField *field = ds && ds->Active() ? ds->FindField(column.fieldName) : nullptr;
        m_fieldIndex << (field ? field->Index() : -1);
    }
    if (ds && ds->Active())
        m_rows = ds->RecordCount();
    endResetModel();
}

// ---- TDBGrid ----------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), m_model(new TDBGridModel(this))
{
    setFont(FormFont());
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorderWidth);
    // Replaces the default row header with the indicator column.
    setVerticalHeader(new IndicatorHeader(this));
    setModel(m_model);
    setWordWrap(false);
    // Cells clip their text at the column's edge, as the grid always has.
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFocusPolicy(Qt::StrongFocus);
    horizontalHeader()->setFont(FormFont());
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setMinimumSectionSize(1);
    // Rows and the title row both take the height from rowHeight.
    verticalHeader()->setDefaultSectionSize(rowHeight());
    horizontalHeader()->setFixedHeight(rowHeight());
    verticalHeader()->setFixedWidth(kIndicatorWidth + kLineWidth);
    // sectionResized also fires for resizes made by the program. m_applyingWidths is set around
    // those, so only a user's drag marks the column, and applyColumnWidths then leaves it alone.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        if (!m_applyingWidths && section >= 0 && section < m_userResized.size())
            m_userResized[section] = true;
    });
    applyOptions();
    applyPalette();
}

TDBGrid::~TDBGrid() = default;

TDataSet *TDBGrid::dataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TDBGrid::setDataSource(TDataSource *source)
{
    // The old source's connections are dropped first, so its signals no longer reach the grid.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSource = source;
    if (source) {
        // RowsChanged and StateChanged reload like a new dataset, and DataChanged only repaints.
        // RowsAboutToChange saves the view before RowsChanged reloads.
        m_connections
            << connect(source, &TDataSource::DataSetChanged, this, &TDBGrid::onDataSetChanged)
            << connect(source, &TDataSource::RowsAboutToChange, this, &TDBGrid::onRowsAboutToChange)
            << connect(source, &TDataSource::RowsChanged, this, &TDBGrid::onDataSetChanged)
            << connect(source, &TDataSource::StateChanged, this, &TDBGrid::onDataSetChanged)
            << connect(source, &TDataSource::DataChanged, this, [this] { viewport()->update(); })
            << connect(source, &TDataSource::CurrentChanged, this,
                       &TDBGrid::onCurrentRecordChanged);
    }
    // Runs with a null source too, which leaves the model with no rows.
    onDataSetChanged();
}

void TDBGrid::setOptions(TDBGridOptions options)
{
    m_options = options;
    applyOptions();
    applyPalette();
}

void TDBGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    applyOptions();
}

void TDBGrid::applyOptions()
{
    horizontalHeader()->setVisible(hasOption(dgTitles));
    verticalHeader()->setVisible(hasOption(dgIndicator));
    const bool resizable = hasOption(dgColumnResize);
    // Moving columns is enabled by the same option as resizing them.
    horizontalHeader()->setSectionsMovable(resizable);
    horizontalHeader()->setSectionResizeMode(resizable ? QHeaderView::Interactive
                                                       : QHeaderView::Fixed);
    setShowGrid(hasOption(dgColLines) || hasOption(dgRowLines));
    setSelectionBehavior(hasOption(dgRowSelect) ? QAbstractItemView::SelectRows
                                                : QAbstractItemView::SelectItems);
    setSelectionMode(hasOption(dgMultiSelect) ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
    // Whole-row selection leaves Tab to the window's focus chain.
    setTabKeyNavigation(hasOption(dgTabs) && !hasOption(dgRowSelect));
    if (m_readOnly || !hasOption(dgEditing))
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Widths depend on dgColLines, so they are set again.
    applyColumnWidths();
}

void TDBGrid::applyPalette()
{
    // Without dgAlwaysShowSelection the selected row is highlighted only while the grid
    // has the focus; without it, it looks like any other row.
    const QPalette base = QPalette();
    // Focus is read now; the focus events call this again when it changes.
    const bool highlighted = hasOption(dgAlwaysShowSelection) || hasFocus();
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Colours come from a default QPalette, not the widget's own, so repeated calls do not
        // compound. The Active highlight is used for the Inactive group as well, so the selection
        // does not dim in an inactive window.
        pal.setColor(group, QPalette::Highlight,
                     highlighted ? base.color(QPalette::Active, QPalette::Highlight)
                                 : base.color(group, QPalette::Base));
        pal.setColor(group, QPalette::HighlightedText,
                     highlighted ? base.color(QPalette::Active, QPalette::HighlightedText)
                                 : base.color(group, QPalette::Text));
    }
    setPalette(pal);
}

void TDBGrid::setColumns(const QList<TColumn> &columns)
{
    m_columns = columns;
    // New columns clear every drag mark, so all widths follow the layout again.
    m_userResized = QList<bool>(columns.size(), false);
    // Reloaded before the widths because defaultColumnWidth finds fields through the model's
    // mapping.
    m_model->reload();
    applyColumnWidths();
}

int TDBGrid::rowHeight() const
{
    // The font's height plus 4 pixels of padding plus the grid line.
    return QFontMetrics(font()).height() + 4 + kLineWidth;
}

int TDBGrid::defaultColumnWidth(int column) const
{
    const TField *field = m_model->fieldOf(column);
    if (!field)
        return kUnknownFieldWidth;
    const QFontMetrics cells(font());
    const QFontMetrics titles(horizontalHeader()->font());
    // The wider of the field and the title: DisplayWidth 10 with a 7-pixel '0' gives 74, and a
    // 50-pixel title gives 54, so the width is 74.
    const int byField = field->DisplayWidth() * cells.horizontalAdvance(QLatin1Char('0')) + 4;
    const int byTitle = titles.horizontalAdvance(m_columns.at(column).title) + 4;
    return std::max(byField, byTitle);
}

int TDBGrid::columnWidth(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return 0;
    const int line = hasOption(dgColLines) ? kLineWidth : 0;
    // With column lines the section includes the line, which is subtracted here to match what
    // applyColumnWidths adds.
    return horizontalHeader()->sectionSize(column) - line;
}

void TDBGrid::applyColumnWidths()
{
    // Widths the user dragged last until the program ends; the rest follow the layout.
    const int line = hasOption(dgColLines) ? kLineWidth : 0;
    // Marks these resizes as the program's, so the sectionResized handler ignores them.
    m_applyingWidths = true;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_userResized.value(i))
            continue;
        const int set = m_columns.at(i).width;
        const int width = set == TColumn::kDefaultWidth ? defaultColumnWidth(i) : set;
        horizontalHeader()->resizeSection(i, width + line);
    }
    m_applyingWidths = false;
}

int TDBGrid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

QString TDBGrid::currentRowText() const
{
    const int row = currentRow();
    if (row < 0)
        return QString();
    const QHeaderView *titles = horizontalHeader();
    QStringList cells;
    // Walks the visual order so the text matches the columns as shown, skipping hidden sections.
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int column = titles->logicalIndex(visual);
        if (titles->isSectionHidden(column))
            continue;
        QString text = m_model->index(row, column).data(Qt::DisplayRole).toString();
        for (QChar &c : text) {
            // Tabs and line breaks become spaces, so the result stays on one line with a tab
            // between cells.
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        }
        cells << text;
    }
    return cells.join(QLatin1Char('\t'));
}

void TDBGrid::setPopupMenu(QMenu *menu)
{
    // The previous menu's actions are removed, so their shortcuts stop working on the grid.
    if (m_popupMenu) {
        for (QAction *action : m_popupMenu->actions())
            removeAction(action);
    }
    m_popupMenu = menu;
    if (!menu)
        return;
    for (QAction *action : menu->actions()) {
        // Added to the grid with a widget context, so the shortcuts work without the menu open but
        // only while the grid has focus.
        action->setShortcutContext(Qt::WidgetShortcut);
        addAction(action);
    }
}

void TDBGrid::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_popupMenu) {
        QTableView::contextMenuEvent(event);
        return;
    }
    event->accept();
    // A menu asked for from the keyboard opens under the current row.
    if (event->reason() != QContextMenuEvent::Mouse) {
        popupAtCurrentRow();
        return;
    }
    // The event may come from the title row or the indicator column as well; only a click
    // on a row's cells counts.
    const QPoint inCells = viewport()->mapFromGlobal(event->globalPos());
    const QModelIndex clicked = indexAt(inCells);
    // Clicks outside the cells or on another row open nothing. The event is still accepted, so the
    // base class shows no menu either.
    if (!viewport()->rect().contains(inCells) || !clicked.isValid() ||
        clicked.row() != currentRow())
        return;
    m_popupMenu->popup(event->globalPos());
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    // Shift+F10 opens the menu at the current row, but only when a menu is set.
    if (m_popupMenu && event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        popupAtCurrentRow();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::popupAtCurrentRow()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // The column shown first, whatever its logical index.
    const int column = horizontalHeader()->logicalIndex(0);
    // Scrolled first so that visualRect gives an on-screen cell.
    scrollTo(m_model->index(row, column));
    const QRect cell = visualRect(m_model->index(row, column));
    m_popupMenu->popup(viewport()->mapToGlobal(cell.bottomLeft()));
}

void TDBGrid::onRowsAboutToChange()
{
    // Others changed the table under the user: the same entries stay in view, whoever
    // came or went above them.
    TDataSet *ds = dataSet();
    // rowAt(0) is the top visible row, or -1 for none. Its bookmark is used to find the same entry
    // after the change.
    const int top = rowAt(0);
    m_topBookmark = ds && top >= 0 ? ds->Bookmark(top) : TBookmark{};
    m_topRow = top;
    m_topOffset = verticalScrollBar()->value();
    m_leftOffset = horizontalScrollBar()->value();
    // Tells the next onDataSetChanged to restore this view instead of scrolling to the current
    // record.
    m_keepView = true;
}

void TDBGrid::onDataSetChanged()
{
    // A model reset rebuilds the title row; the order and widths that the user dragged
    // last until the program ends, so they are carried over.
    QHeaderView *titles = horizontalHeader();
    QList<int> order;
    QList<int> sizes;
    // Order and sizes are read before the reload resets the header.
    for (int visual = 0; visual < titles->count(); ++visual)
        order << titles->logicalIndex(visual);
    for (int i = 0; i < titles->count(); ++i)
        sizes << titles->sectionSize(i);
    m_model->reload();
    m_applyingWidths = true;
    // They are restored only when the column count is unchanged; otherwise the new layout stands.
    if (titles->count() == order.size()) {
        for (int visual = 0; visual < order.size(); ++visual)
            titles->moveSection(titles->visualIndex(order.at(visual)), visual);
        for (int i = 0; i < sizes.size(); ++i)
            titles->resizeSection(i, sizes.at(i));
    }
    m_applyingWidths = false;
    // Columns not dragged by the user then get their configured widths over the restored sizes.
    applyColumnWidths();
    if (m_keepView) {
        m_keepView = false;
        TDataSet *ds = dataSet();
        // The row where the saved top entry is now, or -1 if it is gone.
        const int top = ds ? ds->RowOfBookmark(m_topBookmark) : -1;
        // Sets the current row without scrolling, so the view can be restored.
        showCurrentRecord(false);
        // Moved by as many rows as the top entry moved, so a view that ends with the last
        // row whole still does.
        if (top >= 0 && m_topRow >= 0)
            verticalScrollBar()->setValue(m_topOffset + top - m_topRow);
        horizontalScrollBar()->setValue(m_leftOffset);
        // The dataset tells of its current entry next; that keeps the view too.
        m_viewKept = true;
        return;
    }
    // Otherwise the current record is shown, scrolled into view unless the view was just kept.
    onCurrentRecordChanged();
}

void TDBGrid::onCurrentRecordChanged()
{
    // m_viewKept applies to one notice only and is cleared after use.
    showCurrentRecord(!m_viewKept);
    m_viewKept = false;
}

void TDBGrid::showCurrentRecord(bool scroll)
{
    TDataSet *ds = dataSet();
    const int row = ds && ds->Active() ? ds->RecNo() : -1;
    // Keeps currentChanged from moving the dataset back while the grid follows it.
    m_syncing = true;
    if (row < 0 || row >= m_model->rowCount()) {
        setCurrentIndex(QModelIndex());
    } else {
        // Keeps the current column, or uses column 0 when there is none.
        const int column = std::max(0, currentIndex().column());
        const QModelIndex target = m_model->index(row, column);
        // Making a cell current scrolls it into view by itself; a refresh keeps the view.
        const bool autoScrolls = hasAutoScroll();
        // Auto-scroll is off while the cell is made current unless scrolling was asked for, and it
        // is restored afterwards.
        setAutoScroll(scroll && autoScrolls);
        if (target != currentIndex())
            setCurrentIndex(target);
        setAutoScroll(autoScrolls);
        if (scroll)
            scrollTo(target);
    }
    m_syncing = false;
    // Repaints the indicator column for the new current row.
    verticalHeader()->viewport()->update();
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    verticalHeader()->viewport()->update();
    // Changes made by showCurrentRecord, and a cleared current index, do not move the dataset.
    if (m_syncing || !current.isValid())
        return;
    TDataSet *ds = dataSet();
    if (!ds || !ds->Active() || ds->RecNo() == current.row())
        return;
    if (!RunHandler([&] { ds->MoveTo(current.row()); }))
        onCurrentRecordChanged(); // the move was refused: show the row that stays current
}

void TDBGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    applyPalette();
}

void TDBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    applyPalette();
}
