// Whole-file operations: the check and its repair, packing, and a table we write read back
// by another dBASE reader.

#include "dbf_tools.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "dbf.h"
#include "dbf_format.h"
#include "dbf_table.h"
#include "engine_fixture.h"
#include "mem_file_system.h"
#include "tinydbf.h"

using namespace dbetest;
using namespace tinydbf;

namespace {

// Three 16-byte records, the second of them deleted.
DbfLayout threeRecords()
{
    DbfLayout layout;
    layout.fields = {{"NAME", 'C', 10}, {"NUM", 'N', 5}};
    layout.records = {" Ivanov       12", "*Petrov        7", " Sidorov       3"};
    return layout;
}

struct CheckCase
{
    const char *name;
    void (*damage)(std::vector<uint8_t> &);
    int problems;        // found by the check
    const char *finding; // a part of the first line
    // These are the problems a check still finds after the repair; the count equals problems when
    // the repair mends nothing.
    int problemsAfterRepair;
    uint32_t countAfterRepair; // records the table holds after the repair
};

// Writes v little-endian at offset at and at + 1.
void setLe16(std::vector<uint8_t> &b, size_t at, int v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Adds delta to the 32-bit record count at byte 4; going through int lets a negative delta lower
// it, so -2 turns 3 into 1.
void addToCount(std::vector<uint8_t> &b, int delta)
{
    dbe::dbf::writeLe32(&b[4], uint32_t(int(dbe::dbf::readLe32(&b[4])) + delta));
}
// A header is 32 bytes, plus a 32-byte descriptor per field and the 0x0D terminator: 32 + 64 + 1 =
// 97. A record is 1 + 10 + 5 = 16 bytes.
constexpr size_t kHeader = 32 + 2 * 32 + 1, kRecord = 16;

// TornLastRecord erases the end mark and 5 bytes of record 3, leaving 2 whole records.
// JunkAfterEnd's 3 bytes are the end mark plus the two added. NotANumber hits byte 12 of record 3,
// the second byte of NUM at 11, turning "    3" into " x  3". BadDeletedFlag writes 'X', 0x58,
// into record 2's flag byte. The last three are not mended by a repair.
const CheckCase kChecks[] = {
    {"Sound", [](std::vector<uint8_t> &) {}, 0, "", 0, 3},
    {"HeaderCountsMore", [](std::vector<uint8_t> &b) { addToCount(b, 2); }, 1,
     "header counts 5 records, but the file holds only 3", 0, 3},
    // Records past the count are an interrupted append: removed, never adopted.
    {"InterruptedAppend", [](std::vector<uint8_t> &b) { addToCount(b, -2); }, 1,
     "Records 2 to 3 lie past the records that the header counts: an append that was "
     "interrupted",
     0, 1},
    {"NoEndMark", [](std::vector<uint8_t> &b) { b.pop_back(); }, 1, "end-of-file mark is missing",
     0, 3},
    {"TornLastRecord", [](std::vector<uint8_t> &b) { b.erase(b.end() - 6, b.end()); }, 2,
     "header counts 3 records, but the file holds only 2", 0, 2},
    {"JunkAfterEnd",
     [](std::vector<uint8_t> &b) {
         b.insert(b.end(), {'x', 'y'});
     },
     1, "3 bytes after the last whole record", 0, 3},
    {"RecordLengthWrong", [](std::vector<uint8_t> &b) { setLe16(b, 10, 17); }, 1, "do not add up",
     0, 3},
    {"NotANumber", [](std::vector<uint8_t> &b) { b[kHeader + 2 * kRecord + 12] = 'x'; }, 1,
     "Record 3, field NUM: ' x  3' is not a number", 1, 3},
    {"BadDeletedFlag", [](std::vector<uint8_t> &b) { b[kHeader + kRecord] = 'X'; }, 1,
     "Record 2 has an invalid deleted flag 0x58", 1, 3},
    {"NotDbase", [](std::vector<uint8_t> &b) { b[0] = 'P'; }, 1, "version byte 0x50", 1, 0},
};

class CheckTest : public ::testing::TestWithParam<CheckCase>
{
protected:
    // Runs checkTable on t.dbf, gathers every reported line, checks the status code and returns
    // the problems found; -1 remains if checkTable never sets the count.
    int check(bool repair, std::vector<std::string> &lines, int expectCode = DBE_OK)
    {
        int problems = -1;
        dbe::Status s = dbe::checkTable(
            fs, "t.dbf", repair, [&](const std::string &l) { lines.push_back(l); }, problems);
        EXPECT_EQ(s.code(), expectCode);
        return problems;
    }
    dbe::MemFileSystem fs;
};

TEST_P(CheckTest, FindsAndMends)
{
    const CheckCase &c = GetParam();
    std::vector<uint8_t> bytes = build(threeRecords());
    c.damage(bytes);
    fs.put("t.dbf", bytes);

    std::vector<std::string> lines;
    EXPECT_EQ(check(false, lines), c.problems);
    if (c.problems > 0) {
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.finding), std::string::npos) << lines[0];
    }
    EXPECT_EQ(fs.get("t.dbf"), bytes) << "a check without repair changes nothing";

