/*
 * Drives the Qt phone directory viewer end to end with GoogleTest. Most tests write a five-entry
 * dbf table into the fixture's program folder, start the main window and its hidden About window,
 * and then act through key, mouse and context-menu events. The checks read back the SQL lines held
 * by Query1, the grid model, the five search boxes, and the messages the fixture's error-box
 * recorder collected in `shown`. Parameterized suites cover start-up settings, engine location
 * store failures, searches, failed number searches and the ways of copying an entry. Other tests
 * cover layout, tab order, screen readers, the About box and the folder the engine module loads
 * from.
 */
#include "Unit1.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "about.h"
#include "builtengine.h"
#include "cp1251.h"
#include "engineloader.h"
#include "errorbox.h"
#include "failingstore.h"
#include "layoutrules.h"
#include "programfixture.h"
#include "screenreader.h"
#include "tinydbf_qt.h"

namespace {

// This is "Телефонный справочник " followed by the default word "организации", the same caption
// the settings cases expect when no name is given. The form keeps it when start-up stops before
// the settings.
const QString kDesignTitle = QStringLiteral("Телефонный справочник организации");

// The directory the tests search. O'Neil carries a quote in the name.
const std::vector<tinydbf::Row> kEntries = {
    {{QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Бухгалтерия"),
      QStringLiteral("Главный бухгалтер"), QStringLiteral("12"), QStringLiteral("101"),
      QStringLiteral("2223344"), QStringLiteral("89001112233")}},
    {{QStringLiteral("Петров Пётр Петрович"), QStringLiteral("Отдел кадров"),
      QStringLiteral("Инспектор"), QStringLiteral("15"), QStringLiteral("205"),
      QStringLiteral("2147483647"), QString()}},
    {{QStringLiteral("O'Neil John"), QStringLiteral("Sales"), QStringLiteral("Manager"),
      QStringLiteral("7"), QStringLiteral("300"), QStringLiteral("5550001"), QString()}},
    {{QStringLiteral("Абрамова Анна Сергеевна"), QStringLiteral("Бухгалтерия"),
      QStringLiteral("Кассир"), QStringLiteral("12"), QStringLiteral("102"),
      QStringLiteral("2223345"), QString()}},
    {{QStringLiteral("Сидорова Ивета"), QStringLiteral("Отдел кадров"),
      QStringLiteral("Специалист"), QStringLiteral("16"), QStringLiteral("206"),
      QStringLiteral("2223399"), QString()}},
};

// Each test: the programs' fixture (a program folder of its own, the engine location store
// naming the build's engine folder, recorders for the error box) and the viewer's table.
class ViewerFixture : public ProgramFixture
{
protected:
    // AboutBox was created with Form1 as its parent, so here only its pointer is cleared. Clearing
    // both globals keeps later tests from reaching deleted windows.
    void TearDown() override
    {
        delete Form1;
        Form1 = nullptr;
        AboutBox = nullptr;
        ProgramFixture::TearDown();
    }

    // A folder passed in must end with a separator, because the file name is appended directly:
    // "it's/" gives "it's/TelBase.dbf".
    void writeTable(const QString &tableFolder = QString())
    {
        const QString at = tableFolder.isEmpty() ? folder() : tableFolder;
        QDir().mkpath(at);
        tinydbf::writeTable(at + QStringLiteral("TelBase.dbf"), tinydbf::directoryFields(),
                            kEntries);
    }

    // The program start: the main window, then the hidden About window.
    void start()
    {
        // The About window is created after the main window and with it as parent, then left
        // hidden until the About button opens it.
        Form1 = new TForm1;
        AboutBox = new TAboutBox(Form1);
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }

    // One string per line of the statement the form last built, for example the select line then
    // "ORDER BY FIO".
    QStringList lines() const { return Form1->Query1->SQL.Lines(); }

    // The path goes between single quotes as given, so callers that expect a quoted path double
    // its quotes first.
    QString selectLine(const QString &path) const
    {
        return QStringLiteral("select * from '") + path + QStringLiteral("'");
    }

    // The FIO column as the grid shows it, top to bottom.
    QStringList names() const
    {
        QStringList out;
        const QAbstractItemModel *model = Form1->DBGrid1->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }

    // Returned in box order; an expectation of QStringList(5) means that all five boxes are empty.
    QStringList boxes() const
    {
        return {Form1->Edit1->text(), Form1->Edit2->text(), Form1->Edit3->text(),
                Form1->Edit4->text(), Form1->Edit5->text()};
    }

    // The number is 1-based, 1 for Edit1 through 5 for Edit5; any other value indexes outside the
    // array.
    TEdit *box(int number) const
    {
        TEdit *all[] = {Form1->Edit1, Form1->Edit2, Form1->Edit3, Form1->Edit4, Form1->Edit5};
        return all[number - 1];
    }

    // Enter pressed and released in a box, as the user does it.
    void enterIn(TEdit *edit, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The focus is set first so that the keys reach this box; keyClick then sends both the
        // press and the release.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return, modifiers);
    }

    // Types text key by key, as the keyboard sends it (any letters, Cyrillic included).
    static void typeText(QWidget *widget, const QString &text)
    {
        // Letters send their upper-case code point as the key, a blank sends Key_Space and
        // anything else sends its code point. Each event carries the character itself as text, so
        // 'Ж' arrives with the key and text of Ж.
        for (const QChar c : text) {
            const int key = c.isLetter()            ? c.toUpper().unicode()
                            : c == QLatin1Char(' ') ? int(Qt::Key_Space)
                                                    : c.unicode();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &release);
        }
    }

    // Gives every box a value, with digits in the number boxes, so a test can show that a search
    // empties the other four.
    void fillAllBoxes()
    {
        Form1->Edit1->setText(QStringLiteral("a"));
        Form1->Edit2->setText(QStringLiteral("b"));
        Form1->Edit3->setText(QStringLiteral("1"));
        Form1->Edit4->setText(QStringLiteral("2"));
        Form1->Edit5->setText(QStringLiteral("3"));
    }
};

// ---- Start-up -------------------------------------------------------------------------

