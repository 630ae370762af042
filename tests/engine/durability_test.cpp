// What the table promises its users whatever happens: a save reported done survives a
// crash and a power loss, an append (an import) is in the table whole or not at all, no
// write happens without its lock or into a replaced file, and a reader never gets a record
// that is half old and half new. Played on the in-memory file system, which can stop the
// "process" at any write, drop what was not synced, refuse locks, and let another user act
// inside a window on purpose.

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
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
        fs.crashAfterChanges = 1 << 30;
        for (const Save &save : saves)
            ASSERT_TRUE(save.run(*t)) << save.what;
        totalWrites = (1 << 30) - fs.crashAfterChanges;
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
                fs.crashAfterChanges = killAt;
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

// ---- Commands that replace or mend a table, and the edits: killed or failing anywhere. ----

// The table of the commands, with what they find and what they leave.
struct Change
{
    const char *what;
    DbfLayout before;
    std::function<dbe::Status(dbe::MemFileSystem &)> run;
    bool inPlace; // written into the table itself (compared by its records, not its bytes)
};

DbfLayout withDeleted()
{
    DbfLayout layout = twoPeople();
    layout.records.push_back("*Deleted       3");
    return layout;
}

DbfLayout withInterruptedAppend()
{
    DbfLayout layout = twoPeople();
    layout.records.push_back(" Torn          3");
    layout.headerCountDelta = -1;
    return layout;
}

dbe::Status editIn(dbe::MemFileSystem &fs, const std::function<dbe::Status(dbe::Table &)> &edit)
{
    std::unique_ptr<dbe::Table> t;
    const dbe::Status s = dbe::Table::open(fs, "t.dbf", t);
    return s ? edit(*t) : s;
}

std::vector<Change> changes()
{
    const std::vector<dbe::FieldInfo> fields = {{"NAME", 'C', 10}, {"NUM", 'N', 5}};
    return {
        {"create over the table", withDeleted(),
         [fields](dbe::MemFileSystem &fs) {
             return dbe::createTable(fs, "t.dbf", fields, 0xC9, true);
         },
         false},
        {"repair", withInterruptedAppend(),
         [](dbe::MemFileSystem &fs) {
             int problems = 0;
             return dbe::checkTable(fs, "t.dbf", true, nullptr, problems);
         },
         false},
        {"pack", withDeleted(), [](dbe::MemFileSystem &fs) { return dbe::packTable(fs, "t.dbf"); },
         false},
        {"update", twoPeople(),
         [](dbe::MemFileSystem &fs) {
             return editIn(fs, [](dbe::Table &t) {
                 const char *values[] = {"Ivanova", "10"};
                 return t.update(1, values);
             });
         },
         true},
        {"delete", twoPeople(),
         [](dbe::MemFileSystem &fs) {
             return editIn(fs, [](dbe::Table &t) { return t.remove(2); });
         },
         true},
        {"import", twoPeople(),
         [](dbe::MemFileSystem &fs) {
             return editIn(fs, [](dbe::Table &t) {
                 const char *rows[] = {"Sidorov", "3", "Orlov", "4", "Belov", "5"};
                 uint32_t first = 0;
                 return t.append(rows, 3, first);
             });
         },
         true},
    };
}

// What a change leaves when nothing goes wrong.
struct Outcome
{
    std::vector<uint8_t> bytes;
    std::vector<std::string> records;
};

Outcome outcomeOf(dbe::MemFileSystem &fs)
{
    return {fs.get("t.dbf"), recordsOf(fs, "t.dbf")};
}

bool same(const Change &c, const Outcome &a, const Outcome &b)
{
    return c.inPlace ? a.records == b.records : a.bytes == b.bytes;
}

// The names in the table's folder other than the table and its backup.
std::vector<std::string> strayFiles(dbe::MemFileSystem &fs)
{
    std::vector<std::string> names, stray;
    EXPECT_TRUE(fs.list("", names));
    for (const std::string &n : names) {
        if (n != "t.dbf" && n != "t.dbf.bak")
            stray.push_back(n);
    }
    return stray;
}

std::string firstLine(const dbe::Status &s)
{
    return s.lines().empty() ? std::string() : s.lines().front();
}

