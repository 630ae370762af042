// What the table promises its users whatever happens: a save reported done survives a
// crash and a power loss, an append (an import) is in the table whole or not at all, no
// write happens without its lock or into a replaced file, and a reader never gets a record
// that is half old and half new. Played on the in-memory file system, which can stop the
// "process" at any write, drop what was not synced, refuse locks, and let another user act
// inside a window on purpose.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbf.h"
#include "dbf_format.h"
#include "dbf_table.h"
#include "dbf_tools.h"
#include "mem_file_system.h"
#include "tinydbf.h"

using namespace tinydbf;

namespace {

DbfLayout twoPeople()
{
    DbfLayout layout;
    layout.fields = {{"NAME", 'C', 10}, {"NUM", 'N', 5}};
    layout.records = {" Ivanov        1", " Petrov        2"};
    return layout;
}

// The counted records of a table as text, deleted flag first; empty when it cannot be
// opened.
std::vector<std::string> recordsOf(dbe::MemFileSystem &fs, const std::string &path)
{
    std::unique_ptr<dbe::DbfFile> t;
    if (!dbe::DbfFile::open(fs, path, false, t))
        return {"<cannot open>"};
    std::vector<uint8_t> buf;
    uint32_t got = 0;
    if (!t->readRecords(0, t->recordCount(), buf, got))
        return {"<cannot read>"};
    std::vector<std::string> out;
    for (uint32_t i = 0; i < got; ++i)
        out.emplace_back(buf.begin() + std::ptrdiff_t(i) * t->recordLength(),
                         buf.begin() + std::ptrdiff_t(i + 1) * t->recordLength());
    return out;
}

std::vector<std::string> checkLines(dbe::MemFileSystem &fs, bool repair, int &problems)
{
    std::vector<std::string> lines;
    const dbe::Status s = dbe::checkTable(
        fs, "t.dbf", repair, [&](const std::string &l) { lines.push_back(l); }, problems);
    EXPECT_TRUE(s) << (s.lines().empty() ? "" : s.lines()[0]);
    return lines;
}

// One save of a short history, with what the table's records are after it.
struct Save
{
    const char *what;
    std::function<dbe::Status(dbe::Table &)> run;
    std::function<void(std::vector<std::string> &)> apply;
};

std::vector<Save> history()
{
    return {
        {"an import of three entries",
         [](dbe::Table &t) {
             const char *rows[] = {"Sidorov", "3", "Orlov", "4", "Belov", "5"};
             uint32_t first = 0;
             return t.append(rows, 3, first);
         },
         [](std::vector<std::string> &r) {
             r.push_back(" Sidorov       3");
             r.push_back(" Orlov         4");
             r.push_back(" Belov         5");
         }},
        {"an edit of entry 1",
         [](dbe::Table &t) {
             const char *values[] = {"Ivanova", "10"};
             return t.update(1, values);
         },
         [](std::vector<std::string> &r) { r[0] = " Ivanova      10"; }},
        {"a delete of entry 2", [](dbe::Table &t) { return t.remove(2); },
         [](std::vector<std::string> &r) { r[1][0] = '*'; }},
        {"one new entry",
         [](dbe::Table &t) {
             const char *row[] = {"Novikov", "6"};
             uint32_t first = 0;
             return t.append(row, 1, first);
         },
         [](std::vector<std::string> &r) { r.push_back(" Novikov       6"); }},
    };
}

// Which writes made after the last sync the disk still has after the power loss.
struct Loss
{
    const char *name;
    std::function<std::function<bool(size_t)>()> make;
};

std::vector<Loss> losses()
{
    std::vector<Loss> out = {
        {"the process alone", [] { return [](size_t) { return true; }; }},
        {"every unsynced write", [] { return [](size_t) { return false; }; }},
        {"only the first unsynced write", [] { return [](size_t i) { return i == 0; }; }},
        {"all but the first unsynced write", [] { return [](size_t i) { return i != 0; }; }},
    };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        out.push_back({"a random part of them", [seed] {
                           auto rng = std::make_shared<std::mt19937>(seed);
                           return [rng](size_t) { return (*rng)() % 2 == 0; };
                       }});
    }
    return out;
}

