/*
 * Drives the data grid against a generated dataset to check how it maps fields to columns, sizes
 * and places columns, reads only the rows it paints, keeps its current row in step with the
 * dataset, and behaves as a read-only whole-row grid. Each test calls build(), which wires a fresh
 * dataset through the data source to a grid on a form, with an edit box after the grid. The grid
 * shows no rows until the dataset is opened. The fake dataset logs every row whose text the grid
 * asks for, so tests can tell which rows were read.
 */
#include "dbgrid.h"

#include <set>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include "forms.h"
#include "stdctrls.h"

namespace {

// A dataset of generated rows that records which rows were read.
class FakeDataSet : public TDataSet
{
public:
    explicit FakeDataSet(int rows) : m_rows(rows) {}

    // Zero-based rows whose text the grid requested; filled from the const recordText, hence the
    // const_cast there.
    std::set<int> rowsRead;

protected:
    std::vector<FieldDesc> openImpl() override
    {
        // A 20-character text field and a numeric 'N' field; the numeric type is what the
        // alignment test expects to come out right-aligned.
        return {{QStringLiteral("NAME"), 'C', 20, 0}, {QStringLiteral("ROOM"), 'N', 6, 0}};
    }
    void closeImpl() override {}
    int storedRowCount() const override { return m_rows; }
    // Row n is record n + 1.
    quint32 recordOf(int storedRow) const override { return quint32(storedRow) + 1; }
    int storedRowOfRecord(quint32 record, bool &exact) const override
    {
        // A record outside 1..rows is reported as not exact, yet the returned row is still record
        // minus one, so record 0 gives row -1.
        exact = record >= 1 && int(record) <= m_rows;
        return int(record) - 1;
    }
    QByteArray recordText(quint32 record, int field) const override
    {
        const int row = int(record) - 1;
        const_cast<FakeDataSet *>(this)->rowsRead.insert(row);
        // Field 0 reads as "Name n" and any other field as n times 10, so row 2 gives "Name 2" and
        // "20".
        return field == 0 ? QByteArray("Name ") + QByteArray::number(row)
                          : QByteArray::number(row * 10);
    }

private:
    int m_rows;
};

class GridFixture : public ::testing::Test
{
protected:
    void build(int rows)
    {
        // Replacing the unique_ptr frees any earlier dataset; the grid and edit box belong to the
        // form.
        dataSet = std::make_unique<FakeDataSet>(rows);
        source.SetDataSet(dataSet.get());
        form.setClientSize(400, 300);
        grid = new TDBGrid(&form);
        grid->setGeometry(0, 0, 400, 300);
        grid->setReadOnly(true);
        grid->setOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines |
                         dgTabs | dgRowSelect);
        // Three columns: NAME with a set width of 200, a lower-case "room" with a long title and
        // the default width, and ROOM with a one-letter title and the default width; the
        // lower-case name must still find the ROOM field.
        grid->setColumns(
            {{QStringLiteral("NAME"), QStringLiteral("Name"), Qt::AlignHCenter, 200},
             {QStringLiteral("room"), QStringLiteral("A rather long title"), Qt::AlignLeft,
              TColumn::kDefaultWidth},
             {QStringLiteral("ROOM"), QStringLiteral("R"), Qt::AlignLeft, TColumn::kDefaultWidth}});
        grid->setDataSource(&source);
        // A second control, lowered behind the grid, so that focus and Tab have somewhere to go
        // outside the grid.
        after = new TEdit(&form);
        after->setGeometry(0, 0, 10, 10);
        after->lower();
    }

    QString cell(int row, int column) const
    {
        // Reads display text straight from the grid's model, so no painting is needed.
        return grid->model()->index(row, column).data().toString();
    }

    TForm form;
    TDataSource source;
    std::unique_ptr<FakeDataSet> dataSet;
    TDBGrid *grid = nullptr;
    TEdit *after = nullptr;
};

