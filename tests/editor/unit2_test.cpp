// The editor's window: its layout, start-up, folder choice, the save on close and the
// failure paths.

#include <sys/stat.h>

#include <QAccessible>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>

#include "editortest.h"
#include "layoutrules.h"
#include "opendialog.h"
#include "screenreader.h"
#include "stdctrls.h"

namespace {

// Drives the editor window through the EditorTest fixture: each test writes a table and sometimes
// a settings file, calls start() to build the window, then presses keys, clicks and closes it. The
// tests check the layout, accessibility, grid columns, the settings round trip and the failure
// paths. Raised messages are collected by errors(), and errorsWhileShown() tells whether a message
// came after the window appeared. Settings are stored in code page 1251, so text passes through
// Cp1251 before it is written or compared. In the parametrised cases "%F" is replaced by the
// program folder before any comparison.
TEST_F(EditorTest, WindowIsLaidOutAsDesigned)
{
    // The table must exist before start(), which opens it while building the window.
    writeAbc();
    start();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Редактирование справочника"));
    EXPECT_EQ(form->clientWidth(), 637);
    EXPECT_EQ(form->clientHeight(), 307);
    EXPECT_EQ(form->pos(), QPoint(192, 107));
    // Without this hint the window offers no maximise button.
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->windowIcon().isNull());

    struct Place
    {
        QWidget *control;
        QRect rect;
    };
    // Geometries are relative to the parent. The name box sits at the left, the folder box at the
    // right, and SpeedButton1 starts at 608, just past the folder box's right edge at 601.
    const Place places[] = {
        {form->SpeedButton1, QRect(608, 16, 23, 22)}, {form->DBGrid1, QRect(0, 80, 633, 224)},
        {form->DBNavigator1, QRect(8, 48, 234, 25)},  {form->LabeledEdit1, QRect(312, 16, 289, 21)},
        {form->LabeledEdit2, QRect(0, 16, 305, 21)},
    };
    for (const Place &p : places)
        EXPECT_EQ(p.control->geometry(), p.rect) << p.control->objectName().toStdString();

    // Labels 3 pixels above their boxes, left-aligned with them.
    for (TLabeledEdit *box : {form->LabeledEdit1, form->LabeledEdit2}) {
        EXPECT_EQ(box->editLabel()->geometry().left(), box->x());
        // QRect::bottom() is top + height - 1, so bottom() + 1 is the first row under the label.
        // For a label with bottom() 12, 12 + 1 + 3 = 16, the boxes' y.
        EXPECT_EQ(box->editLabel()->geometry().bottom() + 1 + 3, box->y());
    }
    EXPECT_EQ(form->LabeledEdit1->editLabel()->text(), QStringLiteral("Путь к базе"));
    EXPECT_EQ(form->LabeledEdit2->editLabel()->text(), QStringLiteral("Название организации"));
    EXPECT_EQ(form->LabeledEdit1->toolTip(), QStringLiteral("Путь к базе"));
    EXPECT_EQ(form->SpeedButton1->toolTip(), QStringLiteral("Выбрать базу"));
    // Only the folder box carries a hint; the name box has none.
    EXPECT_TRUE(form->LabeledEdit2->toolTip().isEmpty());
    // With NoFocus the button takes the focus neither by click nor by Tab.
    EXPECT_EQ(form->SpeedButton1->focusPolicy(), Qt::NoFocus);

    // Nine buttons of 26 x 25 side by side; refresh hidden.
    const char *const hints[] = {
        "Первая запись",        "Предыдущая запись",   "Следующая запись",
        "Последняя запись",     "Добавить запись",     "Удалить запись",
        "Редактировать запись", "Применить изменения", "Отменить изменения"};
    // hints[i] and 26 * i both assume nbFirst is 0. For nbCancel, i = 8 gives x = 208, and 9 * 26
    // = 234 matches the navigator's width above.
    for (int i = nbFirst; i <= nbCancel; ++i) {
        QToolButton *button = form->DBNavigator1->button(TNavigateBtn(i));
        EXPECT_TRUE(button->isVisible()) << i;
        EXPECT_EQ(button->geometry(), QRect(26 * i, 0, 26, 25)) << i;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(hints[i])) << i;
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << i;
        EXPECT_FALSE(button->icon().isNull()) << i;
    }
    // Refresh is built with its hint but kept hidden, so it adds no width.
    EXPECT_FALSE(form->DBNavigator1->button(nbRefresh)->isVisible());
    EXPECT_EQ(form->DBNavigator1->button(nbRefresh)->toolTip(), QStringLiteral("Обновить данные"));
}