    lines.clear();
    // A repair reports the problems it found before mending, the same count as the plain check.
    EXPECT_EQ(check(true, lines), c.problems);
    // The repair mended something exactly when fewer problems remain, and only then is a backup
    // expected.
    const bool mended = c.problemsAfterRepair < c.problems;
    EXPECT_EQ(fs.has("t.dbf.bak"), mended);
    if (mended) {
        EXPECT_EQ(fs.get("t.dbf.bak"), bytes) << "the original is kept";
    }
    lines.clear();
    // A plain check after the repair finds just what the repair could not mend.
    EXPECT_EQ(check(false, lines), c.problemsAfterRepair) << (lines.empty() ? "" : lines[0]);

    std::unique_ptr<dbe::DbfFile> t;
    // A count of 0 marks the NotDbase case, whose file cannot be opened even after the repair.
    if (c.countAfterRepair > 0) {
        ASSERT_TRUE(dbe::DbfFile::open(fs, "t.dbf", false, t));
        EXPECT_EQ(t->recordCount(), c.countAfterRepair);
        // After the repair, the header's count agrees with the records the file holds.
        EXPECT_EQ(t->headerCount(), c.countAfterRepair);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CheckTest, ::testing::ValuesIn(kChecks),
                         [](const auto &info) { return std::string(info.param.name); });

// Headers that read, but whose parts do not hold together or that the engine cannot read
// whole: each is named by the check, and a repair leaves them alone.
struct HeaderCase
{
    const char *name;
    void (*make)(DbfLayout &);
    const char *cpg; // the .cpg beside the table, or nullptr
    int problems;
    const char *first; // the first line reported
};

const HeaderCase kHeaders[] = {
    {"UnknownType",
     [](DbfLayout &l) {
         l.fields.push_back({"PIC", 'X', 3});
     },
     nullptr, 1,
     "Field PIC has type 'X', which this engine cannot read: it is shown as its stored bytes."},
    {"LogicalTooWide",
     [](DbfLayout &l) {
         l.fields.push_back({"OK", 'L', 2});
     },
     nullptr, 1, "Field OK of type L is 2 bytes wide; the type takes 1."},
    {"TooManyDecimals",
     [](DbfLayout &l) {
         l.fields[1] = {"NUM", 'N', 5, 4};
     },
     nullptr, 1, "Field NUM is 5 wide with 4 decimals, which a number field cannot be."},
    {"NameWithADigitFirst", [](DbfLayout &l) { l.fields[1].name = "1ST"; }, nullptr, 1,
     "Field name '1ST' is not a letter followed by letters, digits and '_'."},
    {"NameTwice", [](DbfLayout &l) { l.fields[1].name = "name"; }, nullptr, 1,
     "Fields 1 and 2 are both named name: statements find only the first."},
    {"MemoWithoutItsVersion",
     [](DbfLayout &l) {
         l.fields.push_back({"NOTE", 'M', 10});
     },
     nullptr, 2, "Field NOTE is a memo, but the version byte 0x03 says the table has none."},
    {"MemoFileMissing",
     [](DbfLayout &l) {
         l.version = 0x83;
         l.fields.push_back({"NOTE", 'M', 10});
     },
     nullptr, 1,
     "Field NOTE is a memo, but the memo file beside the table is missing: its text is shown "
     "empty."},
    {"MemoVersionWithoutMemo", [](DbfLayout &l) { l.version = 0x83; }, nullptr, 1,
     "The version byte 0x83 says the table has memos, but no field is one."},
    {"LanguageDriverNotRead", [](DbfLayout &l) { l.languageDriver = 0x57; }, nullptr, 1,
     "The language driver byte 0x57 names code page 1252, which this engine does not read; it "
     "reads the text as 1251."},
    {"LanguageDriverUnknown", [](DbfLayout &l) { l.languageDriver = 0xEE; }, "866", 1,
     "The language driver byte 0xEE names no known code page; the text is read as 866."},
    {"CpgNotRead", [](DbfLayout &l) { l.languageDriver = 0; }, "KOI8-R\r\n", 1,
     "The .cpg file names code page 'KOI8-R', which this engine does not read; the text is read "
     "as 1251."},
    {"CpgDisagrees", [](DbfLayout &) {}, "UTF-8", 1,
     "The language driver byte names code page 1251 and the .cpg file UTF-8; the byte counts."},
    {"Utf8NotIn1251",
     [](DbfLayout &l) {
         l.languageDriver = 0;
         l.records[2] = " \xCE\xA9 \xD0\x96      3";
     },
     "UTF-8", 1,
     "Record 3, field NAME: 1 character that code page 1251 cannot hold, shown as '?'."},
    {"ControlCharacters", [](DbfLayout &l) { l.records[0] = " Iva\anov\x1A  12"; }, nullptr, 1,
     "Record 1, field NAME: the text holds the control character 0x07 and 1 more control "
     "character."},
    {"LineBreak", [](DbfLayout &l) { l.records[2] = " Sido\r\nrov   3"; }, nullptr, 1,
     "Record 3, field NAME: the text holds a line break and 1 more control character."},
    {"BoxDrawingIn866",
     [](DbfLayout &l) {
         l.languageDriver = 0x26;
         l.records[0] = " \xC4\xC4\x8F      12";
     },
     nullptr, 1,
     "Record 1, field NAME: 2 characters that code page 1251 cannot hold, shown as '?'."},
};

class HeaderCheckTest : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(HeaderCheckTest, NamesWhatDoesNotHoldTogether)
{
    const HeaderCase &c = GetParam();
    DbfLayout layout = threeRecords();
    c.make(layout);
    dbe::MemFileSystem fs;
    const std::vector<uint8_t> bytes = build(layout);
    fs.put("t.dbf", bytes);
    if (c.cpg)
        fs.put("t.cpg", std::vector<uint8_t>(c.cpg, c.cpg + std::strlen(c.cpg)));
    std::vector<std::string> lines;
    int problems = -1;
    // The check runs plain and then with repair. Both runs must report the same lines and leave
    // the table without a backup, since nothing here is mended.
    for (bool repair : {false, true}) {
        lines.clear();
        ASSERT_TRUE(dbe::checkTable(
            fs, "t.dbf", repair, [&](const std::string &l) { lines.push_back(l); }, problems));
        EXPECT_EQ(problems, c.problems);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(fs.get("t.dbf"), bytes);
        EXPECT_FALSE(fs.has("t.dbf.bak"));
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderCheckTest, ::testing::ValuesIn(kHeaders),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HeaderCheck, FoxProFieldPositionsAndDate)
{
    DbfLayout layout = threeRecords();
    layout.version = 0x30;
    std::vector<uint8_t> bytes = build(layout);
    // Byte 2 of the header is the month of the last change, and 13 is no month.
    bytes[2] = 13;                                // month
    // For version 0x30, bytes 12 to 15 of each descriptor give the field's start within a record.
    dbe::dbf::writeLe32(&bytes[32 + 12], 1);      // NAME starts at 1: right
    dbe::dbf::writeLe32(&bytes[32 + 32 + 12], 9); // NUM lies at 11
    dbe::MemFileSystem fs;
    fs.put("t.dbf", bytes);
    std::vector<std::string> lines;
    int problems = -1;
    ASSERT_TRUE(dbe::checkTable(
        fs, "t.dbf", false, [&](const std::string &l) { lines.push_back(l); }, problems));
    // Exactly these two findings are expected, in header order.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "The header's date of the last change (126 13 2) is not a date.",
                         "Field NUM says it starts at byte 9 of a record, but lies at byte 11."}));
}

