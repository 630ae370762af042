// The table functions of the C API on real files: create, open, browse past deleted
// records, edits under the lock protocol, and other processes that lock, append, get
// killed or replace the file meanwhile.

#include "dbengine.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dbf.h"
#include "dbf_format.h"
#include "engine_fixture.h"
#include "sql_test_util.h"
#include "tinydbf.h"

using namespace dbetest;
using namespace tinydbf;

namespace {

// Uses the returned length rather than a terminator. A failed read becomes "<error N>", so a
// comparison of texts also shows the code.
std::string text(dbe_table *t, uint32_t recno, int field)
{
    char buf[256];
    size_t len = 0;
    int rc = dbe_table_text(t, recno, field, buf, sizeof buf, &len);
    return rc == DBE_OK ? std::string(buf, len) : "<error " + std::to_string(rc) + ">";
}

// Keeps a file from being written by anyone, root included, for as long as it lives: the
// immutable attribute (taking away the write permission does not stop root).
class Immutable
{
public:
    // m_set records whether the attribute was really set, so the destructor only clears what this
    // object set.
    explicit Immutable(const std::string &path) : m_path(path) { m_set = change(true); }
    ~Immutable()
    {
        if (m_set)
            change(false);
    }
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;

    // False where the file system has no such attribute or refuses to set it.
    explicit operator bool() const { return m_set; }

private:
    bool change(bool on)
    {
        // The flag ioctls need an open descriptor, and read-only access is enough for them.
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        // Reading the flags first and changing only FS_IMMUTABLE_FL leaves every other inode flag
        // as it was.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string m_path;
    bool m_set = false;
};

class TableApiTest : public ::testing::Test
{
protected:
    // Every test starts from an empty table of the seven directoryDescs fields in code page 1251.
    // A failed create stops the test before anything touches path.
    void SetUp() override
    {
        path = dir.file("Telbase.dbf");
        auto descs = directoryDescs();
        ASSERT_EQ(dbe_table_create(engine, path.c_str(), descs.data(), int(descs.size()),
                                   DBE_LDID_1251, 0),
                  DBE_OK)
            << engine.errmsg();
    }
    // Tests that close table themselves set it to nullptr afterwards, so each handle is closed
    // once.
    void TearDown() override { dbe_table_close(table); }

    dbe_table *open(const std::string &p)
    {
        dbe_table *t = nullptr;
        // On failure this records a non-fatal failure and returns null, so callers go on with a
        // null handle unless they check it.
        EXPECT_EQ(dbe_table_open(engine, p.c_str(), &t), DBE_OK) << engine.errmsg();
        return t;
    }
    // Appends entries given as FIO, KAB; the other fields empty.
    void appendPeople(dbe_table *t, const std::vector<std::pair<std::string, std::string>> &rows)
    {
        for (const auto &[fio, kab] : rows) {
            // Field 3 holds KAB and field 0 holds FIO. Fields 1 and 6 are given as empty strings
            // and the rest as null; the count 1 appends a single record.
            const char *values[7] = {fio.c_str(), "", nullptr, kab.c_str(), nullptr, nullptr, ""};
            ASSERT_EQ(dbe_table_append(t, values, 1, nullptr), DBE_OK) << engine.errmsg();
        }
    }