TEST_F(ViewerFixture, NoSettingsListsEveryEntryOrderedByName)
{
    writeTable();
    start();
    // The streamed text is built only when the check fails, so shown[0] is read only when a
    // message exists.
    EXPECT_TRUE(shown.empty()) << shown[0].text.toStdString();
    EXPECT_EQ(Form1->caption(), kDesignTitle);
    // With no settings file, the table is looked for in the program folder.
    EXPECT_EQ(TablePath(), folder() + QStringLiteral("TelBase.dbf"));
    EXPECT_EQ(lines(), (QStringList{selectLine(folder() + QStringLiteral("TelBase.dbf")),
                                    QStringLiteral("ORDER BY FIO")}));
    EXPECT_TRUE(Form1->Query1->Active());
    const QStringList shownNames = names();
    EXPECT_EQ(shownNames.size(), int(kEntries.size()));
    EXPECT_TRUE(shownNames.contains(QStringLiteral("O'Neil John")));
    // Ordered by name: the Russian names in their alphabetical order.
    QStringList russian;
    // Only the Cyrillic names are checked for order, so where the Latin name sorts among them does
    // not matter.
    for (const QString &name : shownNames)
        if (name.at(0).script() == QChar::Script_Cyrillic)
            russian << name;
    EXPECT_EQ(russian, (QStringList{QStringLiteral("Абрамова Анна Сергеевна"),
                                    QStringLiteral("Иванов Иван Иванович"),
                                    QStringLiteral("Петров Пётр Петрович"),
                                    QStringLiteral("Сидорова Ивета")}));
    // Five empty strings: start-up leaves every search box blank, and the grid, not a box, takes
    // the focus.
    EXPECT_EQ(boxes(), QStringList(5));
    EXPECT_TRUE(Form1->DBGrid1->hasFocus());
}

// Each case gives a settings file, the caption word and table path it should produce, and whether
// the first listing opens.
struct SettingsCase
{
    const char *label;
    const char *ini;       // %F stands for the program folder
    const char *title;     // the organization name shown after the fixed words
    const char *tablePath; // %F stands for the program folder
    // Set only where a table exists at the resulting path; otherwise one "Table does not exist"
    // message is expected.
    bool opens;
};

// Failure output and parameter names then show the label instead of the struct's bytes.
void PrintTo(const SettingsCase &c, std::ostream *os)
{
    *os << c.label;
}

class StartupSettings : public ViewerFixture, public ::testing::WithParamInterface<SettingsCase>
{
};

TEST_P(StartupSettings, TitleTablePathAndFirstListing)
{
    const SettingsCase &c = GetParam();
    // A table is written both in the program folder and in a folder whose name has a quote, so
    // each case that opens finds one.
    writeTable();
    QDir().mkpath(folder() + QStringLiteral("it's/"));
    writeTable(folder() + QStringLiteral("it's/"));
    // The settings are written as cp1251 bytes, with %F replaced by the program folder before
    // encoding.
    writeSettings(
        Cp1251::fromUnicode(QString::fromUtf8(c.ini).replace(QStringLiteral("%F"), folder())));
    start();
    const QString path = QString::fromUtf8(c.tablePath).replace(QStringLiteral("%F"), folder());
    EXPECT_EQ(Form1->caption(),
              QStringLiteral("Телефонный справочник ") + QString::fromUtf8(c.title));
    EXPECT_EQ(TablePath(), path);
    QString quoted = path;
    // Single quotes in the path are doubled inside the SQL literal, so "it's/" becomes "it''s/".
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    EXPECT_EQ(lines(), (QStringList{selectLine(quoted), QStringLiteral("ORDER BY FIO")}));
    EXPECT_EQ(boxes(), QStringList(5));
    EXPECT_EQ(Form1->Query1->Active(), c.opens);
    if (c.opens) {
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(names().size(), int(kEntries.size()));
    } else {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text,
                  QStringLiteral("Table does not exist.\nTable: ") + path + QLatin1Char('.'));
        EXPECT_EQ(Form1->DBGrid1->model()->rowCount(), 0);
    }
}

// BaseWithoutSeparator shows that the base is used as a bare prefix: "%Fdata" plus "TelBase.dbf"
// gives "%FdataTelBase.dbf". An empty base leaves only the file name, and section and key names
// match regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupSettings,
    ::testing::Values(SettingsCase{"NameFromSettings", "[param]\nname=Завод\n", "Завод",
                                   "%FTelBase.dbf", true},
                      SettingsCase{"EmptyNameGivesTheDefault", "[param]\nname=\n", "организации",
                                   "%FTelBase.dbf", true},
                      SettingsCase{"NamesWithoutRegardToCase", "[PARAM]\nNAME=Завод\nBASE=%F\n",
                                   "Завод", "%FTelBase.dbf", true},
                      SettingsCase{"BaseWithoutSeparator", "[param]\nbase=%Fdata\n", "организации",
                                   "%FdataTelBase.dbf", false},
                      SettingsCase{"BaseWithoutTable", "[param]\nbase=%Fnowhere/\n", "организации",
                                   "%Fnowhere/TelBase.dbf", false},
                      SettingsCase{"EmptyBaseGivesTheBareFileName", "[param]\nbase=\n",
                                   "организации", "TelBase.dbf", false},
                      SettingsCase{"QuoteInTheBaseFolder", "[param]\nbase=%Fit's/\n", "организации",
                                   "%Fit's/TelBase.dbf", true}),
    [](const ::testing::TestParamInfo<SettingsCase> &info) { return info.param.label; });

TEST_F(ViewerFixture, MissingTableThenCancelFilterListsItOnceInPlace)
{
    // No table is written before start, so the first listing fails with one message while the
    // caption stays as designed.
    start();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Table does not exist.\nTable: ") + folder() +
                                 QStringLiteral("TelBase.dbf."));
    EXPECT_FALSE(Form1->Query1->Active());
    EXPECT_EQ(Form1->caption(), kDesignTitle);
    writeTable();
    // The cancel-filter button rebuilds the statement over the same path and opens it; the count
    // of messages stays at one.
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(Form1->Query1->Active());
    EXPECT_EQ(names().size(), int(kEntries.size()));
}