// What is worth a line but no fault of the table: the check calls it sound.
TEST(CheckRemarks, AreToldButNotCountedAsProblems)
{
    struct Case
    {
        const char *name;
        void (*change)(std::vector<uint8_t> &);
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Many writers never fill the date in.
        {"date left empty",
         [](std::vector<uint8_t> &b) { std::fill(b.begin() + 1, b.begin() + 4, 0); },
         {"Remark: the header's date of the last change is empty (0 0 0), as many programs "
          "leave it; nothing depends on it, so it is no problem."}},
        // Many writers pad text with NUL instead of blanks.
        {"text padded with NUL",
         [](std::vector<uint8_t> &b) {
             // Bytes 7 to 10 of record 1 are the trailing blanks of NAME, after "Ivanov" in bytes
             // 1 to 6. NUL there produces no line at all.
             std::fill(b.begin() + kHeader + 7, b.begin() + kHeader + 11, 0);
         },
         {}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = build(threeRecords());
        c.change(bytes);
        dbe::MemFileSystem fs;
        fs.put("t.dbf", bytes);
        // Both a plain check and a repair must leave the file unchanged, since remarks count as no
        // problem.
        for (bool repair : {false, true}) {
            std::vector<std::string> lines;
            int problems = -1;
            ASSERT_TRUE(dbe::checkTable(
                fs, "t.dbf", repair, [&](const std::string &l) { lines.push_back(l); }, problems));
            EXPECT_EQ(problems, 0) << c.name;
            EXPECT_EQ(lines, c.lines) << c.name;
            EXPECT_EQ(fs.get("t.dbf"), bytes) << c.name << ": nothing to mend";
        }
    }
}

// Files that a stopped pack, repair or create left beside the table: named by a check, and
// removed by the next command that replaces the table; a file that its maker still holds,
// and names that only look alike, stay.
TEST(Leftovers, AreNamedByACheckAndRemovedByTheNextCommand)
{
    // A leftover is named with a dot, the table name, a dot, a kind, and two dash-separated
    // numbers. The others miss that form: no leading dot, a letter in place of a number, another
    // table, an empty last number, or the plain backup name.
    const std::vector<std::string> leftovers = {".t.dbf.pack-4242-0", ".t.dbf.repair-7-3",
                                                ".t.dbf.new-5-12", ".t.dbf.bak-9-0",
                                                ".t.dbf.copy-11-1",
                                                // as an earlier release named it
                                                ".t.dbf.bak.copy-3-1"};
    const std::vector<std::string> others = {"t.dbf.pack-1-0", ".t.dbf.pack-x-0", ".u.dbf.pack-1-0",
                                             ".t.dbf.pack-1-", "t.dbf.bak"};
    const std::string held = ".t.dbf.pack-77-0"; // a pack at work
    const std::vector<dbe::FieldInfo> fields = {{"NAME", 'C', 10}, {"NUM", 'N', 5}};
    struct Command
    {
        const char *name;
        std::function<dbe::Status(dbe::MemFileSystem &)> run;
    };
    const Command commands[] = {
        {"pack", [](dbe::MemFileSystem &fs) { return dbe::packTable(fs, "t.dbf"); }},
        {"repair",
         [](dbe::MemFileSystem &fs) {
             int problems = 0;
             return dbe::checkTable(fs, "t.dbf", true, nullptr, problems);
         }},
        {"create over the table",
         [fields](dbe::MemFileSystem &fs) {
             return dbe::createTable(fs, "t.dbf", fields, 0xC9, true);
         }},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.name);
        dbe::MemFileSystem fs;
        fs.put("t.dbf", build(threeRecords()));
        for (const std::string &name : leftovers)
            fs.put(name, {'x'});
        for (const std::string &name : others)
            fs.put(name, {'y'});
        fs.put(held, {'z'});
        std::unique_ptr<dbe::File> maker;
        ASSERT_TRUE(fs.open(held, dbe::OpenMode::ReadWrite, maker));
        // A lock on byte 0 of the held file stands for its maker still at work: the check does not
        // name it, and no command removes it.
        ASSERT_EQ(maker->tryLock(0, 1, true, nullptr), dbe::LockResult::Acquired);

        std::vector<std::string> lines;
        int problems = -1;
        ASSERT_TRUE(dbe::checkTable(
            fs, "t.dbf", false, [&](const std::string &l) { lines.push_back(l); }, problems));
        EXPECT_EQ(problems, 0);
        // The remarks come in name order, one per leftover, and the held file is not among them.
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "Remark: .t.dbf.bak-9-0 beside the table is left over from an "
                             "interrupted backup; the next pack, repair or create of the table "
                             "removes it.",
                             "Remark: .t.dbf.bak.copy-3-1 beside the table is left over from "
                             "an interrupted backup; the next pack, repair or create of the "
                             "table removes it.",
                             "Remark: .t.dbf.copy-11-1 beside the table is left over from an "
                             "interrupted backup; the next pack, repair or create of the table "
                             "removes it.",
                             "Remark: .t.dbf.new-5-12 beside the table is left over from an "
                             "interrupted create; the next pack, repair or create of the table "
                             "removes it.",
                             "Remark: .t.dbf.pack-4242-0 beside the table is left over from an "
                             "interrupted pack; the next pack, repair or create of the table "
                             "removes it.",
                             "Remark: .t.dbf.repair-7-3 beside the table is left over from an "
                             "interrupted repair; the next pack, repair or create of the table "
                             "removes it."}));
        for (const std::string &name : leftovers)
            EXPECT_TRUE(fs.has(name)) << name << ": a check changes nothing";

        // Each command runs on its own fresh disk and must succeed while the held file stays
        // locked.
        const dbe::Status s = c.run(fs);
        ASSERT_TRUE(s) << s.lines().front();
        for (const std::string &name : leftovers)
            EXPECT_FALSE(fs.has(name)) << name;
        for (const std::string &name : others)
            EXPECT_TRUE(fs.has(name)) << name;
        EXPECT_TRUE(fs.has(held)) << "its maker holds it";
    }
}