TEST(Durability, EverySaveReportedDoneSurvivesAKillOrPowerLossAtEveryWrite)
{
    const std::vector<Save> saves = history();
    // How many writes the whole history makes, so that the kill can come at each.
    int totalWrites = 0;
    {
        dbe::MemFileSystem fs;
        fs.put("t.dbf", build(twoPeople()));
        std::unique_ptr<dbe::Table> t;
        ASSERT_TRUE(dbe::Table::open(fs, "t.dbf", t));
        fs.crashAfterWrites = 1 << 30;
        for (const Save &save : saves)
            ASSERT_TRUE(save.run(*t)) << save.what;
        totalWrites = (1 << 30) - fs.crashAfterWrites;
        ASSERT_GT(totalWrites, 10);
    }

    for (int killAt = 0; killAt <= totalWrites; ++killAt) {
        for (const Loss &loss : losses()) {
            SCOPED_TRACE("killed at write " + std::to_string(killAt) + ", the disk lost " +
                         loss.name);
            dbe::MemFileSystem fs;
            fs.put("t.dbf", build(twoPeople()));
            std::vector<std::string> before = recordsOf(fs, "t.dbf");
            std::vector<std::string> after = before;
            std::string during; // the save the kill came in, if any
            {
                std::unique_ptr<dbe::Table> t;
                ASSERT_TRUE(dbe::Table::open(fs, "t.dbf", t));
                fs.crashAfterWrites = killAt;
                for (const Save &save : saves) {
                    const bool done = save.run(*t).isOk();
                    if (fs.crashed()) {
                        during = save.what;
                        save.apply(after); // this one may be in or out, wholly
                        break;
                    }
                    ASSERT_TRUE(done) << save.what;
                    save.apply(before);
                    save.apply(after);
                }
            }
            fs.powerLoss(loss.make());

            const std::vector<std::string> found = recordsOf(fs, "t.dbf");
            EXPECT_TRUE(found == before || found == after)
                << (during.empty() ? "after every save" : "during " + during);
            int problems = -1;
            std::vector<std::string> lines = checkLines(fs, false, problems);
            for (const std::string &line : lines)
                EXPECT_TRUE(line.find("an append that was interrupted") != std::string::npos ||
                            line.find("end-of-file mark") != std::string::npos)
                    << line;
            checkLines(fs, true, problems);
            checkLines(fs, false, problems);
            EXPECT_EQ(problems, 0) << "after the repair";
            EXPECT_EQ(recordsOf(fs, "t.dbf"), found) << "the repair changed no counted record";
        }
    }
}

TEST(Durability, NothingIsWrittenWhereTheFileSystemRefusesLocks)
{
    struct Case
    {
        const char *what;
        std::function<dbe::Status(dbe::MemFileSystem &, dbe::Table &)> run;
    };
    const Case cases[] = {
        {"edit lock", [](dbe::MemFileSystem &, dbe::Table &t) { return t.lock(1); }},
        {"edit",
         [](dbe::MemFileSystem &, dbe::Table &t) {
             const char *values[] = {"X", nullptr};
             return t.update(1, values);
         }},
        {"delete", [](dbe::MemFileSystem &, dbe::Table &t) { return t.remove(2); }},
        {"append",
         [](dbe::MemFileSystem &, dbe::Table &t) {
             const char *row[] = {"X", "1"};
             uint32_t first = 0;
             return t.append(row, 1, first);
         }},
        {"pack", [](dbe::MemFileSystem &fs, dbe::Table &) { return dbe::packTable(fs, "t.dbf"); }},
        {"repair",
         [](dbe::MemFileSystem &fs, dbe::Table &) {
             int problems = 0;
             return dbe::checkTable(fs, "t.dbf", true, nullptr, problems);
         }},
    };
    for (const Case &c : cases) {
        dbe::MemFileSystem fs;
        DbfLayout damaged = twoPeople();
        damaged.eofMark = false; // something for the repair to mend
        const std::vector<uint8_t> bytes = build(damaged);
        fs.put("t.dbf", bytes);
        std::unique_ptr<dbe::Table> t;
        ASSERT_TRUE(dbe::Table::open(fs, "t.dbf", t));
        fs.refuseLocks = true;
        const dbe::Status s = c.run(fs, *t);
        EXPECT_EQ(s.code(), DBE_IOERR) << c.what;
        ASSERT_FALSE(s.lines().empty());
        EXPECT_EQ(s.lines()[0],
                  "Lock failed: the file system that holds the table grants no locks (ENOLCK; "
                  "a network share mounted without its lock service). Nothing was written.")
            << c.what;
        EXPECT_EQ(fs.get("t.dbf"), bytes) << c.what;
        EXPECT_FALSE(fs.has("t.dbf.bak")) << c.what;
    }
}