// Where the engine location store fails: nowhere, at a read after the key was opened, at a
// write.
enum class StoreFault { None, ReadAfterOpen, Write };

// storeLine is a line written to the engine location store, and message is the one error start-up
// must show.
struct LocationCase
{
    const char *label;
    const char *storeLine;
    StoreFault fault;
    const char *message;
};

void PrintTo(const LocationCase &c, std::ostream *os)
{
    *os << c.label;
}

class EngineLocationErrors : public ViewerFixture,
                             public ::testing::WithParamInterface<LocationCase>
{
};

TEST_P(EngineLocationErrors, StopTheStartUpBeforeTheSettings)
{
    const LocationCase &c = GetParam();
    writeTable();
    // A name in the settings lets the test show that they were never read, since the caption stays
    // as designed.
    writeSettings(Cp1251::fromUnicode(QStringLiteral("[param]\nname=Завод\n")));
    writeStore(QString::fromUtf8(c.storeLine));
    FailingStoreAccess store;
    store.failLoadAfterFirst = c.fault == StoreFault::ReadAfterOpen;
    store.failSave = c.fault == StoreFault::Write;
    // The failing store access is installed only for faulted cases and is removed at the end so
    // other tests use the normal one.
    if (c.fault != StoreFault::None)
        setStoreFileAccessForTesting(&store);
    start();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(Form1->caption(), kDesignTitle);
    // Start-up stopped before the table path was set, so the path is empty and no statement was
    // built.
    EXPECT_TRUE(TablePath().isEmpty());
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_FALSE(Form1->Query1->Active());
    EXPECT_TRUE(Form1->isVisible());

    // A later cancel builds its statement over the empty table path and fails to open.
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(lines(),
              (QStringList{QStringLiteral("select * from ''"), QStringLiteral("ORDER BY FIO")}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, QStringLiteral("Table does not exist.\nTable: "));
    EXPECT_FALSE(Form1->Query1->Active());
    setStoreFileAccessForTesting(nullptr);
}

// Number and binary values are rejected by type. A present string value fails on its read after
// the key was opened, and an empty string value leads start-up to write the entry, which the fault
// makes fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineLocationErrors,
    ::testing::Values(LocationCase{"NumberValue", "DLLPATH=dword:5", StoreFault::None,
                                   "Invalid data type for 'DLLPATH'"},
                      LocationCase{"BinaryValue", "DLLPATH=binary:01 02", StoreFault::None,
                                   "Invalid data type for 'DLLPATH'"},
                      LocationCase{"FailedRead", "DLLPATH=sz:/opt/dll/\\0",
                                   StoreFault::ReadAfterOpen, "Failed to get data for 'DLLPATH'"},
                      LocationCase{"FailedWrite", "DLLPATH=sz:", StoreFault::Write,
                                   "Failed to set data for 'DLLPATH'"}),
    [](const ::testing::TestParamInfo<LocationCase> &info) { return info.param.label; });

// ---- Searches -------------------------------------------------------------------------

struct SearchCase
{
    // The label names the generated test.
    const char *label;
    // Selects which search box gets the text, through box().
    int box;          // 1 .. 5
    // The text is set directly, so it can hold characters that typing into a number box would
    // drop.
    const char *text; // put into the box as typed or pasted text
    // The expected middle line of the statement, between the select line and ORDER BY.
    const char *condition;
    // The FIO column afterwards, top to bottom.
    std::vector<const char *> names; // the FIO column afterwards, in order
};

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.label;
}

class Searches : public ViewerFixture, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(Searches, StatementBoxesAndRows)
{
    const SearchCase &c = GetParam();
    writeTable();
    start();
    // Every box is filled first, so the expected boxes show that a search empties all but the one
    // searched.
    fillAllBoxes();
    box(c.box)->setText(QString::fromUtf8(c.text));
    enterIn(box(c.box));
    EXPECT_TRUE(shown.empty()) << shown[0].text.toStdString();
    QStringList expectedBoxes(5);
    expectedBoxes[c.box - 1] = QString::fromUtf8(c.text);
    EXPECT_EQ(boxes(), expectedBoxes);
    // A search gives a three-line statement: text boxes use like '%text%', while number boxes use
    // a parameter.
    EXPECT_EQ(lines(),
              (QStringList{selectLine(folder() + QStringLiteral("TelBase.dbf")),
                           QString::fromUtf8(c.condition), QStringLiteral("ORDER BY FIO")}));
    EXPECT_TRUE(Form1->Query1->Active());
    QStringList expectedNames;
    for (const char *name : c.names)
        expectedNames << QString::fromUtf8(name);
    EXPECT_EQ(names(), expectedNames);
}

// The number cases show how the box text converts: "007" finds room 7, "$10" is read as
// hexadecimal 16 and finds room 16, leading blanks are accepted, and 2147483647, the largest
// 32-bit integer, still matches. " Ив" matches only where a blank comes before "Ив".
INSTANTIATE_TEST_SUITE_P(
    Cases, Searches,
    ::testing::Values(
        SearchCase{"NameFragment", 1, "Петр", "where FIO like '%Петр%'", {"Петров Пётр Петрович"}},
        SearchCase{"BlankInsideThePattern",
                   1,
                   " Ив",
                   "where FIO like '% Ив%'",
                   {"Иванов Иван Иванович", "Сидорова Ивета"}},
        SearchCase{"QuoteInTheName", 1, "O'Neil", "where FIO like '%O''Neil%'", {"O'Neil John"}},
        SearchCase{"DepartmentFragment",
                   2,
                   "кадров",
                   "where Otdel like '%кадров%'",
                   {"Петров Пётр Петрович", "Сидорова Ивета"}},
        SearchCase{"NothingMatches", 2, "Склад", "where Otdel like '%Склад%'", {}},
        SearchCase{"RoomNumber",
                   3,
                   "12",
                   "where kab=:kab",
                   {"Абрамова Анна Сергеевна", "Иванов Иван Иванович"}},
        SearchCase{"LeadingZeros", 3, "007", "where kab=:kab", {"O'Neil John"}},
        SearchCase{"PastedHexadecimal", 3, "$10", "where kab=:kab", {"Сидорова Ивета"}},
        SearchCase{
            "PastedLeadingBlanks", 4, "  205", "where nvnutr=:nvnutr", {"Петров Пётр Петрович"}},
        SearchCase{
            "LargestInteger", 5, "2147483647", "where ngorod=:ngorod", {"Петров Пётр Петрович"}},
        SearchCase{"NumberNobodyHas", 5, "1", "where ngorod=:ngorod", {}}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return info.param.label; });