TEST(CheckRepair, RefusedWhileAnotherUserHoldsALock)
{
    dbe::MemFileSystem fs;
    std::vector<uint8_t> bytes = build(threeRecords());
    // Raising the header's count gives the repair something to mend.
    addToCount(bytes, 1);
    fs.put("t.dbf", bytes);
    std::unique_ptr<dbe::DbfFile> editor;
    ASSERT_TRUE(dbe::DbfFile::open(fs, "t.dbf", true, editor));
    ASSERT_TRUE(editor->lockRecord(2));
    int problems = 0;
    // The repair is refused while another open of the file holds record 2, before it changes any
    // byte.
    EXPECT_EQ(dbe::checkTable(fs, "t.dbf", true, nullptr, problems).code(), DBE_LOCKED);
    EXPECT_EQ(fs.get("t.dbf"), bytes);
}

TEST(CheckMany, LongListsAreSummedUp)
{
    DbfLayout layout = threeRecords();
    // 120 records each hold "x" in NUM, one problem apiece.
    layout.records.assign(120, " Ivanov        x");
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(layout));
    std::vector<std::string> lines;
    int problems = 0;
    ASSERT_TRUE(dbe::checkTable(
        fs, "t.dbf", false, [&](const std::string &l) { lines.push_back(l); }, problems));
    EXPECT_EQ(problems, 120);
    // 50 lines name a problem each and one sums up the rest: 120 - 50 = 70.
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines.back(), "... and 70 more non-numeric values.");
}