// No control, label or navigator button reaches outside the client area or lies over another.
TEST_F(EditorTest, ControlsStayInsideTheWindowAndApart)
{
    writeAbc();
    start();
    // The labels are separate widgets drawn above their boxes, so they are checked as controls of
    // their own.
    std::vector<NamedControl> controls = {
        {"SpeedButton1", form->SpeedButton1},
        {"DBGrid1", form->DBGrid1},
        {"DBNavigator1", form->DBNavigator1},
        {"LabeledEdit1", form->LabeledEdit1},
        {"LabeledEdit1's label", form->LabeledEdit1->editLabel()},
        {"LabeledEdit2", form->LabeledEdit2},
        {"LabeledEdit2's label", form->LabeledEdit2->editLabel()},
    };
    // Both helpers return the names of offending controls, so an empty list means none, and a
    // failure prints the names.
    EXPECT_EQ(controlsOutsideTheClientArea(form.get(), controls), QStringList());
    EXPECT_EQ(overlappingControls(form.get(), controls), QStringList());

    // The navigator's visible buttons: inside the bar, apart from each other.
    std::vector<NamedControl> buttons;
    const char *const names[] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",  "nbInsert",
                                 "nbDelete", "nbEdit",  "nbPost", "nbCancel"};
    for (int i = nbFirst; i <= nbCancel; ++i)
        buttons.push_back({names[i], form->DBNavigator1->button(TNavigateBtn(i))});
    // Here the navigator is the area, so the buttons must fit inside the bar rather than the
    // window.
    EXPECT_EQ(controlsOutsideTheClientArea(form->DBNavigator1, buttons), QStringList());
    EXPECT_EQ(overlappingControls(form->DBNavigator1, buttons), QStringList());
}

TEST_F(EditorTest, TabOrderIsGridFolderBoxNameBox)
{
    writeAbc();
    start();
    // After start-up the grid holds the focus.
    EXPECT_EQ(focus(), form->DBGrid1);
    // In the grid Tab moves between cells; the boxes are reached by the mouse.
    clickBox(form->LabeledEdit1);
    EXPECT_EQ(focus(), form->LabeledEdit1);
    key(Qt::Key_Tab);
    // Tab goes from the folder box to the name box, then wraps back to the grid.
    EXPECT_EQ(focus(), form->LabeledEdit2);
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), form->DBGrid1);
}

