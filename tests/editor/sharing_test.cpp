// Two editor windows on one table in one process, driven as two people would: keys,
// clicks, the navigator and the mouse wheel. Each window's table holds its own open file
// and its own locks, as on two desks.

#include <QScrollBar>
#include <QWheelEvent>

#include "editortest.h"

namespace {

constexpr int kEntries = 300;

std::string person(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "P%03d", n);
    return name;
}

class TwoEditors : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        std::vector<std::vector<std::string>> rows;
        for (int n = 1; n <= kEntries; ++n)
            rows.push_back({person(n), "Dept", "", std::to_string(n)});
        writeTable(rows);
        start(); // A: `form`
        other = std::make_unique<TForm1>();
        other->move(form->x() + 40, form->y() + 40);
        other->show();
    }

    void TearDown() override
    {
        other.reset();
        EditorTest::TearDown();
    }

    // Makes a window the active one with the focus in its grid, as a click into it does.
    void use(TForm1 *window)
    {
        QApplication::setActiveWindow(window);
        window->activateWindow();
        window->DBGrid1->setFocus();
        QApplication::processEvents();
    }

    // Down arrows from the first entry to row `row`.
    void walkTo(TForm1 *window, int row)
    {
        use(window);
        key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < row; ++i)
            key(Qt::Key_Down);
    }

    // Turns the mouse wheel over a window's grid, `notches` up (positive) or down.
    static void wheel(TForm1 *window, int notches)
    {
        QWidget *viewport = window->DBGrid1->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(),
                              QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        }
        QApplication::processEvents();
    }

    static std::string currentName(TForm1 *window)
    {
        return window->Table1->FieldByName(QStringLiteral("FIO"))->AsString().toStdString();
    }

    static std::string topName(TForm1 *window)
    {
        TDBGrid *grid = window->DBGrid1;
        return grid->gridModel()
            ->data(grid->gridModel()->index(grid->rowAt(0), 0))
            .toString()
            .toStdString();
    }

    // Clicks a navigator button of a window.
    static void navOf(TForm1 *window, TNavigateBtn button)
    {
        QTest::mouseClick(window->DBNavigator1->button(button), Qt::LeftButton);
    }

    // Deletes the entry at a row of a window with Ctrl+Delete, confirmed.
    void deleteRow(TForm1 *window, int row)
    {
        walkTo(window, row);
        key(Qt::Key_Delete, Qt::ControlModifier);
    }

    std::string fileName(int index) const { return fileRows().at(size_t(index)).at(0); }

    std::unique_ptr<TForm1> other; // B
};

// A types into the 150th entry; B deletes the first; A scrolls up with the wheel to look
// and saves with the navigator: the 150th entry holds A's text, nobody else does.
TEST_F(TwoEditors, AnEditLandsOnTheEntryTheUserChose)
{
    walkTo(form.get(), 149);
    ASSERT_EQ(currentName(form.get()), "P150");
    type(QStringLiteral("Typed by A"));
    ASSERT_EQ(state(), dsEdit);
    deleteRow(other.get(), 0);
    ASSERT_EQ(fileName(0), "P002");
    use(form.get());
    wheel(form.get(), 30);
    // The wheel moved the view only: the entry and its open cell stay.
    EXPECT_EQ(form->Table1->RecNo(), 149);
    EXPECT_EQ(editing()->inplaceEditor()->text(), QStringLiteral("Typed by A"));
    nav(nbPost);
    EXPECT_EQ(fileName(147), "P149");
    EXPECT_EQ(fileName(148), "Typed by A");
    EXPECT_EQ(fileName(149), "P151");
    EXPECT_TRUE(errors().empty());
    // A's grid shows the saved entry where it stands now, and no text cursor is left.
    EXPECT_EQ(currentName(form.get()), "Typed by A");
    EXPECT_EQ(form->DBGrid1->currentRow(), 148);
    EXPECT_FALSE(editing()->editorMode());
}