// ---- Pack. ----

TEST(Pack, RemovesDeletedRecordsAndKeepsTheOriginal)
{
    // Pack is run on both a dBASE III and a FoxPro header.
    for (uint8_t version : {uint8_t(0x03), uint8_t(0x30)}) {
        DbfLayout layout = threeRecords();
        layout.version = version;
        dbe::MemFileSystem fs;
        const std::vector<uint8_t> original = build(layout);
        fs.put("d/t.dbf", original);
        // The table is asked for as d/T.DBF; the pack finds d/t.dbf whatever the case and keeps
        // the name as stored.
        ASSERT_TRUE(dbe::packTable(fs, "d/T.DBF"));
        EXPECT_EQ(fs.get("d/t.dbf.bak"), original);
        std::vector<uint8_t> packed = fs.get("d/t.dbf");
        const size_t hl = size_t(dbe::dbf::readLe16(&original[8]));
        // The size is hl + 2 × 16 + 1: the header, the two live records and the end mark.
        ASSERT_EQ(packed.size(), hl + 2 * kRecord + 1);
        EXPECT_EQ(dbe::dbf::readLe32(&packed[4]), 2u);
        // The header is the original's but for the date and the count.
        EXPECT_TRUE(
            std::equal(packed.begin() + 8, packed.begin() + long(hl), original.begin() + 8));
        // Ivanov and Sidorov stay in their order, and the deleted Petrov is gone.
        EXPECT_EQ(std::string(packed.begin() + long(hl), packed.end() - 1),
                  " Ivanov       12 Sidorov       3");
        EXPECT_EQ(packed.back(), 0x1A);
        std::vector<std::string> names;
        ASSERT_TRUE(fs.list("d/", names));
        // list gives names relative to the directory; only the table and its backup may remain.
        EXPECT_EQ(names, (std::vector<std::string>{"t.dbf", "t.dbf.bak"})) << "no temporary left";
    }
}