TEST_F(EditorTest, ScreenReaderNamesEveryControlAndReadsTheGrid)
{
    writeAbc();
    start();
    // Any focusable control without an accessible name shows up in this list.
    EXPECT_EQ(unnamedFocusableControls(form.get()), QStringList());
    // Boxes by their labels, picture buttons by their hints.
    const struct
    {
        QWidget *control;
        const char *name;
        const char *description; // nullptr: the hint, as the name
    } named[] = {
        {form->LabeledEdit1, "Путь к базе",
         "Папка с файлом Telbase.dbf; сохраняется при закрытии окна"},
        {form->LabeledEdit2, "Название организации",
         "Показывается в заголовке окна справочника; сохраняется при закрытии окна"},
        {form->SpeedButton1, "Выбрать базу", "Выбрать папку справочника в окне открытия файла"},
        {form->DBGrid1, "Записи справочника",
         "Ввод текста в ячейку начинает правку; Insert добавляет запись, Ctrl+Delete удаляет её"},
        {form->DBNavigator1->button(nbFirst), "Первая запись", nullptr},
        {form->DBNavigator1->button(nbPrior), "Предыдущая запись", nullptr},
        {form->DBNavigator1->button(nbNext), "Следующая запись", nullptr},
        {form->DBNavigator1->button(nbLast), "Последняя запись", nullptr},
        {form->DBNavigator1->button(nbInsert), "Добавить запись", nullptr},
        {form->DBNavigator1->button(nbDelete), "Удалить запись", nullptr},
        {form->DBNavigator1->button(nbEdit), "Редактировать запись", nullptr},
        {form->DBNavigator1->button(nbPost), "Применить изменения", nullptr},
        {form->DBNavigator1->button(nbCancel), "Отменить изменения", nullptr},
    };
    for (const auto &item : named) {
        EXPECT_EQ(accessibleName(item.control), QString::fromUtf8(item.name));
        // A null description means the control's description must equal its name, that is, the
        // hint.
        EXPECT_EQ(accessibleDescription(item.control),
                  QString::fromUtf8(item.description ? item.description : item.name))
            << item.name;
    }

    QAccessibleTableInterface *table =
        QAccessible::queryAccessibleInterface(form->DBGrid1)->tableInterface();
    // The grid may expose no table interface; ASSERT stops the test before the pointer is used.
    ASSERT_NE(table, nullptr);
    // Three rows come from writeAbc, and seven columns from the table's fields.
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 7);
    EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("Bravo"));
    // Row 2, column 6 is the last field of the third entry.
    EXPECT_EQ(table->cellAt(2, 6)->text(QAccessible::Name), QStringLiteral("+7903"));
    EXPECT_EQ(table->columnDescription(4), QStringLiteral("Внутренний номер"));
}

// Column titles, left-aligned, and default widths from the fields' display widths.
TEST_F(EditorTest, GridColumnsTakeTheirDefaultWidths)
{
    // An empty table with explicit fields: name, type letter and length.
    writeTable({}, {{"FIO", 'C', 60},
                    {"OTDEL", 'C', 60},
                    {"DOLJ", 'C', 50},
                    {"KAB", 'N', 6},
                    {"NVNUTR", 'N', 6},
                    {"NGOROD", 'N', 11},
                    {"NSOT", 'C', 20}});
    start();
    ASSERT_TRUE(errors().empty()) << errors().front();
    const char *const titles[] = {
        "ФИО",           "Отдел", "Должность", "Кабинет", "Внутренний номер", "Городской номер",
        "Номер сотового"};
    // Character fields take their length, numeric ones 10 whatever their declared length, so KAB
    // (N, 6) and NGOROD (N, 11) both expect 10.
    const int displayWidths[] = {60, 60, 50, 10, 10, 10, 20};
    const QFontMetrics metrics(form->DBGrid1->font());
    // The width of '0' serves as the width of one character.
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (int i = 0; i < 7; ++i) {
        const QString title = QString::fromUtf8(titles[i]);
        EXPECT_EQ(form->DBGrid1->columns().at(i).title, title);
        EXPECT_EQ(form->DBGrid1->columns().at(i).titleAlignment & Qt::AlignHorizontal_Mask,
                  Qt::AlignLeft);
        // The column takes the wider of its data and its title, each plus 4 pixels. With a '0' of
        // 7 pixels, FIO gives max(60 * 7 + 4, title + 4) = 424.
        const int expected =
            std::max(displayWidths[i] * zero + 4, metrics.horizontalAdvance(title) + 4);
        EXPECT_EQ(form->DBGrid1->columnWidth(i), expected) << i;
    }
}

TEST_F(EditorTest, NoSettingsFileGivesTheProgramFolder)
{
    writeAbc();
    start();
    EXPECT_TRUE(errors().empty()) << errors().front();
    // Without a settings file the folder box gets the program folder, and the name box stays
    // empty.
    EXPECT_EQ(form->LabeledEdit1->text(), folder());
    EXPECT_EQ(form->LabeledEdit2->text(), QString());
    // The table name is the folder box text with the file name appended, so folder() ends with a
    // separator.
    EXPECT_EQ(form->Table1->TableName(), folder() + QStringLiteral("Telbase.dbf"));
    EXPECT_EQ(gridNames(), "Alpha,Bravo,Charlie");
}