TEST_F(ViewerFixture, EmptyFragmentBoxSearchesWithTwoPercentSigns)
{
    writeTable();
    start();
    fillAllBoxes();
    // Unlike a number box, an empty text box is no error: the pattern becomes just the two percent
    // signs.
    Form1->Edit2->clear();
    enterIn(Form1->Edit2);
    EXPECT_EQ(boxes(), QStringList(5));
    EXPECT_EQ(lines().value(1), QStringLiteral("where Otdel like '%%'"));
}

// The label names the test; box is 1-based as in box().
struct FailedNumberCase
{
    const char *label;
    int box;
    const char *text;
    // The statement's second line, built before the conversion fails.
    const char *condition;
};

void PrintTo(const FailedNumberCase &c, std::ostream *os)
{
    *os << c.label;
}

class FailedNumberSearches : public ViewerFixture,
                             public ::testing::WithParamInterface<FailedNumberCase>
{
};

TEST_P(FailedNumberSearches, StopAfterTheConditionLineWithTheQueryClosed)
{
    const FailedNumberCase &c = GetParam();
    writeTable();
    start();
    // The other boxes are filled so the test can show they are still emptied when the number
    // fails.
    fillAllBoxes();
    const QString text = QString::fromUtf8(c.text);
    box(c.box)->setText(text);
    enterIn(box(c.box));
    // The message quotes the box text exactly, including any blanks.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("'%1' is not a valid integer value.").arg(text));
    QStringList expectedBoxes(5);
    expectedBoxes[c.box - 1] = text;
    EXPECT_EQ(boxes(), expectedBoxes);
    // The statement has the condition line but no ORDER BY, so the failure comes after the
    // condition and before the order. The query stays closed and the focus stays in the box.
    EXPECT_TRUE(box(c.box)->hasFocus());
    EXPECT_EQ(lines(), (QStringList{selectLine(folder() + QStringLiteral("TelBase.dbf")),
                                    QString::fromUtf8(c.condition)}));
    EXPECT_FALSE(Form1->Query1->Active());
    EXPECT_EQ(Form1->DBGrid1->model()->rowCount(), 0);

    // Nothing of it lingers: the next search builds its statement from the start.
    Form1->Edit1->setText(QStringLiteral("Петр"));
    enterIn(Form1->Edit1);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(lines().size(), 3);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Петров Пётр Петрович")});
}

// Each case fails to convert. 2147483648 is one past the largest 32-bit integer, and a trailing
// blank fails although leading blanks pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedNumberSearches,
    ::testing::Values(FailedNumberCase{"EmptyBox", 3, "", "where kab=:kab"},
                      FailedNumberCase{"AboveTheLargestInteger", 4, "2147483648",
                                       "where nvnutr=:nvnutr"},
                      FailedNumberCase{"PastedLetters", 5, "12a", "where ngorod=:ngorod"},
                      FailedNumberCase{"PastedTrailingBlank", 5, "12 ", "where ngorod=:ngorod"},
                      FailedNumberCase{"TwoSigns", 3, "+-1", "where kab=:kab"}),
    [](const ::testing::TestParamInfo<FailedNumberCase> &info) { return info.param.label; });

TEST_F(ViewerFixture, KeysOtherThanEnterChangeNothing)
{
    writeTable();
    start();
    // The statement is saved before the keys so the test can show that only Enter builds one.
    const QStringList before = lines();
    Form1->Edit3->setText(QStringLiteral("12"));
    Form1->Edit1->setFocus();
    typeText(Form1->Edit1, QStringLiteral("Ив"));
    // Neither Escape nor the arrow key clears a box or starts a search.
    QTest::keyClick(Form1->Edit1, Qt::Key_Escape);
    QTest::keyClick(Form1->Edit1, Qt::Key_Left);
    EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("Ив"));
    EXPECT_EQ(Form1->Edit3->text(), QStringLiteral("12"));
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(names().size(), int(kEntries.size()));
}