// Another user acts in the window between an editor's last look at the file and the
// moment its lock is granted: the editor's edit must then go nowhere, and say so (its
// record number may name another entry in the packed table); new entries belong to the
// table, so an append opens the packed table and goes on there.
TEST(Durability, AWriteAfterAPackNeverLandsInTheReplacedFile)
{
    const std::vector<std::string> packed = {" Ivanov        1", " Petrov        2"};
    struct Case
    {
        const char *what;
        std::function<dbe::Status(dbe::Table &)> run;
        int code;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"edit",
         [](dbe::Table &t) {
             const char *values[] = {"Edited", nullptr};
             return t.update(1, values);
         },
         DBE_ERROR, packed},
        {"delete", [](dbe::Table &t) { return t.remove(1); }, DBE_ERROR, packed},
        {"append",
         [](dbe::Table &t) {
             const char *row[] = {"Appended", "9"};
             uint32_t first = 0;
             return t.append(row, 1, first);
         },
         DBE_OK,
         {" Ivanov        1", " Petrov        2", " Appended      9"}},
        {"edit lock", [](dbe::Table &t) { return t.lock(1); }, DBE_ERROR, packed},
    };
    for (const Case &c : cases) {
        dbe::MemFileSystem fs;
        DbfLayout layout = twoPeople();
        layout.records.push_back("*Deleted       3");
        fs.put("t.dbf", build(layout));
        std::unique_ptr<dbe::Table> editor;
        ASSERT_TRUE(dbe::Table::open(fs, "t.dbf", editor));
        uint32_t count = 0;
        ASSERT_TRUE(editor->refresh(count));
        fs.beforeLock = [&] { ASSERT_TRUE(dbe::packTable(fs, "t.dbf")) << c.what; };
        const std::vector<std::string> backupBefore = {" Ivanov        1", " Petrov        2",
                                                       "*Deleted       3"};
        const dbe::Status s = c.run(*editor);
        EXPECT_EQ(s.code(), c.code) << c.what;
        if (c.code != DBE_OK) {
            ASSERT_FALSE(s.lines().empty());
            EXPECT_EQ(s.lines()[0],
                      "Table was replaced by another program; open it again to change it.")
                << c.what;
        }
        EXPECT_EQ(recordsOf(fs, "t.dbf"), c.after) << c.what;
        EXPECT_EQ(recordsOf(fs, "t.dbf.bak"), backupBefore) << c.what;
    }
}