struct SettingsCase
{
    const char *name;
    const char *settings;  // file content, UTF-8 here, stored in 1251
    const char *folderBox; // "%F" stands for the program folder
    const char *nameBox;
};

class StartUpSettings : public EditorTest, public ::testing::WithParamInterface<SettingsCase>
{
};

TEST_P(StartUpSettings, FillTheBoxes)
{
    const SettingsCase c = GetParam();
    writeAbc();
    // "%F" is replaced before encoding, so the folder is converted to 1251 along with the rest.
    writeSettings(
        Cp1251::fromUnicode(QString::fromUtf8(c.settings).replace(QStringLiteral("%F"), folder())));
    start();
    EXPECT_EQ(form->LabeledEdit1->text(),
              QString::fromUtf8(c.folderBox).replace(QStringLiteral("%F"), folder()));
    EXPECT_EQ(form->LabeledEdit2->text(), QString::fromUtf8(c.nameBox));
}

// Section and key names match in any case. An empty base falls back to the program folder, and a
// base without a final separator is shown as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpSettings,
    ::testing::Values(
        SettingsCase{"BothKeys", "[param]\nbase=%F\nName=Завод\n", "%F", "Завод"},
        SettingsCase{"UpperCaseNames", "[PARAM]\nBASE=%F\nNAME=Завод\n", "%F", "Завод"},
        SettingsCase{"EmptyBaseFallsBack", "[param]\nbase=\nName=\n", "%F", ""},
        SettingsCase{"BaseWithoutSeparator", "[param]\nbase=/no/such/Data\n", "/no/such/Data", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A base folder without its final separator names another file: the engine's error comes
// first, then the window with the boxes filled and the table closed.
TEST_F(EditorTest, TableThatCannotBeOpened)
{
    writeAbc();
    // Appending the file name to this base yields a sibling name, such as "/tmp/xTelbase.dbf" for
    // "/tmp/x/", which does not exist.
    const QString base = folder().chopped(1); // without the final separator
    writeSettings(Cp1251::fromUnicode(QStringLiteral("[param]\nbase=%1\nName=Завод\n").arg(base)));
    start();
    ASSERT_EQ(errors().size(), 1u);
    // The engine's message names the path it tried and ends with a full stop.
    EXPECT_EQ(errors()[0], "Table does not exist.\nTable: " + base.toStdString() + "Telbase.dbf.");
    EXPECT_TRUE(errorsWhileShown().empty()) << "the error box comes before the window";
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Table1->Active());
    EXPECT_EQ(form->Table1->TableName(), base + QStringLiteral("Telbase.dbf"));
    EXPECT_EQ(form->LabeledEdit1->text(), base);
    EXPECT_EQ(form->DBGrid1->gridModel()->rowCount(), 0);
    // Unlike the earlier loops, this one runs through nbRefresh.
    for (int i = nbFirst; i <= nbRefresh; ++i)
        EXPECT_FALSE(form->DBNavigator1->button(TNavigateBtn(i))->isEnabled()) << i;
    type(QStringLiteral("x"));
    key(Qt::Key_Insert);
    // Typing and Insert on a closed table raise no further message; the count stays at 1.
    EXPECT_EQ(errors().size(), 1u);
    // The boxes still save: corrected, the folder opens the table at the next start.
    form->LabeledEdit1->setText(folder());
    EXPECT_TRUE(form->close());
    // The first window is destroyed before start() builds another on the saved settings.
    form.reset();
    shown.clear();
    start();
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(gridNames(), "Alpha,Bravo,Charlie");
    // The name survived the failed start and the save.
    EXPECT_EQ(form->LabeledEdit2->text(), QStringLiteral("Завод"));
}

TEST_F(EditorTest, CloseWritesBothKeysEvenWithoutChanges)
{
    writeAbc();
    start();
    EXPECT_TRUE(form->close());
    // Both keys are written on every close; an empty name box gives an empty Name value.
    EXPECT_EQ(readSettings(),
              (QStringLiteral("[param]\nbase=") + folder() + QStringLiteral("\nName=\n")).toUtf8());
}

TEST_F(EditorTest, CloseWritesTheBoxesAsTheyStandAndKeepsOtherLines)
{
    writeAbc();
    // Comment lines, other sections and extra keys are placed around the two keys to check that a
    // close rewrites only base and Name.
    writeSettings("; settings\n[other]\nkey=1\n[param]\nbase=" + folder().toUtf8() +
                  "\nName=Old\nextra=x\n");
    start();
    form->LabeledEdit1->setText(QStringLiteral("/data/phones/"));
    form->LabeledEdit2->setText(QStringLiteral("Завод"));
    EXPECT_TRUE(form->close());
    // Other lines keep their place and order, and the name is written in 1251.
    EXPECT_EQ(readSettings(), "; settings\n[other]\nkey=1\n[param]\nbase=/data/phones/\nName=" +
                                  Cp1251::fromUnicode(QStringLiteral("Завод")) + "\nextra=x\n");
}

// A settings file that cannot be written keeps the window open; a later close tries again.
TEST_F(EditorTest, FailedSaveKeepsTheWindowOpen)
{
    writeAbc();
    start();
    // A folder at the settings path makes the write fail.
    ASSERT_TRUE(QDir().mkdir(settingsPath())); // a folder in the file's place cannot be written
    // close() returns false when the save fails, which keeps the window open.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], ("Unable to write to " + settingsPath() + ".").toStdString());
    ASSERT_TRUE(QDir().rmdir(settingsPath()));
    EXPECT_TRUE(form->close());
    // The retry succeeds once the folder is gone and adds no message.
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_TRUE(readSettings().startsWith("[param]\nbase="));
}

TEST_F(EditorTest, ReadOnlySettingsFileKeepsTheWindowOpen)
{
    writeAbc();
    const QByteArray stored = "[param]\nbase=" + folder().toUtf8() + "\nName=Old\n";
    writeSettings(stored);
    // Where a file cannot be made read-only, the test is skipped rather than failed.
    if (!makeReadOnly(settingsPath().toStdString()))
        GTEST_SKIP() << "no way to make a file read-only here";
    start();
    form->LabeledEdit2->setText(QStringLiteral("New"));
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], ("Unable to write to " + settingsPath() + ".").toStdString());
    // The refused write leaves the file byte for byte as stored.
    EXPECT_EQ(readSettings(), stored);
}