TEST_F(ViewerFixture, EnterWithModifiersSearchesLikePlainEnter)
{
    writeTable();
    start();
    for (Qt::KeyboardModifier modifier :
         {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        Form1->Edit1->setText(QStringLiteral("Петр"));
        // Edit2 gets text each round so the test can show that the modified Enter still clears the
        // other boxes.
        Form1->Edit2->setText(QStringLiteral("x"));
        enterIn(Form1->Edit1, modifier);
        EXPECT_EQ(Form1->Edit2->text(), QString());
        EXPECT_EQ(lines().value(1), QStringLiteral("where FIO like '%Петр%'"));
        EXPECT_EQ(names(), QStringList{QStringLiteral("Петров Пётр Петрович")});
    }
}

TEST_F(ViewerFixture, HoldingEnterSearchesOnceOnRelease)
{
    writeTable();
    start();
    int opens = 0;
    TQuery *query = Form1->Query1;
    // Counts the query's changes into the active state, one for each time it opens.
    QObject::connect(query, &TDataSet::StateChanged, query, [&opens, query] {
        if (query->Active())
            ++opens;
    });
    TEdit *edit = Form1->Edit1;
    edit->setText(QStringLiteral("Петр"));
    edit->setFocus();
    // Builds Return events by hand because the autorepeat flag must be set; QTest cannot set it.
    const auto send = [edit](QEvent::Type type, bool autoRepeat) {
        QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
        QApplication::sendEvent(edit, &event);
    };
    send(QEvent::KeyPress, false);
    // Repeated press and release pairs flagged as autorepeat must not search.
    for (int i = 0; i < 5; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    EXPECT_EQ(opens, 0);
    // Only the final release, which is not an autorepeat, searches, and it does so once.
    send(QEvent::KeyRelease, false);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Петров Пётр Петрович")});
}

TEST_F(ViewerFixture, EnterThatClosesTheErrorBoxDoesNotSearchAgain)
{
    writeTable();
    start();
    // The real message box is used so that its own handling of Enter is in play.
    setErrorBoxPresenter(nullptr); // the real box, closed by Enter as the user does it
    QStringList boxTexts;
    QTimer closer;
    closer.setInterval(10);
    // Every 10 ms the timer looks for a visible modal message box, records its text and sends only
    // a key press, which closes it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxTexts << box->text();
        // The box closes on the press; the release comes once it is gone.
        QTest::keyPress(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
    });
    closer.start();

    TEdit *edit = Form1->Edit3;
    edit->setFocus();
    // The release of this click starts the search. The error box then runs modally until the timer
    // closes it.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(boxTexts, QStringList{QStringLiteral("'' is not a valid integer value.")});
    // The Enter that closed the box ends with a release on whatever has focus afterwards, or on
    // the edit if nothing has focus. That release must not search again.
    QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : edit,
                      Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(boxTexts.size(), 1);
    // Two lines, the select line and the condition, are still those of the failed search.
    EXPECT_EQ(lines().size(), 2); // the failed search's statement, not built again

    // Enter pressed in the box again searches again.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyRelease(edit, Qt::Key_Return);
    QTest::qWait(50);
    closer.stop();
    EXPECT_EQ(boxTexts.size(), 2);
}

TEST_F(ViewerFixture, NumberBoxesTakeOnlyTypedDigitsAndBackspace)
{
    writeTable();
    start();
    for (TEdit *edit : {Form1->Edit3, Form1->Edit4, Form1->Edit5}) {
        edit->setFocus();
        // From "1a 2-+Ж.3" the number boxes keep only 1, 2 and 3, and Backspace still removes the
        // last digit.
        typeText(edit, QStringLiteral("1a 2-+Ж.3"));
        EXPECT_EQ(edit->text(), QStringLiteral("123"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), QStringLiteral("12"));
    }
    Form1->Edit1->setFocus();
    // The name box takes every character typed, and no rejected key brings up a message.
    typeText(Form1->Edit1, QStringLiteral("1a 2-Ж"));
    EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("1a 2-Ж"));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ViewerFixture, CancelFilterEmptiesTheBoxesAndListsEverything)
{
    writeTable();
    start();
    Form1->Edit2->setText(QStringLiteral("кадров"));
    enterIn(Form1->Edit2);
    ASSERT_EQ(names().size(), 2);
    // Text typed but never searched is cleared by the cancel as well.
    Form1->Edit1->setText(QStringLiteral("typed, not searched"));
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(boxes(), QStringList(5));
    EXPECT_EQ(lines(), (QStringList{selectLine(folder() + QStringLiteral("TelBase.dbf")),
                                    QStringLiteral("ORDER BY FIO")}));
    EXPECT_EQ(names().size(), int(kEntries.size()));
    // After the cancel the list is complete and its first row is current.
    EXPECT_EQ(Form1->DBGrid1->currentRow(), 0);
    // Also with no filter in force.
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(names().size(), int(kEntries.size()));
    EXPECT_TRUE(shown.empty());
}

// ---- The window -----------------------------------------------------------------------

TEST_F(ViewerFixture, TabOrderSkipsTheCancelFilterButton)
{
    writeTable();
    start();
    // Starting from the grid, Tab runs through the five boxes and the About button and comes back
    // to the grid. Backtab from the grid returns to the About button.
    QWidget *expected[] = {Form1->Edit1, Form1->Edit2,   Form1->Edit3,  Form1->Edit4,
                           Form1->Edit5, Form1->BitBtn1, Form1->DBGrid1};
    ASSERT_TRUE(Form1->DBGrid1->hasFocus());
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->BitBtn1);
    // The cancel-filter button never takes the focus, so it is not in the Tab order.
    EXPECT_EQ(Form1->SpeedButton1->focusPolicy(), Qt::NoFocus);
}