TEST(Durability, EveryCommandLeavesTheOldTableOrTheNewOneWhereverItIsKilled)
{
    int sweeps = 0;
    std::string points; // how many moments each command was killed at
    for (const Change &c : changes()) {
        SCOPED_TRACE(c.what);
        Outcome before, after;
        int total = 0;
        {
            dbe::MemFileSystem fs;
            fs.put("t.dbf", build(c.before));
            before = outcomeOf(fs);
            fs.crashAfterChanges = 1 << 30;
            ASSERT_TRUE(c.run(fs));
            total = (1 << 30) - fs.crashAfterChanges;
            after = outcomeOf(fs);
            ASSERT_FALSE(same(c, before, after));
        }
        points +=
            std::string(points.empty() ? "" : ", ") + c.what + " " + std::to_string(total + 1);
        for (int killAt = 0; killAt <= total; ++killAt) {
            for (const Loss &loss : losses()) {
                SCOPED_TRACE("killed at change " + std::to_string(killAt) + " of " +
                             std::to_string(total) + ", the disk lost " + loss.name);
                dbe::MemFileSystem fs;
                fs.put("t.dbf", build(c.before));
                fs.crashAfterChanges = killAt;
                (void)c.run(fs);
                fs.powerLoss(loss.make());
                ++sweeps;

                const Outcome found = outcomeOf(fs);
                const bool old = same(c, found, before), now = same(c, found, after);
                EXPECT_TRUE(old || now);
                // A check finds no more than the table it is; what the killed command left
                // beside it is a remark, and no problem.
                int problems = -1;
                std::vector<std::string> lines = checkLines(fs, false, problems);
                int expected = 0;
                {
                    dbe::MemFileSystem clean;
                    clean.put("t.dbf", found.bytes);
                    checkLines(clean, false, expected);
                }
                EXPECT_EQ(problems, expected);
                // The command run again does its work and leaves nothing beside the table.
                if (!c.inPlace || old) {
                    const dbe::Status again = c.run(fs);
                    ASSERT_TRUE(again) << firstLine(again);
                    EXPECT_TRUE(same(c, outcomeOf(fs), after));
                }
                EXPECT_EQ(strayFiles(fs), std::vector<std::string>{});
            }
        }
    }
    std::printf("kill sweep (in memory): killed before every change (%s), %d runs with the "
                "power losses\n",
                points.c_str(), sweeps);
}