TEST(Pack, RefusedWhileAnotherUserHoldsALock)
{
    for (bool header : {false, true}) {
        dbe::MemFileSystem fs;
        const std::vector<uint8_t> original = build(threeRecords());
        fs.put("t.dbf", original);
        std::unique_ptr<dbe::DbfFile> editor;
        ASSERT_TRUE(dbe::DbfFile::open(fs, "t.dbf", true, editor));
        // Either a record lock or the header lock, held by another open of the file, blocks the
        // pack.
        ASSERT_TRUE(header ? editor->lockHeader() : editor->lockRecord(3));
        dbe::Status s = dbe::packTable(fs, "t.dbf");
        EXPECT_EQ(s.code(), DBE_LOCKED);
        EXPECT_EQ(s.lines().at(0), "Table is locked by another user.");
        EXPECT_EQ(fs.get("t.dbf"), original);
    }
}

TEST(Pack, FailingDiskLeavesTheTableAsItWas)
{
    // The disk fails at each write of the pack in turn, until the pack needs no more.
    for (int writes = 0;; ++writes) {
        // Stops the test if the pack has still not succeeded after 100 tries.
        ASSERT_LT(writes, 100);
        dbe::MemFileSystem fs;
        const std::vector<uint8_t> original = build(threeRecords());
        fs.put("t.dbf", original);
        // The first writes succeed up to this number and the next one fails, so each pass stops
        // the pack one write later than the pass before.
        fs.failWritesAfter = writes;
        const dbe::Status s = dbe::packTable(fs, "t.dbf");
        if (s.isOk())
            break;
        EXPECT_EQ(s.code(), DBE_IOERR) << writes;
        fs.failWritesAfter = -1;
        EXPECT_EQ(fs.get("t.dbf"), original);
        std::vector<std::string> names;
        ASSERT_TRUE(fs.list("", names));
        // Any temporary file left behind by the failed pack would show up among these names.
        for (const std::string &n : names)
            EXPECT_TRUE(n == "t.dbf" || n == "t.dbf.bak") << n;
    }
}