TEST_F(ViewerFixture, LayoutOfTheControls)
{
    writeTable();
    start();
    // The window keeps a fixed size and place and has no maximize button.
    EXPECT_EQ(Form1->size(), QSize(782, 459));
    EXPECT_EQ(Form1->pos(), QPoint(186, 129));
    EXPECT_FALSE(Form1->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Form1->font().pixelSize(), 11);
    const struct
    {
        QWidget *control;
        QRect geometry;
        // The hint is also the tooltip; the empty hint means the About button has no tooltip.
        const char *hint;
    } layout[] = {
        {Form1->DBGrid1, QRect(0, 56, 785, 401), "Список телефонных номеров"},
        {Form1->Edit1, QRect(18, 8, 199, 21),
         "Для поиска введите фрагмент текста и нажмите \"Enter\""},
        {Form1->Edit2, QRect(220, 8, 141, 21),
         "Для поиска введите фрагмент текста и нажмите \"Enter\""},
        {Form1->Edit3, QRect(511, 8, 69, 21),
         "Для поиска введите номер (используйте только цифры) и нажмите \"Enter\""},
        {Form1->Edit4, QRect(584, 8, 72, 21),
         "Для поиска введите номер (используйте только цифры) и нажмите \"Enter\""},
        {Form1->Edit5, QRect(660, 7, 93, 21),
         "Для поиска введите номер (используйте только цифры) и нажмите \"Enter\""},
        {Form1->BitBtn1, QRect(384, 8, 83, 25), ""},
        {Form1->SpeedButton1, QRect(8, 32, 23, 22), "Отменить фильтр"},
    };
    for (const auto &item : layout) {
        EXPECT_EQ(item.control->geometry(), item.geometry) << item.hint;
        EXPECT_EQ(item.control->toolTip(), QString::fromUtf8(item.hint));
    }
    EXPECT_EQ(Form1->BitBtn1->text(), QStringLiteral("О программе"));
    // The cancel-filter button shows a 19 by 20 picture instead of text.
    EXPECT_EQ(Form1->SpeedButton1->glyph().size(), QSize(19, 20));
    EXPECT_EQ(Form1->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
}

// No control reaches outside the client area or lies over another, but the grid, which the
// layout makes 3 pixels wider than the client area and ends 2 pixels above its bottom. The
// five boxes stand in one row, Edit5 a pixel higher than the others.
TEST_F(ViewerFixture, ControlsStayInsideTheWindowAndApart)
{
    writeTable();
    start();
    const std::vector<NamedControl> boxesAndButtons = {
        {"Edit1", Form1->Edit1},
        {"Edit2", Form1->Edit2},
        {"Edit3", Form1->Edit3},
        {"Edit4", Form1->Edit4},
        {"Edit5", Form1->Edit5},
        {"BitBtn1", Form1->BitBtn1},
        {"SpeedButton1", Form1->SpeedButton1},
    };
    // Each helper returns the names of the controls that break its rule, so an empty list means
    // that none does.
    EXPECT_EQ(controlsOutsideTheClientArea(Form1, boxesAndButtons), QStringList());
    std::vector<NamedControl> all = boxesAndButtons;
    all.push_back({"DBGrid1", Form1->DBGrid1});
    EXPECT_EQ(overlappingControls(Form1, all), QStringList());

    // The grid is left out of the client-area check, which its size breaks. The form here is 782
    // by 459, so the grid at x 0 and 785 wide ends 3 pixels past the client width, and at y 56 and
    // 401 high ends at 457, 2 pixels above the bottom.
    const QRect grid = placeIn(Form1, Form1->DBGrid1);
    EXPECT_EQ(grid.left(), 0);
    EXPECT_EQ(grid.right() + 1, Form1->clientWidth() + 3);
    EXPECT_EQ(grid.bottom() + 1, Form1->clientHeight() - 2);
    for (TEdit *edit : {Form1->Edit2, Form1->Edit3, Form1->Edit4})
        EXPECT_EQ(edit->y(), Form1->Edit1->y());
    EXPECT_EQ(Form1->Edit5->y(), Form1->Edit1->y() - 1);
}

TEST_F(ViewerFixture, GridIsReadOnlyWithItsSevenColumns)
{
    writeTable();
    start();
    TDBGrid *grid = Form1->DBGrid1;
    // The options include dgConfirmDelete and dgCancelOnExit, while the grid itself is read-only.
    EXPECT_TRUE(grid->readOnly());
    EXPECT_EQ(grid->options(),
              TDBGridOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines |
                             dgTabs | dgRowSelect | dgConfirmDelete | dgCancelOnExit));
    const struct
    {
        const char *field;
        const char *title;
        Qt::Alignment alignment;
        // A width of 0 means the check expects the grid's default width for that column.
        int width; // 0: the field's default width
    } columns[] = {
        {"FIO", "ФИО", Qt::AlignHCenter, 200},
        {"OTDEL", "Отдел", Qt::AlignHCenter, 150},
        {"DOLJ", "Должность", Qt::AlignLeft, 150},
        {"KAB", "№ кабинета", Qt::AlignHCenter, 0},
        {"NVNUTR", "№ внутренний", Qt::AlignHCenter, 0},
        {"NGOROD", "№ городской", Qt::AlignHCenter, 100},
        {"NSOT", "№ сотовый", Qt::AlignLeft, 100},
    };
    ASSERT_EQ(grid->columns().size(), 7);
    for (int i = 0; i < 7; ++i) {
        const TColumn &column = grid->columns().at(i);
        EXPECT_EQ(column.fieldName, QString::fromLatin1(columns[i].field));
        EXPECT_EQ(column.title, QString::fromUtf8(columns[i].title));
        EXPECT_EQ(column.titleAlignment, columns[i].alignment);
        EXPECT_EQ(grid->columnWidth(i),
                  columns[i].width ? columns[i].width : grid->defaultColumnWidth(i));
    }
    // Numbers right, text left.
    const auto alignment = [&](int column) {
        return Qt::Alignment(grid->model()->index(0, column).data(Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignLeft);
    // The room and city columns align right, while the name and mobile number columns align left.
    EXPECT_EQ(alignment(3), Qt::AlignRight);
    EXPECT_EQ(alignment(5), Qt::AlignRight);
    EXPECT_EQ(alignment(6), Qt::AlignLeft);
}

// Where the columns lie follows from the grid's border, indicator and line widths, which are
// the platform's; what holds whatever they are: the columns lie left to right in their
// order, inside the window, and each search box starts over the column it searches.
TEST_F(ViewerFixture, SearchBoxesLieOverTheirColumns)
{
    writeTable();
    start();
    QHeaderView *titles = Form1->DBGrid1->horizontalHeader();
    // Returns the first and last pixel a column covers, in form coordinates, from the header
    // section's place in the viewport and the column width.
    const auto columnSpan = [&](int column) {
        const int left =
            titles->mapTo(Form1, QPoint(titles->sectionViewportPosition(column), 0)).x();
        return std::pair(left, left + Form1->DBGrid1->columnWidth(column) - 1);
    };
    // The first column starts to the right of the grid's left edge.
    EXPECT_GT(columnSpan(0).first, Form1->DBGrid1->x()); // after the border and the indicator
    for (int column = 1; column <= 3; ++column)
        EXPECT_GT(columnSpan(column).first, columnSpan(column - 1).second) << column;
    EXPECT_LT(columnSpan(3).first, Form1->clientWidth());
    // Each box starts over its column.
    const auto inside = [&](QWidget *w, int column) {
        // A control counts as over a column when its left edge falls within that column's pixels.
        const auto [left, right] = columnSpan(column);
        return w->x() >= left && w->x() <= right;
    };
    EXPECT_TRUE(inside(Form1->Edit1, 0));
    EXPECT_TRUE(inside(Form1->Edit2, 1));
    // The About button stands over the position column, which has no search box.
    EXPECT_TRUE(inside(Form1->BitBtn1, 2));
    // The number boxes follow in the order of their columns.
    EXPECT_LT(Form1->Edit3->x(), Form1->Edit4->x());
    EXPECT_LT(Form1->Edit4->x(), Form1->Edit5->x());
}

// ---- Screen readers and the clipboard ------------------------------------------------

TEST_F(ViewerFixture, ScreenReaderNamesEveryControlAndReadsTheGrid)
{
    writeTable();
    start();
    // An empty list means that every focusable control has an accessible name.
    EXPECT_EQ(unnamedFocusableControls(Form1), QStringList());
    // A search box by the title of the column it searches, described by its hint; a picture
    // button by its hint.
    const char *const textHint = "Для поиска введите фрагмент текста и нажмите \"Enter\"";
    const char *const numberHint =
        "Для поиска введите номер (используйте только цифры) и нажмите \"Enter\"";
    const struct
    {
        QWidget *control;
        const char *name;
        const char *description;
    } named[] = {
        {Form1->Edit1, "ФИО", textHint},
        {Form1->Edit2, "Отдел", textHint},
        {Form1->Edit3, "№ кабинета", numberHint},
        {Form1->Edit4, "№ внутренний", numberHint},
        {Form1->Edit5, "№ городской", numberHint},
        {Form1->SpeedButton1, "Отменить фильтр", "Очищает поля поиска и показывает весь список"},
        {Form1->BitBtn1, "О программе", "Название программы, версия и адреса разработчика"},
        {Form1->DBGrid1, "Список телефонных номеров",
         "Только для просмотра. Ctrl+C копирует текущую запись"},
    };
    for (const auto &item : named) {
        EXPECT_EQ(accessibleName(item.control), QString::fromUtf8(item.name));
        EXPECT_EQ(accessibleDescription(item.control), QString::fromUtf8(item.description))
            << item.name;
    }
    // For the search boxes the description is the tooltip itself.
    EXPECT_EQ(accessibleDescription(Form1->Edit1), Form1->Edit1->toolTip());
    EXPECT_EQ(accessibleDescription(Form1->Edit5), Form1->Edit5->toolTip());

    // The grid must offer a table interface, so a screen reader can read its rows and cells as a
    // table.
    QAccessibleTableInterface *table =
        QAccessible::queryAccessibleInterface(Form1->DBGrid1)->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), int(kEntries.size()));
    EXPECT_EQ(table->columnCount(), 7);
    // The row is looked up by name, since the order of the listing decides where the entry lands.
    const int row = names().indexOf(QStringLiteral("Иванов Иван Иванович"));
    ASSERT_GE(row, 0);
    QStringList cells;
    for (int column = 0; column < 7; ++column)
        cells << table->cellAt(row, column)->text(QAccessible::Name);
    EXPECT_EQ(cells,
              (QStringList{QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Бухгалтерия"),
                           QStringLiteral("Главный бухгалтер"), QStringLiteral("12"),
                           QStringLiteral("101"), QStringLiteral("2223344"),
                           QStringLiteral("89001112233")}));
    // Screen readers describe a column by its title.
    EXPECT_EQ(table->columnDescription(3), QStringLiteral("№ кабинета"));
}