TEST(Durability, AFailingDiskLeavesTheOldTableOrSaysWhatIsDone)
{
    using Op = dbe::MemFileSystem::Op;
    struct Kind
    {
        const char *name;
        Op op;
        int error;
    };
    const Kind kinds[] = {
        {"write", Op::Write, EIO},       {"write on a full disk", Op::Write, ENOSPC},
        {"truncate", Op::Truncate, EIO}, {"sync", Op::Sync, EIO},
        {"rename", Op::Rename, EIO},     {"link", Op::Link, EXDEV},
        {"remove", Op::Remove, EIO},     {"flush of the folder", Op::SyncFolder, EIO}};
    int injected = 0;
    std::map<std::string, int> byKind;
    for (const Change &c : changes()) {
        for (const Kind &kind : kinds) {
            SCOPED_TRACE(std::string(c.what) + ", failing " + kind.name);
            Outcome before, after;
            int count = 0;
            {
                dbe::MemFileSystem fs;
                fs.put("t.dbf", build(c.before));
                before = outcomeOf(fs);
                ASSERT_TRUE(c.run(fs));
                count = fs.opCount[kind.op];
                after = outcomeOf(fs);
            }
            for (int at = 0; at < count; ++at) {
                SCOPED_TRACE("the " + std::to_string(at + 1) + ". of " + std::to_string(count));
                dbe::MemFileSystem fs;
                fs.put("t.dbf", build(c.before));
                fs.fault = {kind.op, at, kind.error};
                const dbe::Status s = c.run(fs);
                fs.fault = {};
                ++injected;
                ++byKind[kind.name];
                const Outcome found = outcomeOf(fs);
                for (const std::string &line : s.lines())
                    EXPECT_EQ(line.find(".t.dbf."), std::string::npos)
                        << "names a file made on the way: " << line;
                if (s) {
                    EXPECT_TRUE(same(c, found, after));
                    fs.powerLoss([](size_t) { return false; });
                    EXPECT_TRUE(same(c, outcomeOf(fs), after)) << "reported done, and synced";
                } else if (firstLine(s).find(", but a power loss may yet undo it: ") !=
                           std::string::npos) {
                    EXPECT_TRUE(same(c, found, after)) << firstLine(s);
                } else {
                    EXPECT_TRUE(same(c, found, before)) << firstLine(s);
                    if (c.inPlace && std::string(c.what) != "import") {
                        EXPECT_EQ(s.lines().back(), "Nothing was saved: the entry is as it was.");
                    }
                }
                if (kind.op != Op::Remove) {
                    EXPECT_EQ(strayFiles(fs), std::vector<std::string>{});
                }
                // Once the disk works again, the command does its work and tidies up.
                if (!c.inPlace) {
                    const dbe::Status again = c.run(fs);
                    ASSERT_TRUE(again) << firstLine(again);
                    EXPECT_EQ(strayFiles(fs), std::vector<std::string>{});
                }
            }
        }
    }
    std::string kindsDone;
    for (const auto &[name, n] : byKind)
        kindsDone += (kindsDone.empty() ? "" : ", ") + name + " " + std::to_string(n);
    std::printf("error injection (in memory): %d failed operations over 6 commands (%s)\n",
                injected, kindsDone.c_str());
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
        {"create over it",
         [](dbe::MemFileSystem &fs, dbe::Table &) {
             const std::vector<dbe::FieldInfo> fields = {{"NAME", 'C', 10}, {"NUM", 'N', 5}};
             return dbe::createTable(fs, "t.dbf", fields, 0xC9, true);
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
        // A table that has shown entries (an editor's) holds their numbers in the old
        // file: it must learn of the pack rather than go on in a file numbered anew.
        {"append after showing entries",
         [](dbe::Table &t) {
             uint32_t recno = 0;
             EXPECT_TRUE(t.seek(0, 1, recno));
             const char *row[] = {"Appended", "9"};
             uint32_t first = 0;
             return t.append(row, 1, first);
         },
         DBE_ERROR, packed},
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

// Packs the table, and does so again at the next lock that anyone asks for.
struct Repack
{
    dbe::MemFileSystem *fs;
    dbe::Status *result;
    void operator()() const
    {
        *result = dbe::packTable(*fs, "t.dbf");
        fs->beforeLock = *this;
    }
};

// A create over the table and an import or an edit of another user, each acting inside the
// other's window on purpose: no entry that was saved is lost without a backup, and none is
// written into a file that is no longer the table.
TEST(Durability, CreateOverATableMeetsAnImportAndAnEdit)
{
    const std::vector<dbe::FieldInfo> fields = {{"NAME", 'C', 10}, {"NUM", 'N', 5}};
    const std::vector<dbe::FieldInfo> otherFields = {{"NAME", 'C', 12}};
    const std::vector<std::string> two = {" Ivanov        1", " Petrov        2"};
    const std::vector<std::string> imported = {" Sidorov       3", " Orlov         4",
                                               " Belov         5"};
    auto plus = [](std::vector<std::string> a, const std::vector<std::string> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case
    {
        const char *name;
        // Arms the other user's act on the file system, given the importer's table.
        std::function<void(dbe::MemFileSystem &, dbe::Status &)> arm;
        bool import;   // whether this user imports (else it creates over the table)
        int code;      // what this user gets
        int otherCode; // what the other user's create gets
        std::vector<std::string> table, backup; // the records afterwards
    };
    auto createOver = [fields](dbe::MemFileSystem &fs) {
        return dbe::createTable(fs, "t.dbf", fields, 0xC9, true);
    };
    const Case cases[] = {
        // The create waits for the import's commit and gives up; the import is whole.
        {"create while an import writes its records",
         [createOver](dbe::MemFileSystem &fs, dbe::Status &other) {
             fs.midWriteAtLeast = 3 * 16;
             fs.midWrite = [&fs, &other, createOver] { other = createOver(fs); };
         },
         true,
         DBE_OK,
         DBE_LOCKED,
         plus(two, imported),
         {}},
        // The create comes between the importer's look and its lock: the import goes into
        // the new table, the old one is kept.
        {"create just before the import's lock",
         [createOver](dbe::MemFileSystem &fs, dbe::Status &other) {
             fs.beforeLock = [&fs, &other, createOver] { other = createOver(fs); };
         },
         true, DBE_OK, DBE_OK, imported, two},
        // A table of other fields is not the table the rows were made for.
        {"another table made just before the import's lock",
         [otherFields](dbe::MemFileSystem &fs, dbe::Status &other) {
             fs.beforeLock = [&fs, &other, otherFields] {
                 other = dbe::createTable(fs, "t.dbf", otherFields, 0xC9, true);
             };
         },
         true,
         DBE_ERROR,
         DBE_OK,
         {},
         two},
        // Packs again and again: the import gives up after a few tries, writing nothing.
        {"a pack before each of the import's locks",
         [](dbe::MemFileSystem &fs, dbe::Status &other) {
             fs.beforeLock = Repack{&fs, &other};
         },
         true, DBE_ERROR, DBE_OK, two, two},
        // An entry being edited keeps the create out at once.
        {"create while an entry is edited",
         [](dbe::MemFileSystem &, dbe::Status &) {},
         false,
         DBE_LOCKED,
         DBE_OK,
         two,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dbe::MemFileSystem fs;
        fs.put("t.dbf", build(twoPeople()));
        std::unique_ptr<dbe::Table> user;
        ASSERT_TRUE(dbe::Table::open(fs, "t.dbf", user));
        dbe::Status other;
        c.arm(fs, other);
        dbe::Status s;
        if (c.import) {
            const char *rows[] = {"Sidorov", "3", "Orlov", "4", "Belov", "5"};
            uint32_t first = 0;
            s = user->append(rows, 3, first);
        } else {
            std::unique_ptr<dbe::Table> editor;
            ASSERT_TRUE(dbe::Table::open(fs, "t.dbf", editor));
            ASSERT_TRUE(editor->lock(1));
            s = createOver(fs);
        }
        fs.beforeLock = nullptr;
        EXPECT_EQ(s.code(), c.code) << firstLine(s);
        if (c.code == DBE_LOCKED) {
            EXPECT_EQ(firstLine(s), "Table is locked by another user.");
        }
        if (c.code == DBE_ERROR) {
            EXPECT_EQ(firstLine(s),
                      "Table was replaced by another program; open it again to change it.");
        }
        EXPECT_EQ(other.code(), c.otherCode) << firstLine(other);
        EXPECT_EQ(recordsOf(fs, "t.dbf"), c.table);
        if (!c.backup.empty()) {
            EXPECT_EQ(recordsOf(fs, "t.dbf.bak"), c.backup);
        } else {
            EXPECT_FALSE(fs.has("t.dbf.bak"));
        }
        EXPECT_EQ(strayFiles(fs), std::vector<std::string>{});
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

// Another create comes in the moment between the making of this one's file and its lock,
// when the file looks left over: it must not cost this create its file, only its table.
TEST(Durability, TwoCreatesAtOnceOneMakesTheTableTheOtherIsToldItExists)
{
    const std::vector<dbe::FieldInfo> fields = {{"NAME", 'C', 10}};
    dbe::MemFileSystem fs;
    dbe::Status other;
    fs.beforeLock = [&] { other = dbe::createTable(fs, "d/t.dbf", fields, 0xC9, false); };
    const dbe::Status s = dbe::createTable(fs, "d/t.dbf", fields, 0xC9, false);
    EXPECT_TRUE(other) << firstLine(other);
    EXPECT_EQ(s.code(), DBE_EXISTS) << firstLine(s);
    EXPECT_EQ(recordsOf(fs, "d/t.dbf"), std::vector<std::string>{});
    std::vector<std::string> names;
    ASSERT_TRUE(fs.list("d/", names));
    EXPECT_EQ(names, std::vector<std::string>{"t.dbf"}) << "no temporary file is left";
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