// The counts are those of the table as the pack found it under its locks, also when an
// append ends just before the pack may look.
TEST(Pack, CountsTheTableItPacked)
{
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(threeRecords()));
    std::unique_ptr<dbe::Table> importer;
    ASSERT_TRUE(dbe::Table::open(fs, "t.dbf", importer));
    // The hook appends 2 rows through a Table when the disk calls it. The counts below show the
    // pack found 5 records with 1 deleted: 4 kept and 1 removed.
    fs.beforeLock = [&] {
        const char *rows[] = {"Orlov", "4", "Belov", "5"};
        uint32_t first = 0;
        ASSERT_TRUE(importer->append(rows, 2, first));
    };
    dbe::PackCounts counts;
    ASSERT_TRUE(dbe::packTable(fs, "t.dbf", {}, &counts));
    EXPECT_EQ(counts.kept, 4u);
    EXPECT_EQ(counts.removed, 1u);
    std::unique_ptr<dbe::DbfFile> t;
    ASSERT_TRUE(dbe::DbfFile::open(fs, "t.dbf", false, t));
    // The packed table holds exactly the kept records.
    EXPECT_EQ(t->recordCount(), counts.kept);
}

TEST(Pack, ReadOnlyTableIsRefused)
{
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(threeRecords()), true);
    EXPECT_EQ(dbe::packTable(fs, "t.dbf").code(), DBE_READONLY);
}

// ---- Another reader of dBASE files agrees with what we write. ----

std::string findDbfread()
{
    // Each interpreter is tried with an import of dbfread, and exit status 0 means the module is
    // present; the command's errors are discarded.
    for (const char *py : {"python3", "/usr/bin/python3"}) {
        std::string cmd = std::string(py) + " -c 'import dbfread' 2>/dev/null";
        if (std::system(cmd.c_str()) == 0)
            return py;
    }
    return {};
}

// Returns all that the command wrote to standard output, or an empty string when it could not be
// started.
std::string run(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

TEST(CrossCheck, DbfreadReadsWhatWeWrite)
{
    const std::string python = findDbfread();
    if (python.empty())
        GTEST_SKIP() << "python3-dbfread is not installed";
    // The table is made once for each language driver.
    for (int ldid : {DBE_LDID_1251, DBE_LDID_866}) {
        TempDir dir;
        TestEngine engine;
        const std::string path = dir.file("t.dbf");
        // The five fields have types C, N without decimals, N with 2 decimals, L and D, and
        // dbfread reads each into its own Python type.
        dbe_field_desc fields[5] = {{"FIO", 'C', 20, 0},
                                    {"KAB", 'N', 5, 0},
                                    {"SUM", 'N', 8, 2},
                                    {"OK", 'L', 1, 0},
                                    {"BORN", 'D', 8, 0}};
        ASSERT_EQ(dbe_table_create(engine, path.c_str(), fields, 5, ldid, 0), DBE_OK);
        dbe_table *t = nullptr;
        ASSERT_EQ(dbe_table_open(engine, path.c_str(), &t), DBE_OK);
        // Ten values make two rows of five; the second row is deleted after the append, leaving
        // one live record.
        const char *rows[10] = {"\xC8\xE2\xE0\xED\xEE\xE2 \xB8\xEB\xEA\xE0",
                                "12",
                                "-3.5",
                                "T",
                                "19991231",
                                "Smith",
                                "",
                                "",
                                "",
                                ""};
        ASSERT_EQ(dbe_table_append(t, rows, 2, nullptr), DBE_OK) << dbe_errmsg(engine);
        ASSERT_EQ(dbe_table_delete(t, 2), DBE_OK);
        dbe_table_close(t);

        // The script loads all records and prints the encoding dbfread chose, the live and deleted
        // counts, and each live record's values as repr joined with '|'.
        const std::string script =
            "import dbfread,sys\n"
            "t=dbfread.DBF(sys.argv[1],load=True)\n"
            "print(t.encoding,len(t.records),len(t.deleted))\n"
            "for r in t.records: print('|'.join(repr(v) for v in r.values()))\n";
        // stderr is merged into the output, so a Python error shows in the failure message.
        const std::string out = run(python + " -c \"" + script + "\" " + path + " 2>&1");
        const std::string encoding = ldid == DBE_LDID_866 ? "cp866" : "cp1251";
        // The same input rows must read back alike under cp1251 and cp866, so the text is stored
        // in the table's own code page. -3.5 in N(8,2), T as True and 19991231 as a date check the
        // other types.
        EXPECT_EQ(out, encoding + " 1 1\n'Иванов ёлка'|12|-3.5|True|datetime.date(1999, 12, 31)\n")
            << out;
    }
}

} // namespace
