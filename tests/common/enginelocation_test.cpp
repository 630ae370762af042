/*
 * Tests the step that records where the engine module lives, and the read of that record.
 * LocateEngineLibrary writes DLLPATH as the program folder's dll/ only when the value is absent or
 * empty. It leaves any other string alone, raises on a value of another type, and skips silently
 * when the account may not write the store. ConfiguredEngineLocation reads the value and never
 * saves. StoreTest keeps the store as a byte file with counters for loads and saves, so each case
 * compares bytes before and after.
 */
#include "enginelocation.h"

#include <gtest/gtest.h>

#include "exceptions.h"
#include "raised.h"
#include "storefixture.h"

namespace {

const QByteArray kHeader = "[SOFTWARE\\Borland\\Database Engine]\n";
// Marks a case with no store file at all; it is never written to the store.
const QByteArray kMissing = "<missing>";

struct StepCase
{
    const char *name;
    QByteArray before;   // the store's bytes, kMissing for no store file
    QByteArray expected; // "" for "left as before"; else the DLLPATH line that must be there
    QString error;       // the message raised, if any
};

void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.name;
}

class EngineLocationTest : public StoreTest, public testing::WithParamInterface<StepCase>
{
};

const QString kInvalid = QStringLiteral("Invalid data type for 'DLLPATH'");

TEST_P(EngineLocationTest, SetsOnlyAnEmptyLocation)
{
    const StepCase &c = GetParam();
    if (c.before != kMissing)
        writeStore(c.before);
    // The line the step must write: with a program folder of /p/ it is DLLPATH=sz:/p/dll/ followed
    // by a literal \0 and a line end.
    const QByteArray written = "DLLPATH=sz:" + programFolder().toUtf8() + "dll/\\0\n";
    if (c.error.isEmpty()) {
        EXPECT_NO_THROW(LocateEngineLibrary());
    } else {
        EXPECT_EQ(raisedMessage<ERegistryException>([] { LocateEngineLibrary(); }), c.error);
    }
    const QByteArray after = readStore();
    // An empty expected means the store must be byte for byte as written, which also holds for the
    // cases that raise.
    if (c.expected.isEmpty()) {
        EXPECT_EQ(after, c.before);
    } else {
        EXPECT_TRUE(after.contains(kHeader)) << after.constData();
        EXPECT_TRUE(after.contains(written)) << after.constData();
        // Exactly one DLLPATH: the empty value is replaced, not joined by a second one.
        EXPECT_EQ(after.count("DLLPATH"), 1) << after.constData();
    }
}

// EmptyBeforeFirstNul counts as empty though more text follows its first \0, so it is overwritten.
// A set string is kept even when its folder does not exist, and an expand_sz value counts as set.
// dword and binary values raise kInvalid and change nothing.
INSTANTIATE_TEST_SUITE_P(
    Branches, EngineLocationTest,
    testing::Values(
        StepCase{"NoStoreFile", kMissing, "set", {}},
        StepCase{"KeyMissing", "[SOFTWARE\\Other]\nX=sz:1\n", "set", {}},
        StepCase{"ValueAbsent", kHeader, "set", {}},
        StepCase{"ValueWithoutData", kHeader + "DLLPATH=sz:\n", "set", {}},
        StepCase{"EmptyBeforeFirstNul", kHeader + "DLLPATH=sz:\\0/old/\\0\n", "set", {}},
        StepCase{"SetToAMissingFolder", kHeader + "DLLPATH=sz:/no/such/folder/\\0\n", "", {}},
        StepCase{"SetToAnExistingFolder", kHeader + "DLLPATH=sz:/tmp/\\0\n", "", {}},
        StepCase{"ExpandableString", kHeader + "DLLPATH=expand_sz:$ENGINE/dll/\\0\n", "", {}},
        StepCase{"Number", kHeader + "DLLPATH=dword:7\n", "", kInvalid},
        StepCase{"Binary", kHeader + "DLLPATH=binary:2f 00\n", "", kInvalid}),
    [](const testing::TestParamInfo<StepCase> &info) { return info.param.name; });

TEST_F(StoreTest, AnAccountThatMayNotWriteTheStoreIsSkippedSilently)
{
    writeStore(kHeader);
    m_access.denyWrite = true;
    EXPECT_NO_THROW(LocateEngineLibrary());
    // Neither load nor save ran: when writing is denied, the step gives up before reading the
    // store.
    EXPECT_EQ(m_access.loads, 0);
    EXPECT_EQ(m_access.saves, 0);
    EXPECT_EQ(readStore(), kHeader);
    EXPECT_TRUE(ConfiguredEngineLocation().isEmpty());
}

TEST_F(StoreTest, FailedReadsAndWritesAreReported)
{
    struct Case
    {
        const char *name;
        bool failLoadAfterOpen;
        bool failSave;
        QString error;
    };
    const Case cases[] = {
        {"ReadFails", true, false, QStringLiteral("Failed to get data for 'DLLPATH'")},
        {"WriteFails", false, true, QStringLiteral("Failed to set data for 'DLLPATH'")},
    };
    for (const Case &c : cases) {
        writeStore(kHeader);
        // The open reads the store once; the failure hits what follows it.
        FailingStoreAccess access;
        access.failLoadAfterFirst = c.failLoadAfterOpen;
        access.failSave = c.failSave;
        // The failing access serves only this case; the fixture's own access is restored before
        // the store is read back.
        setStoreFileAccessForTesting(&access);
        EXPECT_EQ(raisedMessage<ERegistryException>([] { LocateEngineLibrary(); }), c.error)
            << c.name;
        setStoreFileAccessForTesting(&m_access);
        // A failed read or write leaves the store as it was.
        EXPECT_EQ(readStore(), kHeader) << c.name;
    }
}

TEST_F(StoreTest, TheConfiguredLocationIsReadWithoutWriting)
{
    struct Case
    {
        const char *name;
        QByteArray store;
        QString expected;
    };
    // A value of another type, such as Number, reads as empty here instead of raising as the step
    // does; an expand_sz value is returned as text, with $X not expanded.
    const Case cases[] = {
        {"NoStore", kMissing, QString()},
        {"Empty", kHeader + "DLLPATH=sz:\n", QString()},
        {"Set", kHeader + "DLLPATH=sz:/opt/fonvik/dll/\\0\n", QStringLiteral("/opt/fonvik/dll/")},
        {"Expandable", kHeader + "DLLPATH=expand_sz:$X/dll/\n", QStringLiteral("$X/dll/")},
        {"Number", kHeader + "DLLPATH=dword:1\n", QString()},
    };
    for (const Case &c : cases) {
        QFile::remove(storePath());
        if (c.store != kMissing)
            writeStore(c.store);
        // Reset so each case counts only its own saves.
        m_access.saves = 0;
        EXPECT_EQ(ConfiguredEngineLocation(), c.expected) << c.name;
        EXPECT_EQ(m_access.saves, 0) << c.name;
        EXPECT_EQ(readStore(), c.store) << c.name;
    }
}

TEST_F(StoreTest, TheStepLeavesItsOwnLocationAloneOnTheNextStart)
{
    LocateEngineLibrary();
    const QByteArray first = readStore();
    // A later start from another folder finds DLLPATH already set, so the second call must write
    // nothing.
    ProgramFolder::setForTesting(m_dir.filePath(QStringLiteral("moved/")));
    LocateEngineLibrary();
    EXPECT_EQ(readStore(), first);
    EXPECT_EQ(ConfiguredEngineLocation(), programFolder() + QStringLiteral("dll/"));
}

} // namespace