    TempDir dir;
    TestEngine engine;
    std::string path;
    dbe_table *table = nullptr;
};

TEST_F(TableApiTest, CreateWritesExactHeaderAndAppendExactRecords)
{
    // A fresh table is a 32-byte header, one 32-byte descriptor for each of the seven fields, the
    // 0x0D terminator and the 0x1A end mark: 32 + 224 + 1 + 1 = 258 bytes.
    std::vector<uint8_t> bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 32u + 7 * 32 + 1 + 1);
    EXPECT_EQ(bytes[0], 0x03);
    // Offsets 4, 8 and 10 hold the record count, the header length 257 and the record length 212.
    // The 212 is the deletion flag plus the field widths 60+60+50+5+6+10+20.
    EXPECT_EQ(dbe::dbf::readLe32(&bytes[4]), 0u);
    EXPECT_EQ(dbe::dbf::readLe16(&bytes[8]), 257);
    EXPECT_EQ(dbe::dbf::readLe16(&bytes[10]), 212);
    // Byte 29 follows the code page asked for at create; the overwrite test below expects another
    // value for DBE_LDID_866.
    EXPECT_EQ(bytes[29], 0xC9);
    // A field name fills an 11-byte slot padded with zeros. Each descriptor has its type at byte
    // 11 and its width at byte 16.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&bytes[32]), 11),
              std::string("FIO\0\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(bytes[32 + 11], 'C');
    EXPECT_EQ(bytes[32 + 16], 60);
    // The fourth descriptor starts at 32 + 3*32; its width of 5 is what KAB holds.
    EXPECT_EQ(bytes[32 + 3 * 32 + 11], 'N');
    EXPECT_EQ(bytes[32 + 3 * 32 + 16], 5);
    EXPECT_EQ(bytes[256], 0x0D);
    EXPECT_EQ(bytes[257], 0x1A);

    table = open(path);
    const char *row[7] = {
        "\xC8\xE2\xE0\xED\xEE\xE2 \xC8.\xC8.", "IT", "Chief", "12", "345", "4951234567", "+7 900"};
    uint32_t first = 0;
    ASSERT_EQ(dbe_table_append(table, row, 1, &first), DBE_OK) << engine.errmsg();
    // Record numbers start at 1, and the number of the first appended record comes back through
    // the last argument.
    EXPECT_EQ(first, 1u);
    bytes = readFile(path);
    // The record takes the end mark's place and the mark is written again after it, giving 257 +
    // 212 + 1 bytes.
    ASSERT_EQ(bytes.size(), 257u + 212 + 1);
    EXPECT_EQ(dbe::dbf::readLe32(&bytes[4]), 1u);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    // The last-update date is stored as years since 1900, month 1 to 12 and day, which tm_year,
    // tm_mon + 1 and tm_mday give directly.
    EXPECT_EQ(bytes[1], today.tm_year) << "last update date";
    EXPECT_EQ(bytes[2], today.tm_mon + 1);
    EXPECT_EQ(bytes[3], today.tm_mday);
    std::string rec(reinterpret_cast<char *>(&bytes[257]), 212);
    // Text fields are left-aligned and padded with spaces, numeric fields right-aligned: "12" in
    // width 5 becomes "   12", and "345" in width 6 becomes "   345".
    std::string expected = " ";
    expected += std::string(row[0]) + std::string(60 - strlen(row[0]), ' ');
    expected += "IT" + std::string(58, ' ');
    expected += "Chief" + std::string(45, ' ');
    expected += "   12"
                "   345"
                "4951234567";
    expected += "+7 900" + std::string(14, ' ');
    EXPECT_EQ(rec, expected);
    EXPECT_EQ(bytes.back(), 0x1A);
    // Reading back trims the padding, so KAB reads "12" and not "   12".
    EXPECT_EQ(text(table, 1, 0), row[0]);
    EXPECT_EQ(text(table, 1, 3), "12");
}

TEST_F(TableApiTest, CreateRefusesExistingFileUnlessOverwriting)
{
    auto descs = directoryDescs();
    const std::string nowhere = dir.file("missing/t.dbf");
    // A missing folder is an I/O error, not DBE_NOTFOUND, and the message carries the system text
    // for it.
    EXPECT_EQ(dbe_table_create(engine, nowhere.c_str(), descs.data(), 7, DBE_LDID_1251, 0),
              DBE_IOERR);
    EXPECT_NE(engine.errmsg().find("Create failed: No such file or directory."), std::string::npos)
        << engine.errmsg();
    const std::string upper = dir.file("TELBASE.DBF");
    // Telbase.dbf exists, so its name in capitals counts as the same file and the create is
    // refused.
    EXPECT_EQ(dbe_table_create(engine, upper.c_str(), descs.data(), 7, DBE_LDID_1251, 0),
              DBE_EXISTS);
    table = open(path);
    appendPeople(table, {{"A", "1"}});
    dbe_table_close(table);
    table = nullptr;
    // Overwriting a table that holds a record leaves an empty one: 258 bytes again, with the byte
    // 29 value for DBE_LDID_866.
    EXPECT_EQ(
        dbe_table_create(engine, path.c_str(), descs.data(), 7, DBE_LDID_866, DBE_CREATE_OVERWRITE),
        DBE_OK);
    std::vector<uint8_t> bytes = readFile(path);
    EXPECT_EQ(bytes.size(), 258u);
    EXPECT_EQ(bytes[29], 0x26);
}

struct BadDefCase
{
    const char *name;
    dbe_field_desc desc;
    const char *message;
};

class CreateBadFieldTest : public ::testing::TestWithParam<BadDefCase>
{
};

// The bad definition comes after a valid one. So the refusal relies on every field being checked,
// and the duplicate case is caught against the first field.
TEST_P(CreateBadFieldTest, IsRefusedAndNothingCreated)
{
    TempDir dir;
    TestEngine engine;
    const std::string path = dir.file("t.dbf");
    dbe_field_desc descs[2] = {{"OK", 'C', 5, 0}, GetParam().desc};
    EXPECT_EQ(dbe_table_create(engine, path.c_str(), descs, 2, DBE_LDID_1251, 0), DBE_MISUSE);
    EXPECT_EQ(engine.errmsg(), GetParam().message);
    // Definitions are checked before the file is made, so a refused create leaves nothing on disk.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Each case breaks one rule. "ok" repeats "OK" apart from case, so names are compared ignoring
// case. An N field of width 3 with 2 decimals is refused even though 3 is within 1 to 20.
INSTANTIATE_TEST_SUITE_P(
    Fields, CreateBadFieldTest,
    ::testing::Values(
        BadDefCase{"EmptyName",
                   {"", 'C', 5, 0},
                   "Invalid field definition '': a name has 1 to 10 characters."},
        BadDefCase{"DigitFirst",
                   {"1A", 'C', 5, 0},
                   "Invalid field definition '1A': a name is a letter followed by letters, "
                   "digits or _."},
        BadDefCase{"Duplicate",
                   {"ok", 'C', 5, 0},
                   "Invalid field definition 'ok': the name is used twice."},
        BadDefCase{"CharTooWide",
                   {"C", 'C', 255, 0},
                   "Invalid field definition 'C': a C field has 1 to 254 characters, no "
                   "decimals."},
        BadDefCase{"NumTooWide",
                   {"N", 'N', 21, 0},
                   "Invalid field definition 'N': a numeric field is 1 to 20 wide, with room "
                   "for the point and decimals."},
        BadDefCase{"NoRoomForPoint",
                   {"N", 'N', 3, 2},
                   "Invalid field definition 'N': a numeric field is 1 to 20 wide, with room "
                   "for the point and decimals."},
        BadDefCase{
            "DateWidth", {"D", 'D', 6, 0}, "Invalid field definition 'D': a D field is 8 wide."},
        BadDefCase{"MemoType",
                   {"M", 'M', 10, 0},
                   "Invalid field definition 'M': fields of type M cannot be created."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TableApiTest, OpensByAnyLetterCaseAndRelativePath)
{
    // After the rename only the last of the three spellings matches the disk name exactly.
    const std::string upper = dir.file("TELBASE.DBF");
    std::filesystem::rename(path, upper);
    for (const char *name : {"TelBase.dbf", "Telbase.dbf", "TELBASE.DBF"}) {
        dbe_table *t = open(dir.file(name));
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(dbe_table_field_count(t), 7);
        dbe_table_close(t);
    }
    const auto cwd = std::filesystem::current_path();
    // A relative name is resolved against the working directory. The old directory is put back
    // because it belongs to the whole process.
    std::filesystem::current_path(dir.path());
    dbe_table *t = nullptr;
    EXPECT_EQ(dbe_table_open(engine, "TelBase.dbf", &t), DBE_OK) << engine.errmsg();
    dbe_table_close(t);
    std::filesystem::current_path(cwd);
    // Check, pack and open all report a missing table as DBE_NOTFOUND. Open leaves the handle
    // null, and the message names the file.
    EXPECT_EQ(dbe_table_check(engine, dir.file("Other.dbf").c_str(), 0, nullptr, nullptr, nullptr),
              DBE_NOTFOUND);
    EXPECT_EQ(dbe_table_pack(engine, dir.file("Other.dbf").c_str(), nullptr, nullptr),
              DBE_NOTFOUND);
    EXPECT_EQ(dbe_table_open(engine, dir.file("Other.dbf").c_str(), &t), DBE_NOTFOUND);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(engine.errmsg().find("Other.dbf"), std::string::npos);
}

TEST_F(TableApiTest, BrowsingSkipsDeletedRecords)
{
    table = open(path);
    appendPeople(table, {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"E", "5"}});
    // Records 1, 3 and 5 are deleted, leaving 2 and 4 live; deleting 3 a second time reports
    // DBE_DELETED.
    ASSERT_EQ(dbe_table_delete(table, 1), DBE_OK);
    ASSERT_EQ(dbe_table_delete(table, 3), DBE_OK);
    ASSERT_EQ(dbe_table_delete(table, 5), DBE_OK);
    EXPECT_EQ(dbe_table_delete(table, 3), DBE_DELETED);

    uint32_t n = 0;
    // refresh counts every record, deleted ones included (5), while live_count counts only the
    // live ones (2).
    ASSERT_EQ(dbe_table_refresh(table, &n), DBE_OK);
    EXPECT_EQ(n, 5u);
    ASSERT_EQ(dbe_table_live_count(table, &n), DBE_OK);
    EXPECT_EQ(n, 2u);

    struct SeekCase
    {
        uint32_t from;
        int direction;
        int code;
        uint32_t recno;
    };
    // Seek starts after from in the given direction and stops at the next live record. From 0
    // forward gives 2, and UINT32_MAX backward gives the last live record, 4. From the deleted 3
    // it gives 4 forward and 2 backward. Running past either end gives DBE_NOTFOUND.
    const SeekCase cases[] = {{0, 1, DBE_OK, 2},       {2, 1, DBE_OK, 4},
                              {4, 1, DBE_NOTFOUND, 0}, {UINT32_MAX, -1, DBE_OK, 4},
                              {4, -1, DBE_OK, 2},      {2, -1, DBE_NOTFOUND, 0},
                              {3, 1, DBE_OK, 4},       {3, -1, DBE_OK, 2}};
    for (const SeekCase &c : cases) {
        uint32_t recno = 0;
        EXPECT_EQ(dbe_table_seek(table, c.from, c.direction, &recno), c.code)
            << c.from << " " << c.direction;
        if (c.code == DBE_OK) {
            EXPECT_EQ(recno, c.recno) << c.from << " " << c.direction;
        }
    }
    uint32_t recno = 0;
    // nth counts live records from 0: 0 is record 2, 1 is record 4, and 2 is past the end.
    ASSERT_EQ(dbe_table_nth(table, 0, &recno), DBE_OK);
    EXPECT_EQ(recno, 2u);
    ASSERT_EQ(dbe_table_nth(table, 1, &recno), DBE_OK);
    EXPECT_EQ(recno, 4u);
    EXPECT_EQ(dbe_table_nth(table, 2, &recno), DBE_NOTFOUND);
    // is_deleted gives 1 or 0, and the negated error code for a record beyond the count, such as
    // 6.
    EXPECT_EQ(dbe_table_is_deleted(table, 1), 1);
    EXPECT_EQ(dbe_table_is_deleted(table, 2), 0);
    EXPECT_EQ(dbe_table_is_deleted(table, 6), -DBE_NOTFOUND);

    // Another open of the table (another user) deletes and appends; this one sees it.
    dbe_table *other = open(path);
    ASSERT_EQ(dbe_table_delete(other, 2), DBE_OK);
    appendPeople(other, {{"F", "6"}});
    dbe_table_close(other);
    // After the other handle deletes 2 and appends 6, the live records are 4 and 6. There are
    // still two, but nth 0 is now 4, and this handle sees record 6 without a refresh.
    ASSERT_EQ(dbe_table_live_count(table, &n), DBE_OK);
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(dbe_table_nth(table, 0, &recno), DBE_OK);
    EXPECT_EQ(recno, 4u);
    ASSERT_EQ(dbe_table_seek(table, 4, 1, &recno), DBE_OK);
    EXPECT_EQ(recno, 6u);
    EXPECT_EQ(text(table, 6, 0), "F");
}

TEST_F(TableApiTest, TextBufferTooSmallIsCutAndReported)
{
    table = open(path);
    appendPeople(table, {{"Abcdef", "1"}});
    char buf[4];
    size_t len = 0;
    // buf has 4 bytes, so 3 characters and the terminator are written. DBE_RANGE is returned, and
    // len gives the full length 6 so the caller can retry with enough room.
    EXPECT_EQ(dbe_table_text(table, 1, 0, buf, sizeof buf, &len), DBE_RANGE);
    EXPECT_EQ(len, 6u);
    EXPECT_STREQ(buf, "Abc");
    // Field 9 is beyond the seven fields, which counts as misuse rather than a range error.
    EXPECT_EQ(dbe_table_text(table, 1, 9, buf, sizeof buf, &len), DBE_MISUSE);
}

TEST_F(TableApiTest, UpdateKeepsNullFieldsAndRefusesValuesThatDoNotFit)
{
    table = open(path);
    appendPeople(table, {{"Old name", "7"}});
    // A null value keeps a field and an empty string clears it. Field 3 is cleared and field 5
    // set, while fields 1, 2, 4 and 6 stay as they were.
    const char *change[7] = {"New name", nullptr, nullptr, "", nullptr, "12345", nullptr};
    ASSERT_EQ(dbe_table_update(table, 1, change), DBE_OK) << engine.errmsg();
    EXPECT_EQ(text(table, 1, 0), "New name");
    EXPECT_EQ(text(table, 1, 3), "");
    EXPECT_EQ(text(table, 1, 5), "12345");

    const std::vector<uint8_t> before = readFile(path);
    struct BadCase
    {
        int field;
        const char *value;
        int code;
        const char *named;
    };
    const std::string longName(61, 'x');
    // Each case breaks one field: 61 characters in the 60-wide FIO, six digits in the 5-wide KAB,
    // a fraction in NVNUTR, and a non-number in NGOROD. The message must name the field.
    const BadCase cases[] = {{0, longName.c_str(), DBE_RANGE, "FIO"},
                             {3, "123456", DBE_RANGE, "KAB"},
                             {4, "12.5", DBE_RANGE, "NVNUTR"},
                             {5, "12-34", DBE_TYPE, "NGOROD"}};
    for (const BadCase &c : cases) {
        const char *values[7] = {"Changed", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        values[c.field] = c.value;
        EXPECT_EQ(dbe_table_update(table, 1, values), c.code) << c.value;
        EXPECT_NE(engine.errmsg().find(c.named), std::string::npos) << engine.errmsg();
        // Two records go in one append, with the bad value only in the second. The unchanged file
        // below shows the valid first record was not written either.
        const char *rows[14] = {"Fine",   nullptr, nullptr, "1",     nullptr, nullptr, nullptr,
                                "Second", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        rows[7 + c.field] = c.value;
        EXPECT_EQ(dbe_table_append(table, rows, 2, nullptr), c.code) << c.value;
    }
    EXPECT_EQ(readFile(path), before) << "a refused change writes nothing";
    // Record 2 was never appended, because every append above was refused.
    EXPECT_EQ(dbe_table_update(table, 2, change), DBE_NOTFOUND);
}

TEST_F(TableApiTest, LockFindsRecordDeletedByAnotherUser)
{
    table = open(path);
    appendPeople(table, {{"A", "1"}, {"B", "2"}});
    dbe_table *other = open(path);
    ASSERT_EQ(dbe_table_delete(other, 1), DBE_OK);
    // The other handle deleted record 1 while this handle was open. Locking it reports
    // DBE_DELETED, and an update is refused the same way with a message saying so.
    EXPECT_EQ(dbe_table_lock(table, 1), DBE_DELETED);
    const char *values[7] = {"X", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(dbe_table_update(table, 1, values), DBE_DELETED);
    EXPECT_NE(engine.errmsg().find("deleted"), std::string::npos);

    // An edit lock keeps the other user out of the record, not out of the table.
    ASSERT_EQ(dbe_table_lock(table, 2), DBE_OK);
    // Locking a record this handle already holds succeeds again.
    EXPECT_EQ(dbe_table_lock(table, 2), DBE_OK);
    // The lock shuts the other handle out of updating or deleting record 2, but that handle can
    // still append.
    EXPECT_EQ(dbe_table_update(other, 2, values), DBE_LOCKED);
    EXPECT_EQ(engine.errmsg(), "Record locked by another user.");
    EXPECT_EQ(dbe_table_delete(other, 2), DBE_LOCKED);
    appendPeople(other, {{"C", "3"}});
    // The lock holder may update the record; once it unlocks, the other handle may too.
    ASSERT_EQ(dbe_table_update(table, 2, values), DBE_OK);
    ASSERT_EQ(dbe_table_unlock(table, 2), DBE_OK);
    EXPECT_EQ(dbe_table_update(other, 2, values), DBE_OK);
    dbe_table_close(other);
}

TEST_F(TableApiTest, ReadOnlyTableRefusesChanges)
{
    table = open(path);
    appendPeople(table, {{"A", "1"}});
    dbe_table_close(table);
    table = nullptr;
    // The file becomes owner-read only. Root ignores permission bits, so under root the immutable
    // attribute is needed as well, and the test is skipped where the file system cannot set it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    std::optional<Immutable> immutable;
    if (geteuid() == 0) {
        immutable.emplace(path);
        if (!*immutable)
            GTEST_SKIP() << "root writes any file, and this file system cannot make one immutable";
    }
    table = open(path);
    // Opening still succeeds, with the handle reporting itself read-only. Reads work, while lock,
    // delete and append return DBE_READONLY and leave record 1 as it was.
    EXPECT_EQ(dbe_table_readonly(table), 1);
    EXPECT_EQ(text(table, 1, 0), "A");
    EXPECT_EQ(dbe_table_lock(table, 1), DBE_READONLY);
    EXPECT_EQ(dbe_table_delete(table, 1), DBE_READONLY);
    const char *values[7] = {"B", "", nullptr, "2", nullptr, nullptr, ""};
    EXPECT_EQ(dbe_table_append(table, values, 1, nullptr), DBE_READONLY);
    EXPECT_EQ(text(table, 1, 0), "A");
}

// ---- Other processes. ----

TEST_F(TableApiTest, LockHeldByAnotherProcessFailsAtOnce)
{
    table = open(path);
    appendPeople(table, {{"A", "1"}, {"B", "2"}});
    // Two pipes order the processes. The child writes to ready once it holds the lock on record 1,
    // then blocks reading done until the parent has made its calls.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // The child's return value becomes its exit code; 2, 3 and 4 tell which step failed.
    pid_t child = spawn([&] {
        TestEngine e;
        dbe_table *t = nullptr;
        if (dbe_table_open(e, path.c_str(), &t) != DBE_OK || dbe_table_lock(t, 1) != DBE_OK)
            return 2;
        char c = 'r';
        if (write(ready[1], &c, 1) != 1)
            return 3;
        if (read(done[0], &c, 1) != 1)
            return 4;
        return 0;
    });
    char c;
    // Blocks until the child holds the lock, so the calls below meet it.
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    const auto start = std::chrono::steady_clock::now();
    // A lock held by another process is reported at once instead of waited for; the five-second
    // bound checks that none of these calls blocks. A pack of the table is refused too while the
    // other process holds a record lock.
    EXPECT_EQ(dbe_table_lock(table, 1), DBE_LOCKED);
    EXPECT_EQ(engine.errmsg(), "Record locked by another user.");
    const char *values[7] = {"X", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(dbe_table_update(table, 1, values), DBE_LOCKED);
    EXPECT_EQ(dbe_table_pack(engine, path.c_str(), nullptr, nullptr), DBE_LOCKED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no waiting";
    // Only record 1 is held, so record 2 can be locked.
    EXPECT_EQ(dbe_table_lock(table, 2), DBE_OK);

    // Releasing the child lets it exit, and its lock on record 1 ends with it.
    ASSERT_EQ(write(done[1], "d", 1), 1);
    EXPECT_EQ(waitExit(child), 0);
    EXPECT_EQ(dbe_table_lock(table, 1), DBE_OK) << "released when the other process ended";
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
}

// The value of every field of appended record n, so a reader can tell a torn record.
// Numeric fields wrap within the narrowest one's five digits, so a fast writer never runs
// out of room; the text fields carry the whole number.
std::string stamp(uint32_t n, int field)
{
    // Fields 3 to 5 are numeric and the narrowest, KAB, is 5 wide, so n wraps modulo 100000:
    // record 123456 gets 23456. Text fields look like R7F0 for field 0 of record 7. With at most
    // 10 digits that is 13 characters, which fits the 20-wide last field.
    if (field >= 3 && field <= 5)
        return std::to_string(n % 100000);
    return "R" + std::to_string(n) + "F" + std::to_string(field);
}

// Appends numbered records through its own engine and handle, as another user would. A nonzero
// return names the step that failed.
int appendNumbered(const std::string &path, uint32_t batches, bool forever)
{
    TestEngine e;
    dbe_table *t = nullptr;
    if (dbe_table_open(e, path.c_str(), &t) != DBE_OK)
        return 2;
    uint32_t n = 0;
    // Numbering continues from the current count so that each record's number equals its position,
    // which verifyAll relies on.
    if (dbe_table_refresh(t, &n) != DBE_OK)
        return 3;
    // With forever set, batches is ignored and the loop runs until the process is killed.
    for (uint32_t b = 0; forever || b < batches; ++b) {
        std::vector<std::string> texts;
        // Batch sizes cycle through 1 to 5, mixing single appends with appends of several records;
        // for example, three batches add 1+2+3 = 6 records.
        const uint32_t rows = 1 + b % 5;
        for (uint32_t r = 0; r < rows; ++r) {
            for (int f = 0; f < 7; ++f)
                texts.push_back(stamp(n + r + 1, f));
        }
        // values holds rows*7 pointers, one row after another, matching the row count passed to
        // the append.
        std::vector<const char *> values;
        for (const std::string &s : texts)
            values.push_back(s.c_str());
        if (dbe_table_append(t, values.data(), rows, nullptr) != DBE_OK)
            return 4;
        n += rows;
    }
    dbe_table_close(t);
    return 0;
}

// Every counted record is whole: its fields carry its own number.
int verifyAll(const std::string &path, uint32_t &count)
{
    // Reads the file through the DbfFile layer rather than the C API, so it sees exactly the
    // records the header counts.
    std::unique_ptr<dbe::DbfFile> f;
    if (!dbe::DbfFile::open(path, false, f))
        return 10;
    // Only records covered by the header count are read; anything written beyond it is ignored
    // here.
    count = f->recordCount();
    std::vector<uint8_t> buf;
    uint32_t got = 0;
    // A short read means a counted record is not all on disk (code 11).
    if (!f->readRecords(0, count, buf, got) || got != count)
        return 11;
    std::string shown;
    for (uint32_t i = 0; i < got; ++i) {
        const uint8_t *rec = buf.data() + size_t(i) * f->recordLength();
        // Every counted record must be live, so any flag other than a space fails with 12.
        if (rec[0] != ' ')
            return 12;
        for (int field = 0; field < 7; ++field) {
            const dbe::FieldInfo &fi = f->fields()[size_t(field)];
            dbe::displayText(fi, rec + fi.offset, f->toCp1251(), shown);
            // Record i+1 must carry stamp(i+1, field) in every field. Fields from two different
            // records, or a gap in the numbering, give 13.
            if (shown != stamp(i + 1, field))
                return 13;
        }
    }
    return 0;
}

TEST_F(TableApiTest, ReadersNeverSeeTornOrHalfCountedRecords)
{
    pid_t writer = spawn([&] { return appendNumbered(path, 0, true); });
    std::vector<pid_t> readers;
    for (int r = 0; r < 2; ++r) {
        readers.push_back(spawn([&] {
            // Each reader process opens and checks the whole file again and again for 1.5 seconds.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            uint32_t last = 0;
            while (std::chrono::steady_clock::now() < until) {
                uint32_t count = 0;
                if (int rc = verifyAll(path, count))
                    return rc;
                // The count seen must never go back (20) and must be above zero by the end (21).
                if (count < last)
                    return 20;
                last = count;
            }
            return last > 0 ? 0 : 21;
        }));
    }
    for (pid_t r : readers)
        EXPECT_EQ(waitExit(r), 0);
    // The writer never ends by itself, so it is killed once the readers finish and the file is
    // checked one last time.
    kill(writer, SIGKILL);
    waitExit(writer);
    uint32_t count = 0;
    EXPECT_EQ(verifyAll(path, count), 0);
    EXPECT_GT(count, 0u);
}

TEST_F(TableApiTest, WriterKilledDuringAppendsLeavesAWholeTable)
{
    // Nothing is cleared between rounds, so each writer continues the table the previous round
    // left.
    for (int delayMs : {50, 137, 300}) {
        pid_t writer = spawn([&] { return appendNumbered(path, 0, true); });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(writer, SIGKILL);
        // waitExit reports a death by signal as 100 plus the signal number.
        EXPECT_EQ(waitExit(writer), 100 + SIGKILL);
        uint32_t count = 0;
        ASSERT_EQ(verifyAll(path, count), 0) << delayMs;
        EXPECT_GT(count, 0u);

        std::vector<std::string> lines;
        int problems = -1;
        auto sink = [](void *ctx, const char *line) {
            static_cast<std::vector<std::string> *>(ctx)->push_back(line);
        };
        // A check with 1 as third argument may find one problem, handing each report line to sink,
        // which collects them in lines. A second check with 0 must then find none.
        ASSERT_EQ(dbe_table_check(engine, path.c_str(), 1, sink, &lines, &problems), DBE_OK);
        // At most the records written but not yet counted are found (and then removed).
        EXPECT_LE(problems, 1);
        ASSERT_EQ(dbe_table_check(engine, path.c_str(), 0, sink, &lines, &problems), DBE_OK);
        EXPECT_EQ(problems, 0);
        // The table still verifies after the check, so it removed no counted record.
        ASSERT_EQ(verifyAll(path, count), 0);
        // The next writer carries on where the table ends.
        ASSERT_EQ(appendNumbered(path, 3, false), 0);
        // The three batches add 1+2+3 records after the count, and verifyAll shows the numbering
        // has no gap.
        ASSERT_EQ(verifyAll(path, count), 0);
    }
}

TEST_F(TableApiTest, TableShortenedOrReplacedWhileOpenNeverCrashesAReader)
{
    table = open(path);
    appendPeople(table, {{"A", "1"}, {"B", "2"}, {"C", "3"}});
    // Deleting record 2 makes a pack move records: C goes from position 3 to 2.
    ASSERT_EQ(dbe_table_delete(table, 2), DBE_OK);
    dbe_table *reader = open(path);
    uint32_t n = 0;
    ASSERT_EQ(dbe_table_live_count(reader, &n), DBE_OK);
    EXPECT_EQ(n, 2u);

    // Packed (replaced by rename) in another process: the reader keeps the old table.
    pid_t packer = spawn([&] {
        TestEngine e;
        return dbe_table_pack(e, path.c_str(), nullptr, nullptr);
    });
    // The packer runs in another process and returns the pack result as its exit code.
    ASSERT_EQ(waitExit(packer), DBE_OK);
    // The reader's open handle still reads the old file: record 3 is C and two records are live.
    EXPECT_EQ(text(reader, 3, 0), "C");
    ASSERT_EQ(dbe_table_live_count(reader, &n), DBE_OK);
    EXPECT_EQ(n, 2u);
    const char *values[7] = {"X", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // Writing through a handle to the replaced file is refused with DBE_ERROR and a message saying
    // the table was replaced.
    EXPECT_EQ(dbe_table_update(reader, 1, values), DBE_ERROR) << "would write a dead file";
    EXPECT_NE(engine.errmsg().find("replaced"), std::string::npos);
    dbe_table_close(reader);
    // Reopening reaches the packed file, which holds two records with C now at record 2.
    reader = open(path);
    ASSERT_EQ(dbe_table_refresh(reader, &n), DBE_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(text(reader, 2, 0), "C");

    // Shortened in place by another program: the reader sees what is left.
    std::filesystem::resize_file(path, 257 + 212 + 100);
    ASSERT_EQ(dbe_table_refresh(reader, &n), DBE_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(text(reader, 2, 0), "<error " + std::to_string(DBE_NOTFOUND) + ">");
    ASSERT_EQ(dbe_table_live_count(reader, &n), DBE_OK);
    EXPECT_EQ(n, 1u);
    dbe_table_close(reader);
}

} // namespace

// ---- Paths with Cyrillic letters: callers give 1251 text, the disk names files in UTF-8. ----

namespace {

// One spelling of a Cyrillic path on disk, paired with the spelling a caller asks for.
struct CyrillicPathCase
{
    const char *name;
    const char *onDisk; // folder/file under the test folder, UTF-8
    bool diskIn1251;    // the names on disk hold the 1251 bytes themselves
    const char *asked;  // the path the caller gives, in 1251 (written here in UTF-8)
};

class CyrillicPathTest : public ::testing::TestWithParam<CyrillicPathCase>
{
protected:
    // The table on disk: two live entries and a deleted one. Returns its path on disk.
    std::filesystem::path writeTable()
    {
        const CyrillicPathCase &c = GetParam();
        // cp1251 turns a UTF-8 literal into 1251 bytes; with diskIn1251 the folder and file names
        // on disk hold those bytes.
        const std::string onDisk = c.diskIn1251 ? cp1251(c.onDisk) : std::string(c.onDisk);
        const std::filesystem::path file = dir.path() / onDisk;
        std::filesystem::create_directories(file.parent_path());
        DbfLayout layout;
        layout.fields = {{"FIO", 'C', 20}};
        // The second record is written deleted, so 3 records are counted but a pack keeps 2.
        layout.records = {textRecord(layout.fields, {"Ёлкин"}),
                          textRecord(layout.fields, {"Жуков"}, true),
                          textRecord(layout.fields, {"Яковлев"})};
        writeFile(file, build(layout));
        return file;
    }
    std::string asked() const
    {
        const CyrillicPathCase &c = GetParam();
        // The caller's path is always in 1251, whatever the disk holds, and is joined to the test
        // folder with '/'.
        return dir.path().string() + "/" + cp1251(c.asked);
    }

    TempDir dir;
    TestEngine engine;
};

TEST_P(CyrillicPathTest, OpenCheckPackAndQueryFindTheTable)
{
    const std::filesystem::path file = writeTable();
    const std::string path = asked();

    dbe_table *t = nullptr;
    ASSERT_EQ(dbe_table_open(engine, path.c_str(), &t), DBE_OK) << engine.errmsg();
    uint32_t count = 0;
    EXPECT_EQ(dbe_table_refresh(t, &count), DBE_OK);
    EXPECT_EQ(count, 3u);
    // Field text comes back in 1251, the encoding the caller uses.
    EXPECT_EQ(text(t, 1, 0), cp1251("Ёлкин"));
    dbe_table_close(t);

    int problems = -1;
    EXPECT_EQ(dbe_table_check(engine, path.c_str(), 0, nullptr, nullptr, &problems), DBE_OK)
        << engine.errmsg();
    EXPECT_EQ(problems, 0);

    ASSERT_EQ(dbe_table_pack(engine, path.c_str(), nullptr, nullptr), DBE_OK) << engine.errmsg();
    // The backup takes the name the table has on disk plus ".bak", not the spelling the caller
    // asked for.
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".bak")) << "the original beside the table";

    dbe_cursor *cursor = nullptr;
    ASSERT_EQ(dbe_query(engine, ("select * from '" + path + "' order by FIO").c_str(), nullptr, 0,
                        &cursor),
              DBE_OK)
        << engine.errmsg();
    // A query through the same 1251 path sees the packed table, with 2 rows.
    EXPECT_EQ(dbe_cursor_row_count(cursor), 2) << "the packed table";
    dbe_cursor_close(cursor);

    // Nothing new appeared under another spelling of the name.
    size_t entries = 0;
    // Counting the folder's entries shows that no open, check, pack or query made a file under the
    // asked spelling.
    for (const auto &e : std::filesystem::directory_iterator(file.parent_path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2u) << "the table and its .bak";
}

// The cases cover an exact match, another case in the file name, Ё against ё, and names stored on
// disk as 1251 bytes, asked for exactly and in another case.
INSTANTIATE_TEST_SUITE_P(
    Folders, CyrillicPathTest,
    ::testing::Values(CyrillicPathCase{"FolderAsWritten", "Справочник/Telbase.dbf", false,
                                       "Справочник/Telbase.dbf"},
                      CyrillicPathCase{"FileNameInOtherCase", "Справочник/Телефоны.dbf", false,
                                       "Справочник/ТЕЛЕФОНЫ.DBF"},
                      CyrillicPathCase{"YoInOtherCase", "Отдел кадров/ёлки.dbf", false,
                                       "Отдел кадров/ЁЛКИ.dbf"},
                      CyrillicPathCase{"NamesOnDiskIn1251", "Справочник/Телефоны.dbf", true,
                                       "Справочник/Телефоны.dbf"},
                      CyrillicPathCase{"NamesOnDiskIn1251OtherCase", "Справочник/Телефоны.dbf",
                                       true, "Справочник/телефоны.DBF"}),
    [](const auto &info) { return std::string(info.param.name); });

// A path is 1251 even where its bytes happen to be UTF-8 as well: "РЎ" in 1251 is the
// bytes of "С" in UTF-8, and a caller that writes "РЎ" means the file of that name.
TEST(CyrillicPath, A1251PathIsNeverTakenForUtf8)
{
    TempDir dir;
    TestEngine engine;
    DbfLayout layout;
    layout.fields = {{"FIO", 'C', 20}};
    layout.records = {record(layout.fields, {"Ёлкин"})};
    // The two files hold 1 and 2 records, so the count shows which one was opened.
    writeFile(dir.path() / "С.dbf", build(layout));
    layout.records.push_back(record(layout.fields, {"Жуков"}));
    writeFile(dir.path() / "РЎ.dbf", build(layout));

    const std::string asked = dir.path().string() + "/\xD0\xA1.dbf"; // РЎ in 1251
    dbe_table *t = nullptr;
    ASSERT_EQ(dbe_table_open(engine, asked.c_str(), &t), DBE_OK) << engine.errmsg();
    uint32_t count = 0;
    EXPECT_EQ(dbe_table_refresh(t, &count), DBE_OK);
    EXPECT_EQ(count, 2u) << "the table named РЎ.dbf";
    dbe_table_close(t);
}

TEST(CyrillicPath, CreateWritesTheUtf8NameAndMessagesNameThe1251Path)
{
    TempDir dir;
    TestEngine engine;
    const std::filesystem::path folder = dir.path() / "Справочник";
    std::filesystem::create_directories(folder);
    const std::string path = dir.path().string() + "/" + cp1251("Справочник/Телефоны.dbf");
    auto descs = directoryDescs();
    ASSERT_EQ(
        dbe_table_create(engine, path.c_str(), descs.data(), int(descs.size()), DBE_LDID_1251, 0),
        DBE_OK)
        << engine.errmsg();
    // The file on disk is named in UTF-8 although the caller gave 1251.
    EXPECT_TRUE(std::filesystem::exists(folder / "Телефоны.dbf"));

    // The same name in capitals is the same table.
    const std::string upper = dir.path().string() + "/" + cp1251("Справочник/ТЕЛЕФОНЫ.DBF");
    EXPECT_EQ(
        dbe_table_create(engine, upper.c_str(), descs.data(), int(descs.size()), DBE_LDID_1251, 0),
        DBE_EXISTS);
    // The refusal names the existing table by the 1251 path it was created under.
    EXPECT_NE(engine.errmsg().find(path), std::string::npos) << engine.errmsg();
    // With 1 as flags the existing file is rewritten under its own name, and no file in capitals
    // appears.
    EXPECT_EQ(
        dbe_table_create(engine, upper.c_str(), descs.data(), int(descs.size()), DBE_LDID_1251, 1),
        DBE_OK)
        << engine.errmsg();
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Телефоны.dbf", "Телефоны.dbf.bak"}))
        << "overwritten in place, the original kept beside it";

    // A missing table is named in 1251, as the caller wrote it, whichever call is asked.
    const std::string missing = dir.path().string() + "/" + cp1251("Справочник/Нет такой.dbf");
    dbe_table *t = nullptr;
    // Each of open, check and pack reports DBE_NOTFOUND for a missing table and names it in the
    // caller's 1251 bytes.
    EXPECT_EQ(dbe_table_open(engine, missing.c_str(), &t), DBE_NOTFOUND);
    EXPECT_NE(engine.errmsg().find(missing), std::string::npos) << engine.errmsg();
    EXPECT_EQ(dbe_table_check(engine, missing.c_str(), 0, nullptr, nullptr, nullptr), DBE_NOTFOUND);
    EXPECT_NE(engine.errmsg().find(missing), std::string::npos) << engine.errmsg();
    EXPECT_EQ(dbe_table_pack(engine, missing.c_str(), nullptr, nullptr), DBE_NOTFOUND);
    EXPECT_NE(engine.errmsg().find(missing), std::string::npos) << engine.errmsg();
}

} // namespace