// What the clipboard holds after copying Иванов's entry.
const QString kIvanovCopied = QStringLiteral(
    "Иванов Иван Иванович\tБухгалтерия\tГлавный бухгалтер\t12\t101\t2223344\t89001112233");

// The four ways the user can copy the current entry: the shortcut, a right-click menu, the menu
// key and Shift+F10.
enum class CopyWay { CtrlC, RightClickMenu, MenuKey, ShiftF10 };

struct CopyCase
{
    const char *name;
    CopyWay way;
};

void PrintTo(const CopyCase &c, std::ostream *os)
{
    *os << c.name;
}

class CopyEntry : public ViewerFixture, public ::testing::WithParamInterface<CopyCase>
{
protected:
    // The cell's rectangle is in the grid viewport's coordinates, the ones rightClick and the
    // clicks below use.
    QRect cellRect(int row, int column) const
    {
        TDBGrid *grid = Form1->DBGrid1;
        return grid->visualRect(grid->model()->index(row, column));
    }

    // A right click as the platform delivers it: the click, then the request for a context
    // menu at that point (to `w`, or to the grid's cells).
    static void rightClick(QPoint at, QWidget *w = nullptr)
    {
        // With no widget given, the point is in the grid viewport's coordinates.
        if (!w)
            w = Form1->DBGrid1->viewport();
        QTest::mouseClick(w, Qt::RightButton, {}, at);
        // QTest's click sends only the press and the release, so the request for the menu is sent
        // as its own event.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &request);
    }

    // Chooses the menu's item with the keyboard, as the user does.
    static void chooseCopyInTheMenu()
    {
        // The open popup must be the form's own menu. Down selects its single item and Return
        // triggers it.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu, Form1->PopupMenu1);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    }
};

TEST_P(CopyEntry, PutsTheCurrentEntryOnTheClipboard)
{
    writeTable();
    start();
    // The clipboard is preset so that a copy which does nothing fails the check.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    TDBGrid *grid = Form1->DBGrid1;
    const int row = names().indexOf(QStringLiteral("Иванов Иван Иванович"));
    ASSERT_GE(row, 0);
    grid->setFocus();
    switch (GetParam().way) {
    case CopyWay::CtrlC:
        // The click makes the row current; the whole row is copied whichever column was clicked.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(row, 2).center());
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        break;
    case CopyWay::RightClickMenu:
        // The right click makes the row current, as any click does, and the menu copies it.
        rightClick(cellRect(row, 1).center());
        EXPECT_EQ(grid->currentRow(), row);
        chooseCopyInTheMenu();
        break;
    case CopyWay::MenuKey: {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(row, 0).center());
        // A keyboard menu request at a fixed point still copies the current row, not the row under
        // that point.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                  grid->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(grid, &menuKey);
        chooseCopyInTheMenu();
        break;
    }
    case CopyWay::ShiftF10:
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(row, 0).center());
        QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
        chooseCopyInTheMenu();
        break;
    }
    EXPECT_EQ(QApplication::clipboard()->text(), kIvanovCopied);
    // Each way leaves no menu open afterwards.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Nothing else changes: the list, its statement and the current entry stay.
    EXPECT_EQ(grid->currentRow(), row);
    EXPECT_EQ(names().size(), int(kEntries.size()));
    // The statement keeps its two lines, the select line and ORDER BY, so copying starts no query.
    EXPECT_EQ(lines().size(), 2);
    EXPECT_TRUE(shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, CopyEntry,
                         ::testing::Values(CopyCase{"CtrlC", CopyWay::CtrlC},
                                           CopyCase{"RightClickMenu", CopyWay::RightClickMenu},
                                           CopyCase{"MenuKey", CopyWay::MenuKey},
                                           CopyCase{"ShiftF10", CopyWay::ShiftF10}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CopyEntry, MenuOffersCopyInRussianWithItsShortcut)
{
    writeTable();
    start();
    // The menu holds exactly one action, Copy1, with the platform's standard copy shortcut.
    ASSERT_EQ(Form1->PopupMenu1->actions().size(), 1);
    QAction *copy = Form1->PopupMenu1->actions().at(0);
    EXPECT_EQ(copy, Form1->Copy1);
    EXPECT_EQ(copy->text(), QStringLiteral("Копировать"));
    EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));
}