// After an engine location error nothing was read from the settings file: a close keeps
// the stored values and writes only what the user changed.
TEST_F(EditorTest, EngineLocationErrorKeepsStoredSettings)
{
    writeAbc();
    const QByteArray stored = "[param]\nbase=/stored/folder/\nName=Stored\n";
    writeSettings(stored);
    // A DLLPATH stored as a dword is the wrong data type, which makes the engine fail while
    // locating itself.
    writeStore(QStringLiteral("DLLPATH=dword:5"));
    start();
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "Invalid data type for 'DLLPATH'"); // a final quote gets no "."
    EXPECT_TRUE(errorsWhileShown().empty()) << "the error box comes before the window";
    // The boxes stay empty because the settings were never read.
    EXPECT_TRUE(form->LabeledEdit1->text().isEmpty());
    EXPECT_TRUE(form->LabeledEdit2->text().isEmpty());
    EXPECT_FALSE(form->Table1->Active());
    for (int i = nbFirst; i <= nbRefresh; ++i)
        EXPECT_FALSE(form->DBNavigator1->button(TNavigateBtn(i))->isEnabled()) << i;

    EXPECT_TRUE(form->close());
    // Closing with empty, untouched boxes leaves the stored file as it was.
    EXPECT_EQ(readSettings(), stored);

    form.reset();
    start();
    clickBox(form->LabeledEdit2);
    type(QStringLiteral("New name"));
    EXPECT_TRUE(form->close());
    // Only the changed name is written; base keeps its stored value.
    EXPECT_EQ(readSettings(), "[param]\nbase=/stored/folder/\nName=New name\n");
}