// The same with Delete: A's Ctrl+Delete deletes the entry A stands on.
TEST_F(TwoEditors, ADeleteLandsOnTheEntryTheUserChose)
{
    walkTo(form.get(), 149);
    deleteRow(other.get(), 0);
    use(form.get());
    wheel(form.get(), 30);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(fileName(147), "P149");
    EXPECT_EQ(fileName(148), "P151");
    EXPECT_EQ(fileRows().size(), size_t(kEntries - 2));
    EXPECT_EQ(currentName(form.get()), "P151");
}

// B's new entry and B's delete appear in A's grid by themselves, while A's current entry,
// column and view stay as they were.
TEST_F(TwoEditors, TheOthersChangesAppearByThemselves)
{
    walkTo(form.get(), 5);
    key(Qt::Key_Right); // the OTDEL column
    wheel(form.get(), -20);
    const std::string top = topName(form.get());
    const int left = form->DBGrid1->horizontalScrollBar()->value();
    ASSERT_NE(top, "P001");

    use(other.get());
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Down); // a new entry after the last
    type(QStringLiteral("Newcomer"));
    navOf(other.get(), nbPost);
    ASSERT_EQ(fileRows().back().at(0), "Newcomer");
    deleteRow(other.get(), 2); // P003, above A's view

    // The timer's look, within its second.
    QTRY_COMPARE_WITH_TIMEOUT(form->Table1->DisplayText(kEntries - 1, 0),
                              QStringLiteral("Newcomer"), 5000);
    EXPECT_EQ(form->DBGrid1->gridModel()->rowCount(), kEntries);
    EXPECT_EQ(form->DBGrid1->gridModel()
                  ->data(form->DBGrid1->gridModel()->index(kEntries - 1, 0))
                  .toString(),
              QStringLiteral("Newcomer"));
    EXPECT_EQ(currentName(form.get()), "P006");
    EXPECT_EQ(form->DBGrid1->currentIndex().column(), 1);
    EXPECT_EQ(topName(form.get()), top);
    EXPECT_EQ(form->DBGrid1->horizontalScrollBar()->value(), left);
    // No empty row anywhere.
    for (int row = 0; row < form->DBGrid1->gridModel()->rowCount(); ++row)
        ASSERT_FALSE(form->DBGrid1->gridModel()
                         ->data(form->DBGrid1->gridModel()->index(row, 0))
                         .toString()
                         .isEmpty())
            << row;
}

// An entry B is editing: A's keystroke is refused with the engine's message, the entry
// stays as it was and the key is not kept.
TEST_F(TwoEditors, AnEntryLockedByTheOtherKeepsItsState)
{
    walkTo(other.get(), 4);
    type(QStringLiteral("B"));
    ASSERT_EQ(other->Table1->State(), dsEdit);
    walkTo(form.get(), 4);
    type(QStringLiteral("A"));
    EXPECT_EQ(errors(), std::vector<std::string>{"Record locked by another user."});
    EXPECT_EQ(state(), dsBrowse);
    EXPECT_FALSE(editing()->editorMode());
    EXPECT_EQ(currentName(form.get()), "P005");
    EXPECT_EQ(fileName(4), "P005");
}

// B saved a new name while A's cell editor showed the old one: A's first keystroke brings
// the saved name and is dropped, so A sees it before changing it.
TEST_F(TwoEditors, AnOpenCellShowsWhatWasSavedBeforeTheFirstKeystroke)
{
    walkTo(form.get(), 9);
    key(Qt::Key_F2);
    ASSERT_TRUE(editing()->editorMode());
    ASSERT_EQ(editing()->inplaceEditor()->text(), QStringLiteral("P010"));
    walkTo(other.get(), 9);
    type(QStringLiteral("Renamed"));
    navOf(other.get(), nbPost);
    use(form.get());
    editing()->inplaceEditor()->setFocus();
    type(QStringLiteral("x"));
    EXPECT_EQ(editing()->inplaceEditor()->text(), QStringLiteral("Renamed"));
    type(QStringLiteral("x"));
    EXPECT_EQ(editing()->inplaceEditor()->text(), QStringLiteral("Renamedx"));
    nav(nbPost);
    EXPECT_EQ(fileName(9), "Renamedx");
}

} // namespace