TEST_F(CopyEntry, FollowsTheColumnsAsTheUserArrangedThem)
{
    writeTable();
    start();
    TDBGrid *grid = Form1->DBGrid1;
    const int row = names().indexOf(QStringLiteral("Иванов Иван Иванович"));
    // moveSection moves the name column visually to the last place; the copied fields follow the
    // order on screen.
    grid->horizontalHeader()->moveSection(0, 6); // the name column dragged to the far right
    // Column 1 is still the department by its logical index, so the click makes the same row
    // current.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(row, 1).center());
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Бухгалтерия\tГлавный бухгалтер\t12\t101\t2223344\t89001112233"
                             "\tИванов Иван Иванович"));
}

TEST_F(CopyEntry, NothingBelowTheRowsOrWithoutAnEntry)
{
    writeTable();
    start();
    TDBGrid *grid = Form1->DBGrid1;
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Below the last row, or on the titles: no menu.
    const QRect last = cellRect(int(kEntries.size()) - 1, 0);
    // A right click 20 pixels below the last row's cell hits no row, so no menu opens.
    rightClick(QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // A right click on the column titles also opens no menu.
    rightClick(QPoint(30, 5), grid->horizontalHeader());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // A search that finds nobody leaves no current entry: Ctrl+C and the menu key copy nothing.
    Form1->Edit2->setText(QStringLiteral("Склад"));
    enterIn(Form1->Edit2);
    // A search that finds nobody leaves no current row, which the grid reports as -1.
    ASSERT_EQ(grid->currentRow(), -1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(ViewerFixture, AboutButtonShowsTheAboutWindowModallyAndChangesNothing)
{
    writeTable();
    start();
    Form1->Edit1->setText(QStringLiteral("Петр"));
    enterIn(Form1->Edit1);
    const QStringList before = lines();
    for (int round = 0; round < 2; ++round) {
        bool wasModal = false;
        // The zero timer runs inside the modal loop that the About click starts. It records
        // whether the About window is the modal one, then closes it with its button.
        QTimer::singleShot(0, AboutBox, [&] {
            wasModal = AboutBox->isVisible() && QApplication::activeModalWidget() == AboutBox;
            QTest::mouseClick(AboutBox->Button1, Qt::LeftButton);
        });
        // The click returns only after the About window has closed.
        QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(wasModal);
        EXPECT_FALSE(AboutBox->isVisible());
    }
    // Opening the About window twice changes neither the statement, the box text nor the listing.
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("Петр"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Петров Пётр Петрович")});
}

// ---- Where the engine is loaded from --------------------------------------------------------

// The store names a folder that every user may write, holding a module that marks its
// loading the moment it is loaded, as a planted library would; the program folder's dll/
// holds the engine. The viewer starts on that engine, and the planted one never runs.
TEST_F(ViewerFixture, PlantedEngineNeverRunsAndTheViewerStartsOnTheSafeOne)
{
    writeTable();
    const QString planted = folder() + QStringLiteral("planted");
    ASSERT_TRUE(QDir().mkpath(planted));
    // The marking module is copied in under the engine's file name, so loading from this folder
    // would leave a mark.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(MARKING_MODULE), planted + QStringLiteral("/libdbengine.so")));
    // Mode 0777 makes the planted folder writable by every user, while dll/ gets 0755.
    ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0777), 0);
    const QString dll = folder() + QStringLiteral("dll/");
    ASSERT_TRUE(QDir().mkpath(dll));
    ASSERT_EQ(::chmod(QFile::encodeName(dll).constData(), 0755), 0);
    ASSERT_TRUE(QFile::copy(builtEngineFolder() + QStringLiteral("libdbengine.so"),
                            dll + QStringLiteral("libdbengine.so")));
    writeStore(QStringLiteral("DLLPATH=sz:") + planted + QStringLiteral("/\\0"));
    // The store is read before start so the test can check that it is never rewritten.
    QFile store(folder() + QStringLiteral("machine.reg"));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray storeBefore = store.readAll();
    store.close();
    const QString mark = folder() + QStringLiteral("mark");
    // The mark path reaches the marking module through this variable; a file at that path means
    // the module ran.
    qputenv("FONVIK_TEST_LOAD_MARK", QFile::encodeName(mark));
    // As in the programs: the configured location, then the program folder's dll/.
    EngineLoader::instance().UseDefaultFolders();

    // Standard error is captured around start so the test can check the warning about the skipped
    // folder.
    testing::internal::CaptureStderr();
    start();
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    qunsetenv("FONVIK_TEST_LOAD_MARK");

    EXPECT_FALSE(QFile::exists(mark)) << "the planted module was loaded";
    // The module comes from the program folder's dll/, not from the configured location.
    EXPECT_EQ(EngineLoader::instance().ModulePath(), dll + QStringLiteral("libdbengine.so"));
    // The first error is streamed only when the check fails.
    EXPECT_TRUE(shown.empty()) << errors().front();
    EXPECT_EQ(names().size(), int(kEntries.size()));
    // The warning names the module, its folder and the folder's mode.
    EXPECT_EQ(said, QStringLiteral("Engine module %1/libdbengine.so is not loaded: %1 is writable "
                                   "by every user (mode 0777)\n")
                        .arg(planted));
    // The configured location is the administrator's: skipped, never rewritten.
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.readAll(), storeBefore);
}

} // namespace