struct FolderChoice
{
    const char *name;
    bool accepted;
    const char *chosen;    // the dialog's answer; "%F" stands for the program folder
    const char *folderBox; // afterwards
};

class FolderButton : public EditorTest, public ::testing::WithParamInterface<FolderChoice>
{
};

TEST_P(FolderButton, PutsTheChosenFolderIntoTheBox)
{
    const FolderChoice c = GetParam();
    writeAbc();
    start();
    std::vector<TOpenDialog::Request> asked;
    // setPresenter swaps the file dialog for this lambda, which records each request and returns
    // the case's answer; it returns the previous presenter.
    auto previous = TOpenDialog::setPresenter([&](const TOpenDialog::Request &r) {
        asked.push_back(r);
        return TOpenDialog::Answer{c.accepted, QString::fromUtf8(c.chosen)};
    });
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    // The old presenter is restored before any ASSERT can return early, so no later test calls a
    // lambda holding references to dead locals.
    TOpenDialog::setPresenter(previous);
    ASSERT_EQ(asked.size(), 1u);
    // The dialog proposes the file name in this mixed case.
    EXPECT_EQ(asked[0].fileName, QStringLiteral("TelBASE.DBF"));
    EXPECT_EQ(asked[0].nameFilter, QStringLiteral("База справочника номеров (Telbase.dbf)"));
    EXPECT_EQ(asked[0].initialDir, folder());
    // The box gets the chosen file's folder with a trailing separator, even for a missing file;
    // after a cancel it keeps its value.
    EXPECT_EQ(form->LabeledEdit1->text(),
              QString::fromUtf8(c.folderBox).replace(QStringLiteral("%F"), folder()));
    // The open table is not touched.
    EXPECT_EQ(form->Table1->TableName(), folder() + QStringLiteral("Telbase.dbf"));
    EXPECT_EQ(gridNames(), "Alpha,Bravo,Charlie");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderButton,
    ::testing::Values(FolderChoice{"Confirmed", true, "/data/phones/Telbase.dbf", "/data/phones/"},
                      FolderChoice{"MissingFile", true, "/data/new/Other.dbf", "/data/new/"},
                      FolderChoice{"Cancelled", false, "", "%F"}),
    [](const auto &info) { return std::string(info.param.name); });

// A read-only table opens without a message and takes no changes.
TEST_F(EditorTest, ReadOnlyTableTakesNoChanges)
{
    writeAbc();
    if (!makeReadOnly(tablePath()))
        GTEST_SKIP() << "no way to make a file read-only here";
    start();
    // The engine reports that the read-only file cannot be modified.
    ASSERT_FALSE(form->Table1->CanModify());
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(gridNames(), "Alpha,Bravo,Charlie");
    // Every button that changes data is disabled, while navigation stays enabled.
    for (TNavigateBtn b : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel})
        EXPECT_FALSE(form->DBNavigator1->button(b)->isEnabled()) << b;
    EXPECT_TRUE(form->DBNavigator1->button(nbNext)->isEnabled());
    // Typing, Insert, Ctrl+Delete and a Down past the last entry are all ignored here.
    type(QStringLiteral("Zed"));
    key(Qt::Key_Insert);
    key(Qt::Key_Delete, Qt::ControlModifier);
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Down);
    key(Qt::Key_F2);
    // F2 still opens the cell editor on Charlie, the last entry.
    EXPECT_TRUE(editing()->editorMode());
    type(QStringLiteral("more"));
    // Typed text is not taken, so the cell keeps its value.
    EXPECT_EQ(editing()->inplaceEditor()->text(), QStringLiteral("Charlie"));
    EXPECT_EQ(state(), dsBrowse);
    EXPECT_EQ(form->Table1->RecordCount(), 3);
    // Ctrl+Delete asked for no confirmation, since nothing could be deleted.
    EXPECT_TRUE(confirmations.empty());
    EXPECT_TRUE(errors().empty()) << errors().front();
}

} // namespace
