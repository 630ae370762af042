// Two editors on one table, as two TTables of one process: each holds its own open file
// and its own locks, as two people at two desks do.

#include <functional>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "builtengine.h"
#include "lockholder.h"
#include "raised.h"
#include "table.h"
#include "tinydbf_qt.h"

namespace {

constexpr int kEntries = 300;

QString personName(int n)
{
    return QStringLiteral("P%1").arg(n, 3, 10, QLatin1Char('0'));
}

QStringList storedNames(const QString &path)
{
    QStringList names;
    for (const QStringList &row : tinydbf::liveTexts(path))
        names << row.at(0);
    return names;
}

// Replaces the table file as a pack does: the live entries, renumbered, in a new file
// renamed over the old one.
void packBehindTheirBacks(const QString &path)
{
    std::vector<tinydbf::Row> rows;
    for (const QStringList &texts : tinydbf::liveTexts(path)) {
        tinydbf::Row row;
        for (const QString &t : texts)
            row.values.push_back(t);
        rows.push_back(row);
    }
    const QString packed = path + QStringLiteral(".packed");
    tinydbf::writeTable(packed, tinydbf::directoryFields(), rows);
    ASSERT_EQ(std::rename(packed.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
}

class SharedTable : public testing::Test
{
protected:
    void SetUp() override
    {
        useBuiltEngine();
        m_path = m_dir.path() + QStringLiteral("/Telbase.dbf");
        std::vector<tinydbf::Row> rows;
        for (int n = 1; n <= kEntries; ++n)
            rows.push_back(
                {{personName(n), QStringLiteral("Dept"), QString(), QString::number(n)}});
        tinydbf::writeTable(m_path, tinydbf::directoryFields(), rows);
        for (TTable *t : {&a, &b}) {
            t->SetTableName(m_path);
            t->SetRefreshInterval(0); // the tests say when to look
            t->Open();
        }
    }

    // The entry named `name` of `table` made current.
    static void goTo(TTable &table, const QString &name)
    {
        for (table.First(); !table.Eof(); table.Next()) {
            if (table.FieldByName(QStringLiteral("FIO"))->AsString() == name)
                return;
        }
        FAIL() << "no entry " << name.toStdString();
    }

    static QString current(const TTable &table)
    {
        return table.FieldByName(QStringLiteral("FIO"))->AsString();
    }

    // What a grid scrolled to the top and then to the bottom reads.
    static void readFarRows(const TTable &table)
    {
        for (int row : {0, 1, 2, table.RecordCount() - 1, table.RecordCount() / 2})
            (void)table.DisplayText(row, 0);
    }

    QTemporaryDir m_dir;
    QString m_path;
    TTable a; // the editor the cases follow
    TTable b; // the other person
};

// ---- Every action lands on the entry the user chose ------------------------------------

struct ChosenEntryCase
{
    const char *name;
    bool editFirst;   // A starts editing before B acts
    bool readFar;     // A's grid paints rows far away before the action
    const char *what; // "post" (an edit saved) or "delete"
};

void PrintTo(const ChosenEntryCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChosenEntry : public SharedTable, public testing::WithParamInterface<ChosenEntryCase>
{
};

// A stands on the 150th entry; B deletes the first; A's edit or delete still lands on the
// 150th, never on its neighbour, and A's lock is given back.
TEST_P(ChosenEntry, ActionLandsOnItAfterAnotherDeletedAnEntryBeforeIt)
{
    const ChosenEntryCase &c = GetParam();
    goTo(a, personName(150));
    const QString fio = QStringLiteral("FIO");
    if (c.editFirst)
        a.Edit();
    goTo(b, personName(1));
    b.Delete();
    if (c.readFar)
        readFarRows(a);
    if (QByteArrayView(c.what) == "post") {
        a.Edit();
        a.FieldByName(fio)->SetAsString(QStringLiteral("Changed by A"));
        a.Post();
    } else {
        a.Delete();
    }
    QStringList expected;
    for (int n = 2; n <= kEntries; ++n) {
        if (n != 150)
            expected << personName(n);
        else if (QByteArrayView(c.what) == "post")
            expected << QStringLiteral("Changed by A");
    }
    EXPECT_EQ(storedNames(m_path), expected);
    EXPECT_EQ(a.State(), dsBrowse);
    if (QByteArrayView(c.what) == "post") {
        // The lock of the 150th record was given back.
        RecordLockHolder other(m_path.toStdString(), 150);
        EXPECT_TRUE(other.locked());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChosenEntry,
    testing::Values(ChosenEntryCase{"EditedBeforeThePost", true, false, "post"},
                    ChosenEntryCase{"EditedBeforeThePostRowsFarAwayRead", true, true, "post"},
                    ChosenEntryCase{"EditStartedAfterwards", false, false, "post"},
                    ChosenEntryCase{"EditStartedAfterwardsRowsFarAwayRead", false, true, "post"},
                    ChosenEntryCase{"Delete", false, false, "delete"},
                    ChosenEntryCase{"DeleteRowsFarAwayRead", false, true, "delete"},
                    ChosenEntryCase{"DeleteWhileEditing", true, true, "delete"}),
    [](const testing::TestParamInfo<ChosenEntryCase> &info) { return info.param.name; });

// ---- An entry that someone else deleted ------------------------------------------------

struct GoneCase
{
    const char *name;
    std::function<void(TTable &)> action;
};

void PrintTo(const GoneCase &c, std::ostream *os)
{
    *os << c.name;
}

class GoneEntry : public SharedTable, public testing::WithParamInterface<GoneCase>
{
};

TEST_P(GoneEntry, IsRefusedWithAMessageAndLeavesTheRows)
{
    goTo(a, personName(150));
    goTo(b, personName(150));
    b.Delete();
    EXPECT_EQ(raisedMessage<EDatabaseError>([&] { GetParam().action(a); }),
              QStringLiteral("Record deleted by another user."));
    EXPECT_EQ(a.State(), dsBrowse);
    EXPECT_EQ(a.RecordCount(), kEntries - 1);
    for (int row = 0; row < a.RecordCount(); ++row)
        ASSERT_NE(a.DisplayText(row, 0), personName(150)) << row;
    // Nothing else was written: every other entry as it was.
    QStringList expected;
    for (int n = 1; n <= kEntries; ++n) {
        if (n != 150)
            expected << personName(n);
    }
    EXPECT_EQ(storedNames(m_path), expected);
}

INSTANTIATE_TEST_SUITE_P(Actions, GoneEntry,
                         testing::Values(GoneCase{"Edit", [](TTable &t) { t.Edit(); }},
                                         GoneCase{"Delete", [](TTable &t) { t.Delete(); }}),
                         [](const testing::TestParamInfo<GoneCase> &info) {
                             return info.param.name;
                         });

// The lock was taken before the other person's delete reached the file: B cannot delete
// what A edits, and A saves into its own entry.
TEST_F(SharedTable, AnEntryBeingEditedCannotBeDeletedByAnother)
{
    goTo(a, personName(10));
    a.Edit();
    goTo(b, personName(10));
    const QString refused = raisedMessage<EDatabaseError>([&] { b.Delete(); });
    EXPECT_EQ(refused, QStringLiteral("Record locked by another user."));
    a.FieldByName(QStringLiteral("FIO"))->SetAsString(QStringLiteral("Kept"));
    a.Post();
    EXPECT_EQ(storedNames(m_path).at(9), QStringLiteral("Kept"));
}

// ---- No lost update ---------------------------------------------------------------------

TEST_F(SharedTable, EditingReadsWhatIsSavedNow)
{
    goTo(a, personName(5));
    goTo(b, personName(5));
    a.Edit();
    a.FieldByName(QStringLiteral("FIO"))->SetAsString(QStringLiteral("New name"));
    a.Post();
    // B never looked since; starting to edit shows A's name before B changes anything.
    b.Edit();
    EXPECT_EQ(current(b), QStringLiteral("New name"));
    b.FieldByName(QStringLiteral("OTDEL"))->SetAsString(QStringLiteral("Other dept"));
    b.Post();
    const QStringList row = tinydbf::liveTexts(m_path).at(4);
    EXPECT_EQ(row.at(0), QStringLiteral("New name"));
    EXPECT_EQ(row.at(1), QStringLiteral("Other dept"));
}

// ---- What the others did is taken in -------------------------------------------------

struct SeenCase
{
    const char *name;
    std::function<void(const QString &, TTable &)> other; // what B does to the table at path
    int rows;                                             // A's rows afterwards
    const char *currentAfter;                             // A's current entry afterwards
    int rowAfter;
    bool lostTheCurrent = false; // A's entry was deleted: the first edit is refused
};

void PrintTo(const SeenCase &c, std::ostream *os)
{
    *os << c.name;
}

class SeenByTheOther : public SharedTable, public testing::WithParamInterface<SeenCase>
{
};

void deleteEntries(TTable &t, std::initializer_list<int> numbers)
{
    for (int n : numbers) {
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.FieldByName(QStringLiteral("FIO"))->AsString() == personName(n)) {
                t.Delete();
                break;
            }
        }
    }
}

void appendEntries(TTable &t, int count)
{
    for (int i = 0; i < count; ++i) {
        t.Append();
        t.FieldByName(QStringLiteral("FIO"))->SetAsString(QStringLiteral("New %1").arg(i));
        t.Post();
    }
}

TEST_P(SeenByTheOther, AfterTheNextLookKeepingTheCurrentEntry)
{
    const SeenCase &c = GetParam();
    goTo(a, personName(150));
    c.other(m_path, b);
    EXPECT_TRUE(a.CheckForChanges());
    EXPECT_EQ(a.RecordCount(), c.rows);
    EXPECT_EQ(current(a), QString::fromUtf8(c.currentAfter));
    EXPECT_EQ(a.RecNo(), c.rowAfter);
    // Every row shows an entry: no empty row where a deleted one was.
    for (int row = 0; row < a.RecordCount(); ++row)
        ASSERT_FALSE(a.DisplayText(row, 0).isEmpty()) << row;
    EXPECT_FALSE(a.CheckForChanges()); // quiet now
    if (c.lostTheCurrent) {
        // The user never chose the entry that took the deleted one's place.
        EXPECT_EQ(raisedMessage<EDatabaseError>([&] { a.Edit(); }),
                  QStringLiteral("Record deleted by another user."));
        EXPECT_EQ(a.State(), dsBrowse);
    }
    // And the edit after it lands where it should.
    a.Edit();
    a.FieldByName(QStringLiteral("KAB"))->SetAsString(QStringLiteral("999"));
    a.Post();
    int marked = 0;
    for (const QStringList &row : tinydbf::liveTexts(m_path)) {
        if (row.at(3) == u"999") {
            ++marked;
            EXPECT_EQ(row.at(0), QString::fromUtf8(c.currentAfter));
        }
    }
    EXPECT_EQ(marked, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SeenByTheOther,
    testing::Values(
        SeenCase{"Appends", [](const QString &, TTable &t) { appendEntries(t, 2); }, kEntries + 2,
                 "P150", 149},
        SeenCase{"DeletesBefore",
                 [](const QString &, TTable &t) {
                     deleteEntries(t, {1, 2});
                 },
                 kEntries - 2, "P150", 147},
        SeenCase{"DeleteOfTheLast", [](const QString &, TTable &t) { deleteEntries(t, {300}); },
                 kEntries - 1, "P150", 149},
        SeenCase{"DeleteOfTheCurrent", [](const QString &, TTable &t) { deleteEntries(t, {150}); },
                 kEntries - 1, "P151", 149, true},
        SeenCase{"Pack",
                 [](const QString &path, TTable &t) {
                     deleteEntries(t, {1, 2, 200});
                     t.Close();
                     packBehindTheirBacks(path);
                 },
                 kEntries - 3, "P150", 147},
        SeenCase{"Change",
                 [](const QString &, TTable &t) {
                     t.MoveTo(149);
                     t.Edit();
                     t.FieldByName(QStringLiteral("FIO"))->SetAsString(QStringLiteral("Renamed"));
                     t.Post();
                 },
                 kEntries, "Renamed", 149}),
    [](const testing::TestParamInfo<SeenCase> &info) { return info.param.name; });

// The delete confirmation is open while a look takes in that someone deleted the entry:
// OK deletes nothing, and says why; the user sees the entry that took its place.
TEST_F(SharedTable, AnEntryLostWhileTheUserLookedIsNotTakenForAnother)
{
    goTo(a, personName(150));
    deleteEntries(b, {150});
    EXPECT_TRUE(a.CheckForChanges()); // the timer, while the box is open
    EXPECT_EQ(current(a), personName(151));
    EXPECT_EQ(raisedMessage<EDatabaseError>([&] { a.Delete(); }),
              QStringLiteral("Record deleted by another user."));
    EXPECT_TRUE(storedNames(m_path).contains(personName(151)));
    a.Delete(); // now the user chose it
    EXPECT_FALSE(storedNames(m_path).contains(personName(151)));
    EXPECT_EQ(current(a), personName(152));
}

// While the user edits nothing moves under them; right after the post it does.
TEST_F(SharedTable, NothingIsTakenInWhileEditing)
{
    goTo(a, personName(150));
    a.Edit();
    a.FieldByName(QStringLiteral("FIO"))->SetAsString(QStringLiteral("Mine"));
    deleteEntries(b, {1});
    appendEntries(b, 1);
    EXPECT_FALSE(a.CheckForChanges());
    EXPECT_EQ(a.RecordCount(), kEntries);
    EXPECT_EQ(a.RecNo(), 149);
    a.Post();
    EXPECT_EQ(a.RecordCount(), kEntries);
    EXPECT_EQ(current(a), QStringLiteral("Mine"));
    EXPECT_EQ(a.RecNo(), 148);
}

// A move is made from the current entry as it stands after the others' changes.
TEST_F(SharedTable, MovesStartFromTheCurrentEntry)
{
    goTo(a, personName(150));
    deleteEntries(b, {1, 151});
    a.Next();
    EXPECT_EQ(current(a), personName(152));
    // A's second row shows P003; B deletes the first before A's click lands there.
    ASSERT_EQ(a.DisplayText(1, 0), personName(3));
    deleteEntries(b, {2});
    a.MoveTo(1);
    EXPECT_EQ(current(a), personName(3));
}

// After a pack the table is the new file: saving works without opening it again.
TEST_F(SharedTable, SavesIntoTheTableAPackWroteAnew)
{
    deleteEntries(b, {1});
    b.Close();
    packBehindTheirBacks(m_path);
    goTo(a, personName(20)); // looks, and opens the new file
    a.Edit();
    a.FieldByName(QStringLiteral("FIO"))->SetAsString(QStringLiteral("After the pack"));
    a.Post();
    const QStringList names = storedNames(m_path);
    EXPECT_EQ(names.size(), kEntries - 1);
    EXPECT_EQ(names.at(18), QStringLiteral("After the pack"));
}

// The lock of an edit is given back on every path, and only that lock.
struct LockPathCase
{
    const char *name;
    std::function<void(TTable &)> end;
};

void PrintTo(const LockPathCase &c, std::ostream *os)
{
    *os << c.name;
}

class LockPath : public SharedTable, public testing::WithParamInterface<LockPathCase>
{
};

TEST_P(LockPath, GivesBackTheLockOfTheEntry)
{
    goTo(a, personName(7));
    a.Edit();
    a.FieldByName(QStringLiteral("FIO"))->SetAsString(QStringLiteral("x"));
    {
        RecordLockHolder other(m_path.toStdString(), 7);
        EXPECT_FALSE(other.locked());
    }
    GetParam().end(a);
    RecordLockHolder other(m_path.toStdString(), 7);
    EXPECT_TRUE(other.locked());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LockPath,
    testing::Values(LockPathCase{"Post", [](TTable &t) { t.Post(); }},
                    LockPathCase{"Cancel", [](TTable &t) { t.Cancel(); }},
                    LockPathCase{"Close", [](TTable &t) { t.Close(); }},
                    LockPathCase{"ConversionErrorThenCancel",
                                 [](TTable &t) {
                                     EXPECT_THROW(t.FieldByName(QStringLiteral("KAB"))
                                                      ->SetAsString(QStringLiteral("abc")),
                                                  EDatabaseError);
                                     t.Cancel();
                                 }}),
    [](const testing::TestParamInfo<LockPathCase> &info) { return info.param.name; });

} // namespace