TEST(Durability, ARepairLooksOnlyOnceItHoldsItsLocks)
{
    // The table lacks its end mark; while the repair waits for its locks, an editor saves a
    // new entry (which writes the mark too). The repair must mend what it finds then, not
    // what it would have seen before, and the saved entry stays.
    dbe::MemFileSystem fs;
    DbfLayout damaged = twoPeople();
    damaged.eofMark = false;
    fs.put("t.dbf", build(damaged));
    std::unique_ptr<dbe::Table> editor;
    ASSERT_TRUE(dbe::Table::open(fs, "t.dbf", editor));
    fs.beforeLock = [&] {
        const char *row[] = {"Saved", "7"};
        uint32_t first = 0;
        ASSERT_TRUE(editor->append(row, 1, first));
        EXPECT_EQ(first, 3u);
    };
    int problems = -1;
    checkLines(fs, true, problems);
    EXPECT_EQ(problems, 0) << "the append left the table sound";
    EXPECT_EQ(
        recordsOf(fs, "t.dbf"),
        (std::vector<std::string>{" Ivanov        1", " Petrov        2", " Saved         7"}));
}

TEST(Durability, CreateMakesTheFileWholeOrNotAtAllAndNeverReplacesOne)
{
    const std::vector<dbe::FieldInfo> fields = {{"NAME", 'C', 10, 0, 1}};
    // A failing disk at each write: no table, no temporary file.
    for (int writes = 0; writes < 3; ++writes) {
        dbe::MemFileSystem fs;
        fs.failWritesAfter = writes;
        const dbe::Status s = dbe::createTable(fs, "d/t.dbf", fields, 0xC9, false);
        fs.failWritesAfter = -1;
        std::vector<std::string> names;
        ASSERT_TRUE(fs.list("d/", names));
        if (s) {
            EXPECT_EQ(names, std::vector<std::string>{"t.dbf"});
            EXPECT_EQ(recordsOf(fs, "d/t.dbf"), std::vector<std::string>{});
            break;
        }
        EXPECT_TRUE(names.empty()) << writes << ": " << (names.empty() ? "" : names[0]);
    }
    // Another program makes the file while this one writes its own: that file stays.
    dbe::MemFileSystem fs;
    fs.midWrite = [&] { fs.put("d/t.dbf", {'m', 'i', 'n', 'e'}); };
    const dbe::Status s = dbe::createTable(fs, "d/t.dbf", fields, 0xC9, false);
    EXPECT_EQ(s.code(), DBE_EXISTS);
    EXPECT_EQ(fs.get("d/t.dbf"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    std::vector<std::string> names;
    ASSERT_TRUE(fs.list("d/", names));
    EXPECT_EQ(names, std::vector<std::string>{"t.dbf"}) << "no temporary file left";
}

TEST(Durability, AReaderNeverGetsARecordHalfWritten)
{
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(twoPeople()));
    std::unique_ptr<dbe::Table> editor;
    ASSERT_TRUE(dbe::Table::open(fs, "t.dbf", editor));
    std::unique_ptr<dbe::DbfFile> reader;
    ASSERT_TRUE(dbe::DbfFile::open(fs, "t.dbf", false, reader));

    // The reader comes while half of the record is written: it must not take it, and
    // (the writer being stuck in this one thread) it gives up saying why.
    std::vector<uint8_t> seen;
    dbe::Status during;
    bool hooked = false;
    const dbe::MemFileSystem *state = &fs;
    fs.midWriteAtLeast = 15; // the record, not the sequence number or the date
    fs.midWrite = [&] {
        hooked = true;
        EXPECT_EQ(state->get("t.dbf")[dbe::dbf::kOffWriteSequence] & 1, 1);
        during = reader->readRecord(1, seen);
    };
    const char *values[] = {"Sidorenko", "12345"};
    ASSERT_TRUE(editor->update(1, values));
    ASSERT_TRUE(hooked);
    EXPECT_EQ(during.code(), DBE_LOCKED);
    ASSERT_FALSE(during.lines().empty());
    EXPECT_EQ(during.lines()[0], "Another user's change to the table does not finish; try again.");

    // Once the write is done, the reader gets the record as it is now.
    ASSERT_TRUE(reader->readRecord(1, seen));
    EXPECT_EQ(std::string(seen.begin(), seen.end()), " Sidorenko 12345");
}

} // namespace
