/*
 * Checks TTable against DBF files written into a fresh temporary folder, through the built engine.
 * TableFixture writes the directory table's fields and records and then opens the file. Each test
 * drives navigation, editing, posting or deletion, then compares the table's state, record number,
 * Bof/Eof flags and record count, and the live records read back from the file's bytes. A
 * parameterized suite plays short action lists, starting either from three live records (plus one
 * deleted) or from an empty table. The other tests cover pending values, conversion and engine
 * errors, table-name rules, letter case and Cyrillic paths, a read-only engine and record locks.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "builtengine.h"
#include "datasource.h"
#include "engineloader.h"
#include "exceptions.h"
#include "lockholder.h"
#include "raised.h"
#include "table.h"
#include "tinydbf_qt.h"

namespace {

// The FIO values of the live records, read from the file's bytes.
QStringList storedNames(const QString &path)
{
    // Reads the file directly rather than through the table, so the expectations show what was
    // really written, not what the open dataset caches.
    QStringList names;
    // Only column 0 of each live row is kept, which makes the expected lists short name sequences
    // such as A, B, C.
    for (const QStringList &row : tinydbf::liveTexts(path))
        names << row.at(0);
    return names;
}

// Each test gets a new fixture object, so each has its own temporary folder and its own closed
// TTable. writeTable must run before open(), because open() uses the m_path that writeTable sets.
class TableFixture : public testing::Test
{
protected:
    // Selects the built engine before any table is opened. The read-only test replaces this choice
    // with other engine folders.
    void SetUp() override { useBuiltEngine(); }

    // Writes the records with the directory table's field list and returns the path that open()
    // will use.
    QString writeTable(const std::vector<tinydbf::Row> &records)
    {
        // Always the same file name, which is safe only because each fixture has its own folder.
        m_path = m_dir.path() + QStringLiteral("/Telbase.dbf");
        tinydbf::writeTable(m_path, tinydbf::directoryFields(), records);
        return m_path;
    }

    // The name is set while the table is closed. RenamingAnOpenTableIsAnError shows that
    // SetTableName on an open table raises.
    void open()
    {
        m_table.SetTableName(m_path);
        m_table.Open();
    }

    // Removed with its contents when the fixture is destroyed, after m_table (members are
    // destroyed in reverse order).
    QTemporaryDir m_dir;
    QString m_path;
    TTable m_table;
};

// ---- The current entry's state machine -------------------------------------------------

struct StateCase
{
    const char *name;
    bool empty; // start from an empty table instead of A, B, C
    // Words understood by act; "row=N" and "FIO=text" carry an argument after their four-character
    // prefix.
    std::vector<const char *> actions;
    TDataSetState state;
    // Zero-based; the empty-table cases expect -1 while browsing.
    int recNo;
    bool bof;
    bool eof;
    // Counts a pending new entry too: "Insert" expects 4 while only A, B, C are stored.
    int recordCount;
    QStringList stored; // FIO of the live records in the file afterwards
};

// Lets gtest print only the case's name when it reports a failing parameter.
void PrintTo(const StateCase &c, std::ostream *os)
{
    *os << c.name;
}

class TableStateTest : public TableFixture, public testing::WithParamInterface<StateCase>
{
protected:
    void act(const QString &action)
    {
        // FAIL() only returns from act, so the loop in the test goes on with the remaining
        // actions; the test is still marked failed.
        if (action == u"first")
            m_table.First();
        else if (action == u"prior")
            m_table.Prior();
        else if (action == u"next")
            m_table.Next();
        else if (action == u"last")
            m_table.Last();
        else if (action == u"insert")
            m_table.Insert();
        else if (action == u"append")
            m_table.Append();
        else if (action == u"edit")
            m_table.Edit();
        else if (action == u"post")
            m_table.Post();
        else if (action == u"cancel")
            m_table.Cancel();
        else if (action == u"delete")
            m_table.Delete();
        else if (action.startsWith(u"row="))
            m_table.MoveTo(action.mid(4).toInt());
        else if (action.startsWith(u"FIO="))
            m_table.FieldByName(QStringLiteral("FIO"))->SetAsString(action.mid(4));
        else
            FAIL() << "unknown action " << action.toStdString();
    }
};

TEST_P(TableStateTest, ActionGivesStateAndFile)
{
    const StateCase &c = GetParam();
    // In the non-empty table the third record carries the true flag and never appears. RecordCount
    // stays 3 and the stored names stay A, B, C, so RecNo 2 means C.
    if (c.empty)
        writeTable({});
    else
        writeTable({{{"A", "", "", "1"}},
                    {{"B", "", "", "2"}},
                    {{"X", "", "", ""}, true},
                    {{"C", "", "", "3"}}});
    // Every case starts browsing on the first record, before any action is played.
    open();
    for (const char *action : c.actions)
        act(QString::fromUtf8(action));
    // All six checks run after the whole action list, so a case pins down only the final state,
    // not the steps in between.
    EXPECT_EQ(m_table.State(), c.state);
    EXPECT_EQ(m_table.RecNo(), c.recNo);
    EXPECT_EQ(m_table.Bof(), c.bof);
    EXPECT_EQ(m_table.Eof(), c.eof);
    EXPECT_EQ(m_table.RecordCount(), c.recordCount);
    EXPECT_EQ(storedNames(m_path), c.stored);
}

// The file content expected when no action reached the disk.
const QStringList ABC{"A", "B", "C"};

// Worked example, InsertPostGoesToTheEnd: "next" moves to B (RecNo 1), "insert" opens a new entry
// there (RecordCount 4, dsInsert), and "post" stores N after C, leaving RecNo 3 and the file A, B,
// C, N. EmptyEditInserts shows that Edit on an empty table becomes an insert, with nothing
// written. DeleteANewEntry only drops the unposted entry.
INSTANTIATE_TEST_SUITE_P(
    Actions, TableStateTest,
    testing::Values(
        StateCase{"Opened", false, {}, dsBrowse, 0, true, false, 3, ABC},
        StateCase{"Next", false, {"next"}, dsBrowse, 1, false, false, 3, ABC},
        StateCase{"PriorAtFirst", false, {"prior"}, dsBrowse, 0, true, false, 3, ABC},
        StateCase{"NextThenPrior", false, {"next", "prior"}, dsBrowse, 0, false, false, 3, ABC},
        StateCase{"Last", false, {"last"}, dsBrowse, 2, false, true, 3, ABC},
        StateCase{"NextAtLast", false, {"last", "next"}, dsBrowse, 2, false, true, 3, ABC},
        StateCase{"NextOntoLast", false, {"next", "next"}, dsBrowse, 2, false, false, 3, ABC},
        StateCase{
            "NextPastLast", false, {"next", "next", "next"}, dsBrowse, 2, false, true, 3, ABC},
        StateCase{"LastThenFirst", false, {"last", "first"}, dsBrowse, 0, true, false, 3, ABC},
        StateCase{"ClickOnRow", false, {"row=2"}, dsBrowse, 2, false, false, 3, ABC},
        StateCase{"Edit", false, {"edit"}, dsEdit, 0, true, false, 3, ABC},
        StateCase{"EditPost",
                  false,
                  {"edit", "FIO=Z", "post"},
                  dsBrowse,
                  0,
                  true,
                  false,
                  3,
                  {"Z", "B", "C"}},
        StateCase{
            "EditCancel", false, {"edit", "FIO=Z", "cancel"}, dsBrowse, 0, true, false, 3, ABC},
        StateCase{"EditedThenMoved",
                  false,
                  {"next", "edit", "FIO=Z", "next"},
                  dsBrowse,
                  2,
                  false,
                  false,
                  3,
                  {"A", "Z", "C"}},
        StateCase{
            "UntouchedEditThenMoved", false, {"edit", "next"}, dsBrowse, 1, false, false, 3, ABC},
        StateCase{"EditedThenClick",
                  false,
                  {"edit", "FIO=Z", "row=2"},
                  dsBrowse,
                  2,
                  false,
                  false,
                  3,
                  {"Z", "B", "C"}},
        StateCase{"Insert", false, {"next", "insert"}, dsInsert, 1, false, false, 4, ABC},
        StateCase{
            "InsertCancel", false, {"next", "insert", "cancel"}, dsBrowse, 1, false, false, 3, ABC},
        StateCase{"InsertPostGoesToTheEnd",
                  false,
                  {"next", "insert", "FIO=N", "post"},
                  dsBrowse,
                  3,
                  false,
                  false,
                  4,
                  {"A", "B", "C", "N"}},
        StateCase{"UntouchedInsertThenMoved",
                  false,
                  {"next", "insert", "next"},
                  dsBrowse,
                  2,
                  false,
                  false,
                  3,
                  ABC},
        StateCase{"InsertedThenInsertAgain",
                  false,
                  {"insert", "FIO=N", "insert"},
                  dsInsert,
                  3,
                  false,
                  false,
                  5,
                  {"A", "B", "C", "N"}},
        StateCase{"UntouchedInsertPosted",
                  false,
                  {"insert", "post"},
                  dsBrowse,
                  3,
                  false,
                  false,
                  4,
                  {"A", "B", "C", ""}},
        StateCase{"Append", false, {"append"}, dsInsert, 3, false, true, 4, ABC},
        StateCase{"AppendThenPrior", false, {"append", "prior"}, dsBrowse, 1, false, false, 3, ABC},
        StateCase{"AppendCancel", false, {"append", "cancel"}, dsBrowse, 2, false, true, 3, ABC},
        StateCase{"AppendPost",
                  false,
                  {"append", "FIO=N", "post"},
                  dsBrowse,
                  3,
                  false,
                  true,
                  4,
                  {"A", "B", "C", "N"}},
        StateCase{"AppendedThenFirst",
                  false,
                  {"append", "FIO=N", "first"},
                  dsBrowse,
                  0,
                  true,
                  false,
                  4,
                  {"A", "B", "C", "N"}},
        StateCase{"Delete", false, {"delete"}, dsBrowse, 0, false, false, 2, {"B", "C"}},
        StateCase{
            "DeleteLast", false, {"last", "delete"}, dsBrowse, 1, false, false, 2, {"A", "B"}},
        StateCase{"DeleteWhileEditing",
                  false,
                  {"edit", "FIO=Z", "delete"},
                  dsBrowse,
                  0,
                  false,
                  false,
                  2,
                  {"B", "C"}},
        StateCase{"DeleteANewEntry",
                  false,
                  {"insert", "FIO=N", "delete"},
                  dsBrowse,
                  0,
                  true,
                  false,
                  3,
                  ABC},
        StateCase{"EmptyOpened", true, {}, dsBrowse, -1, true, true, 0, {}},
        StateCase{"EmptyMoves", true, {"next", "last", "prior"}, dsBrowse, -1, true, true, 0, {}},
        StateCase{"EmptyEditInserts", true, {"edit"}, dsInsert, 0, false, false, 1, {}},
        StateCase{"EmptyInsertCancel", true, {"insert", "cancel"}, dsBrowse, -1, true, true, 0, {}},
        StateCase{"EmptyFirstEntry",
                  true,
                  {"insert", "FIO=N", "post"},
                  dsBrowse,
                  0,
                  false,
                  false,
                  1,
                  {"N"}},
        StateCase{
            "EmptyAppendThenPrior", true, {"append", "prior"}, dsBrowse, -1, true, true, 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Values of the current entry ---------------------------------------------------------

TEST_F(TableFixture, PendingValuesShowUntilPostedOrDropped)
{
    // One record whose fourth value, "12", is the kab field's text.
    writeTable({{{"Иванов", "Склад", "", "12"}}});
    open();
    TField *kab = m_table.FieldByName(QStringLiteral("kab"));
    EXPECT_EQ(kab->AsString(), QStringLiteral("12"));
    m_table.Edit();
    // The value is pending: the table reports Modified and the grid text shows it, but nothing is
    // written yet.
    kab->SetAsString(QStringLiteral("305"));
    EXPECT_TRUE(m_table.Modified());
    EXPECT_EQ(m_table.DisplayText(0, kab->Index()), QStringLiteral("305"));
    // Cancel clears Modified and brings back the stored "12".
    m_table.Cancel();
    EXPECT_FALSE(m_table.Modified());
    EXPECT_EQ(kab->AsString(), QStringLiteral("12"));
    m_table.Edit();
    // An empty string empties a number field; after Post it reads back as empty rather than as a
    // zero.
    kab->SetAsString(QString());
    m_table.FieldByName(QStringLiteral("FIO"))->SetAsString(QStringLiteral("Петров"));
    m_table.Post();
    EXPECT_EQ(kab->AsString(), QString());
    EXPECT_EQ(m_table.DisplayText(0, 0), QStringLiteral("Петров"));
    // Only after Post does the file hold the new name.
    EXPECT_EQ(storedNames(m_path), QStringList{"Петров"});
}

TEST_F(TableFixture, ConversionErrorKeepsTheEntryEditing)
{
    writeTable({{{"A", "", "", "12"}}, {{"B", "", "", "13"}}});
    open();
    m_table.Edit();
    m_table.FieldByName(QStringLiteral("FIO"))->SetAsString(QStringLiteral("Z"));
    // The failed conversion raises before any value changes. The checks below expect the entry to
    // stay in editing, KAB to keep 12, and the earlier pending FIO "Z" to survive.
    EXPECT_EQ(raisedMessage<EDatabaseError>([&] {
                  m_table.FieldByName(QStringLiteral("KAB"))->SetAsString(QStringLiteral("12a"));
              }),
              QStringLiteral("'12a' is not a valid integer value for field 'KAB'"));
    EXPECT_EQ(m_table.State(), dsEdit);
    EXPECT_EQ(m_table.FieldByName(QStringLiteral("KAB"))->AsString(), QStringLiteral("12"));
    EXPECT_EQ(m_table.FieldByName(QStringLiteral("FIO"))->AsString(), QStringLiteral("Z"));
}

TEST_F(TableFixture, SettingAFieldNeedsEditing)
{
    // A row with only the FIO value given.
    writeTable({{{"A"}}});
    open();
    // While browsing, a field refuses a new value until Edit or Insert is called.
    EXPECT_EQ(
        raisedMessage<EDatabaseError>([&] { m_table.Fields(0)->SetAsString(QStringLiteral("B")); }),
        QStringLiteral("Dataset not in edit or insert mode"));
}

TEST_F(TableFixture, EngineRefusalOnPostKeepsThePendingEntry)
{
    writeTable({{{"A", "", "", "12"}}});
    open();
    m_table.Edit();
    // A whole number that is valid but too wide for N(6): the engine refuses it.
    m_table.FieldByName(QStringLiteral("KAB"))->SetAsString(QStringLiteral("12345678"));
    // The field accepts the text, and the refusal comes from the engine only at Post.
    EXPECT_EQ(raisedMessage<EDBEngineError>([&] { m_table.Post(); }),
              QStringLiteral("Value 12345678 does not fit field 'KAB' (width 6, decimals 0)."));
    // After the refusal the entry is still being edited, and the rejected value is kept so the
    // user can correct it.
    EXPECT_EQ(m_table.State(), dsEdit);
    EXPECT_EQ(m_table.FieldByName(QStringLiteral("KAB"))->AsString(), QStringLiteral("12345678"));
    // A move tries the post first and stays when it fails.
    EXPECT_EQ(raisedMessage<EDBEngineError>([&] { m_table.Next(); }),
              QStringLiteral("Value 12345678 does not fit field 'KAB' (width 6, decimals 0)."));
    EXPECT_EQ(m_table.State(), dsEdit);
    // Cancel is the way out, and it restores the stored 12.
    m_table.Cancel();
    EXPECT_EQ(m_table.FieldByName(QStringLiteral("KAB"))->AsString(), QStringLiteral("12"));
}

TEST_F(TableFixture, RenamingAnOpenTableIsAnError)
{
    writeTable({{{"A"}}});
    open();
    EXPECT_EQ(raisedMessage<EDatabaseError>(
                  [&] { m_table.SetTableName(m_dir.path() + QStringLiteral("/other.dbf")); }),
              QStringLiteral("Cannot perform this operation on an open dataset"));
    // The failed rename leaves the old name in place.
    EXPECT_EQ(m_table.TableName(), m_path);
    m_table.Close();
    m_table.SetTableName(m_dir.path() + QStringLiteral("/other.dbf"));
    // Renaming is allowed once the table is closed. Opening a name with no file behind it raises
    // an engine error whose message ends with the full path.
    EXPECT_EQ(raisedMessage<EDBEngineError>([&] { m_table.Open(); }),
              QStringLiteral("Table does not exist.\nTable: ") + m_dir.path() +
                  QStringLiteral("/other.dbf"));
    // The failed open leaves the table inactive.
    EXPECT_FALSE(m_table.Active());
}

TEST_F(TableFixture, FileNameLetterCaseDoesNotMatter)
{
    // The file is written in upper case but opened by a mixed-case name; RecordCount 1 shows that
    // it was found.
    m_path = m_dir.path() + QStringLiteral("/TELBASE.DBF");
    tinydbf::writeTable(m_path, tinydbf::directoryFields(), {{{"A"}}});
    m_table.SetTableName(m_dir.path() + QStringLiteral("/Telbase.dbf"));
    m_table.Open();
    EXPECT_EQ(m_table.RecordCount(), 1);
}

TEST_F(TableFixture, FolderWithCyrillicName)
{
    // Only the folder name is Cyrillic here. The next test makes the file name Cyrillic as well,
    // in another letter case.
    QDir(m_dir.path()).mkdir(QStringLiteral("Справочник"));
    m_path = m_dir.path() + QStringLiteral("/Справочник/Telbase.dbf");
    tinydbf::writeTable(m_path, tinydbf::directoryFields(), {{{"Иванов"}}});
    open();
    EXPECT_EQ(m_table.DisplayText(0, 0), QStringLiteral("Иванов"));
}

// The path reaches the engine in 1251, as a statement's does, so a Cyrillic name is
// matched without regard to its letter case too.
TEST_F(TableFixture, CyrillicFileNameInAnotherLetterCase)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("Справочник"));
    m_path = m_dir.path() + QStringLiteral("/Справочник/ТЕЛЕФОНЫ.DBF");
    tinydbf::writeTable(m_path, tinydbf::directoryFields(), {{{"Иванов"}}});
    m_table.SetTableName(m_dir.path() + QStringLiteral("/Справочник/Телефоны.dbf"));
    m_table.Open();
    EXPECT_EQ(m_table.DisplayText(0, 0), QStringLiteral("Иванов"));
}

TEST_F(TableFixture, CloseDropsPendingChanges)
{
    writeTable({{{"A"}}});
    open();
    // Makes a pending change that Close must throw away.
    m_table.Edit();
    m_table.Fields(0)->SetAsString(QStringLiteral("Z"));
    m_table.Close();
    // Close leaves the table inactive, and the file keeps "A".
    EXPECT_EQ(m_table.State(), dsInactive);
    EXPECT_EQ(storedNames(m_path), QStringList{"A"});
    // The lock went with the close: a new open can edit at once.
    open();
    // Edit succeeds at once on the reopened table.
    m_table.Edit();
    EXPECT_EQ(m_table.State(), dsEdit);
}

// ---- A table the engine opens for reading only ---------------------------------------------

// The stand-in engine opens every table read-only (whether a file can be written is the
// engine's decision, and the tests run as root, who may write any file).
TEST_F(TableFixture, ReadOnlyTableOpensWithoutErrorAndRefusesChanges)
{
    // Points the loader at the engine in the "complete" folder instead of the built one. No file
    // is written by this test, yet two records are seen, so they come from that engine.
    EngineLoader::instance().SetFolders({QStringLiteral(STUB_ENGINES_DIR "/complete")});
    m_path = m_dir.path() + QStringLiteral("/Telbase.dbf");
    open();
    EXPECT_TRUE(m_table.Active());
    EXPECT_FALSE(m_table.CanModify());
    EXPECT_EQ(m_table.RecordCount(), 2);
    EXPECT_EQ(m_table.DisplayText(1, 0), QStringLiteral("B"));
    // Each change-starting method is called through a member pointer. Each must raise the same
    // error, stay browsing and add no pending entry (the count stays 2).
    for (auto action : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append, &TDataSet::Delete}) {
        EXPECT_EQ(raisedMessage<EDatabaseError>([&] { (m_table.*action)(); }),
                  QStringLiteral("Cannot modify a read-only dataset"));
        EXPECT_EQ(m_table.State(), dsBrowse);
        EXPECT_EQ(m_table.RecordCount(), 2);
    }
    // Navigation still works on a table that cannot be changed.
    m_table.Next();
    EXPECT_EQ(m_table.RecNo(), 1);
}

// ---- A record locked by another process ---------------------------------------------------

TEST_F(TableFixture, RecordLockedElsewhereStaysBrowsing)
{
    writeTable({{{"A"}}, {{"B"}}});
    open();
    // Record numbers here are one-based: record 1 is the first entry, RecNo 0, which is why the
    // first Edit fails and the Edit after Next works.
    RecordLockHolder holder(m_path.toStdString(), 1);
    ASSERT_TRUE(holder.locked());
    // Catches the error as an object, so its code can be checked as well as its message.
    const auto error = raised<EDBEngineError>([&] { m_table.Edit(); });
    ASSERT_TRUE(error) << "edited a record locked by another process";
    EXPECT_EQ(error->code(), DBE_LOCKED);
    EXPECT_EQ(error->Message(), QStringLiteral("Record locked by another user."));
    EXPECT_EQ(m_table.State(), dsBrowse);
    // Another entry is free.
    m_table.Next();
    m_table.Edit();
    EXPECT_EQ(m_table.State(), dsEdit);
    m_table.Cancel();
    // Once the other process lets go, the first entry can be edited again.
    holder.release();
    m_table.First();
    m_table.Edit();
    EXPECT_EQ(m_table.State(), dsEdit);
}

// Our own lock is held while editing, so another process cannot take it.
TEST_F(TableFixture, EditHoldsTheLockUntilPost)
{
    writeTable({{{"A"}}});
    open();
    m_table.Edit();
    {
        // Kept in its own scope, so this holder is gone before the one taken after Post.
        RecordLockHolder holder(m_path.toStdString(), 1);
        // Editing holds the record's lock, so another process cannot take it.
        EXPECT_FALSE(holder.locked());
    }
    m_table.Post();
    RecordLockHolder holder(m_path.toStdString(), 1);
    // Post released the lock, so another process can take it now.
    EXPECT_TRUE(holder.locked());
}

} // namespace