TEST_F(GridFixture, ClosedDataSetShowsNoRows)
{
    build(5);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    dataSet->Open();
    EXPECT_EQ(grid->model()->rowCount(), 5);
    dataSet->Close();
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

TEST_F(GridFixture, CellsComeFromTheirFieldsByNameAndNumbersAlignRight)
{
    build(3);
    dataSet->Open();
    EXPECT_EQ(cell(2, 0), QStringLiteral("Name 2"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("20")); // field names match without regard to case
    const auto alignment = [&](int column) {
        return Qt::Alignment(grid->model()->index(0, column).data(Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignLeft);
    // Column 1 asked for left alignment yet its numeric field comes out right, and column 0 asked
    // for centring yet its text comes out left, so the column's alignment governs only its title.
    EXPECT_EQ(alignment(1), Qt::AlignRight);
}

TEST_F(GridFixture, TitlesWithTheirAlignment)
{
    build(1);
    const auto title = [&](int column, int role) {
        return grid->model()->headerData(column, Qt::Horizontal, role);
    };
    EXPECT_EQ(title(0, Qt::DisplayRole).toString(), QStringLiteral("Name"));
    EXPECT_EQ(Qt::Alignment(title(0, Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(Qt::Alignment(title(1, Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
}

TEST_F(GridFixture, SetWidthsAndDefaultWidthsByFieldOrTitle)
{
    build(1);
    EXPECT_EQ(grid->columnWidth(0), 200);
    EXPECT_EQ(grid->columnWidth(1), TDBGrid::kUnknownFieldWidth); // field not known yet
    dataSet->Open();
    const QFontMetrics cells(grid->font());
    const QFontMetrics titles(grid->horizontalHeader()->font());
    // Expected default widths: ten '0' digits in the cell font, or the title in the header font,
    // each plus 4; column 1's long title is the wider, and column 2's one-letter title falls back
    // to the field width.
    const int byField = 10 * cells.horizontalAdvance(QLatin1Char('0')) + 4;
    const int byTitle = titles.horizontalAdvance(QStringLiteral("A rather long title")) + 4;
    // Guards the premise that the title is wider; otherwise columns 1 and 2 would expect the same
    // width.
    ASSERT_GT(byTitle, byField);
    EXPECT_EQ(grid->columnWidth(0), 200);
    EXPECT_EQ(grid->columnWidth(1), byTitle);
    EXPECT_EQ(grid->columnWidth(2), byField);
}

TEST_F(GridFixture, ColumnsLieAfterBorderIndicatorAndLines)
{
    build(1);
    dataSet->Open();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QHeaderView *titles = grid->horizontalHeader();
    const int firstLeft = titles->mapTo(grid, QPoint(titles->sectionViewportPosition(0), 0)).x();
    // The first column starts after the border, the indicator column and one grid line; the second
    // starts after the first column's 200 pixels and one more line.
    EXPECT_EQ(firstLeft, TDBGrid::kBorderWidth + TDBGrid::kIndicatorWidth + TDBGrid::kLineWidth);
    const int secondLeft = titles->mapTo(grid, QPoint(titles->sectionViewportPosition(1), 0)).x();
    EXPECT_EQ(secondLeft, firstLeft + 200 + TDBGrid::kLineWidth);
}

TEST_F(GridFixture, ReadsOnlyTheRowsItPaints)
{
    // A million rows, so reading them all would show up as a huge rowsRead set.
    build(1000000);
    dataSet->Open();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    EXPECT_EQ(grid->model()->rowCount(), 1000000);
    ASSERT_FALSE(dataSet->rowsRead.empty());
    // Fewer than 100 rows read, all near the top, shows that the grid pulls only the rows it
    // paints.
    EXPECT_LT(dataSet->rowsRead.size(), 100u);
    EXPECT_LT(*dataSet->rowsRead.rbegin(), 100);
}

TEST_F(GridFixture, CurrentRowFollowsTheDataSetBothWays)
{
    build(10);
    dataSet->Open();
    form.show();
    EXPECT_EQ(grid->currentRow(), 0);
    dataSet->MoveTo(4);
    EXPECT_EQ(grid->currentRow(), 4);
    // Moving the grid's current index to row 7 moves the dataset to record number 7.
    grid->setCurrentIndex(grid->model()->index(7, 0));
    EXPECT_EQ(dataSet->RecNo(), 7);
    // Whole-row selection.
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 3);
}

TEST_F(GridFixture, ReadOnlyGridOpensNoEditorAndTabLeavesIt)
{
    build(3);
    dataSet->Open();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Read-only leaves no edit trigger, so F2 and typing must leave the dataset browsing and the
    // focus on the grid.
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClicks(grid, QStringLiteral("x"));
    EXPECT_EQ(dataSet->State(), dsBrowse);
    EXPECT_EQ(QApplication::focusWidget(), grid); // no cell editor took the focus
    // Tab goes on to the window's next control, not to the next cell.
    const int row = grid->currentRow();
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(grid->currentRow(), row);
}

TEST_F(GridFixture, SelectedRowIsHighlightedOnlyWithTheFocus)
{
    build(3);
    dataSet->Open();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const auto highlighted = [&] {
        const QPalette &pal = grid->palette();
        // Highlighting is judged by whether the active Highlight colour differs from Base, so an
        // unfocused grid must make the two equal.
        return pal.color(QPalette::Active, QPalette::Highlight) !=
               pal.color(QPalette::Active, QPalette::Base);
    };
    after->setFocus();
    EXPECT_FALSE(highlighted());
    grid->setFocus();
    EXPECT_TRUE(highlighted());
    after->setFocus();
    EXPECT_FALSE(highlighted());
    // dgAlwaysShowSelection keeps the highlight even while the edit box holds the focus.
    grid->setOptions(grid->options() | dgAlwaysShowSelection);
    EXPECT_TRUE(highlighted());
}

} // namespace
