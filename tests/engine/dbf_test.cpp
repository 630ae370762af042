// The table file reader: headers of each dBASE flavour, record counts, damaged files,
// code pages, names without regard to case, and a disk that changes or fails underneath.

#include "dbf.h"

#include <gtest/gtest.h>

#include "dbf_format.h"
#include "mem_file_system.h"
#include "sql_eval.h"
#include "tinydbf.h"

using namespace tinydbf;

namespace {

// Builds two 16-byte records, each a flag byte, NAME of 10 and NUM of 5; the second starts with
// '*', the deleted flag, and readers still return it.
DbfLayout twoRecords(uint8_t version = 0x03)
{
    DbfLayout layout;
    layout.version = version;
    layout.fields = {{"NAME", 'C', 10}, {"NUM", 'N', 5}};
    layout.records = {" Ivanov       12", "*Petrov        7"};
    return layout;
}

// Returns null when the open fails and, when status is given, stores the reason there; write asks
// for a writable open.
std::unique_ptr<dbe::DbfFile> openMem(dbe::MemFileSystem &fs, const std::string &path,
                                      dbe::Status *status = nullptr, bool write = false)
{
    std::unique_ptr<dbe::DbfFile> t;
    dbe::Status s = dbe::DbfFile::open(fs, path, write, t);
    if (status)
        *status = s;
    return t;
}

struct VersionCase
{
    const char *name;
    uint8_t version; // the header's first byte
};

// gtest calls PrintTo to show a parameter in its messages, so a failing case appears under its
// name instead of as raw bytes.
void PrintTo(const VersionCase &c, std::ostream *os)
{
    *os << c.name;
}

class DbfVersionTest : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(DbfVersionTest, OpensAndReadsRecords)
{
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(twoRecords(GetParam().version)));
    auto t = openMem(fs, "t.dbf");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->fields().size(), 2u);
    EXPECT_EQ(t->fields()[1].name, "NUM");
    // NUM starts at byte 11 of a record, after 1 flag byte and the 10 bytes of NAME.
    EXPECT_EQ(t->fields()[1].offset, 11);
    // findField matches a name whatever its case and returns -1 for NUMBER, which merely begins
    // with NUM.
    EXPECT_EQ(dbe::sql::findField(t->fields(), "num"), 1);
    EXPECT_EQ(dbe::sql::findField(t->fields(), "Name"), 0);
    EXPECT_EQ(dbe::sql::findField(t->fields(), "NUMBER"), -1);
    EXPECT_EQ(t->recordCount(), 2u);
    // The record length is 16 = 1 flag byte + 10 + 5.
    EXPECT_EQ(t->recordLength(), 16u);
    std::vector<uint8_t> buf;
    uint32_t got = 0;
    // Asking for 10 records from index 0 yields only the 2 present, back to back in buf, with the
    // deleted one included as stored.
    ASSERT_TRUE(t->readRecords(0, 10, buf, got));
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 16), " Ivanov       12");
    EXPECT_EQ(buf[16], '*');
}

// The lambda names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Flavours, DbfVersionTest,
    ::testing::Values(VersionCase{"Dbase3", 0x03}, VersionCase{"Dbase3Memo", 0x83},
                      VersionCase{"Dbase4", 0x04}, VersionCase{"Dbase4Memo", 0x8B},
                      VersionCase{"FoxPro", 0x30}, VersionCase{"FoxPro2Memo", 0xF5}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Damaged files: each case changes a good file and names the expected complaint. ----

struct DamageCase
{
    const char *name;
    // Edits the bytes of a good two-record file in place.
    void (*damage)(std::vector<uint8_t> &);
    const char *complaint; // a part of the message
};

// Stores v as a little-endian 16-bit value, low byte first, the way the header keeps its lengths.
void setLe16(std::vector<uint8_t> &b, size_t at, int v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The offsets follow the dBASE header. Bytes 8 and 10 hold the header and record lengths. Field
// descriptors of 32 bytes start at 32, with the name in bytes 0 to 10, the type at 11 and the
// length at 16. With two fields the 0x0D terminator sits at 96. A 40-byte file keeps the 32-byte
// fixed part but cuts the field list. A record length of 17 disagrees with the fields' 16 bytes.
const DamageCase kDamage[] = {
    {"Empty", [](std::vector<uint8_t> &b) { b.clear(); }, "shorter than a table header"},
    {"TruncatedHeader", [](std::vector<uint8_t> &b) { b.resize(40); }, "header is truncated"},
    {"NotDbase", [](std::vector<uint8_t> &b) { b[0] = 'P'; }, "version byte 0x50"},
    {"HeaderLengthTooSmall", [](std::vector<uint8_t> &b) { setLe16(b, 8, 20); },
     "header length 20"},
    {"HeaderLengthPastEnd", [](std::vector<uint8_t> &b) { setLe16(b, 8, 60000); },
     "header is truncated"},
    {"RecordLengthWrong", [](std::vector<uint8_t> &b) { setLe16(b, 10, 17); }, "do not add up"},
    {"RecordLengthZero", [](std::vector<uint8_t> &b) { setLe16(b, 10, 0); }, "record length 0"},
    {"ZeroFields", [](std::vector<uint8_t> &b) { b[32] = 0x0D; }, "no fields"},
    {"NameWithoutNul",
     [](std::vector<uint8_t> &b) { std::fill(b.begin() + 32, b.begin() + 43, 'X'); },
     "not terminated"},
    {"EmptyName", [](std::vector<uint8_t> &b) { b[32] = 0; }, "has no name"},
    {"NoTerminator", [](std::vector<uint8_t> &b) { b[96] = ' '; }, "terminator"},
    {"FieldLengthZero", [](std::vector<uint8_t> &b) { b[32 + 16] = 0; }, "length 0"},
    {"BadTypeByte", [](std::vector<uint8_t> &b) { b[32 + 11] = 0x01; }, "invalid type"},
};

class DbfDamageTest : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(DbfDamageTest, RefusedWithClearMessage)
{
    std::vector<uint8_t> bytes = build(twoRecords());
    GetParam().damage(bytes);
    dbe::MemFileSystem fs;
    fs.put("t.dbf", bytes);
    dbe::Status s;
    auto t = openMem(fs, "t.dbf", &s);
    EXPECT_FALSE(t);
    // Every damage is reported as DBE_CORRUPT: the complaint is in the first message line, and the
    // second line names the table by the path it was opened with.
    EXPECT_EQ(s.code(), DBE_CORRUPT);
    ASSERT_FALSE(s.lines().empty());
    EXPECT_NE(s.lines()[0].find(GetParam().complaint), std::string::npos) << s.lines()[0];
    ASSERT_EQ(s.lines().size(), 2u);
    EXPECT_EQ(s.lines()[1], "Table: t.dbf");
}

INSTANTIATE_TEST_SUITE_P(Files, DbfDamageTest, ::testing::ValuesIn(kDamage),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DbfFoxPro, HeaderWithoutBacklinkAreaIsRefused)
{
    // A 0x30 header whose length leaves no room for the 263-byte backlink area.
    std::vector<uint8_t> bytes = build(twoRecords(0x03));
    // Only the version byte changes; build laid out a dBASE III header, so its length stays 32 + 2
    // × 32 + 1 = 97.
    bytes[0] = 0x30;
    dbe::MemFileSystem fs;
    fs.put("t.dbf", bytes);
    dbe::Status s;
    EXPECT_FALSE(openMem(fs, "t.dbf", &s));
    EXPECT_EQ(s.code(), DBE_CORRUPT);
}

TEST(DbfClipper, WideCharacterFieldUsesDecimalsAsHighByte)
{
    DbfLayout layout;
    layout.fields = {{"MEMOTEXT", 'C', 44, 1}}; // 1 * 256 + 44 = 300
    layout.records = {" " + std::string(300, 'x')};
    std::vector<uint8_t> bytes = build(layout);
    // The record length becomes 301: the flag byte and 300 bytes of text.
    setLe16(bytes, 10, 301);
    // build() padded the record to its own idea of the length (45); redo the records.
    bytes.resize(size_t(dbe::dbf::readLe16(&bytes[8])));
    std::string rec = " " + std::string(300, 'x');
    bytes.insert(bytes.end(), rec.begin(), rec.end());
    // 0x1A is the end-of-file mark after the last record.
    bytes.push_back(0x1A);
    dbe::MemFileSystem fs;
    fs.put("t.dbf", bytes);
    auto t = openMem(fs, "t.dbf");
    ASSERT_TRUE(t);
    // The reader folds the decimals byte into the length, 1 × 256 + 44 = 300, and then reports no
    // decimals.
    EXPECT_EQ(t->fields()[0].length, 300);
    EXPECT_EQ(t->fields()[0].decimals, 0);
    EXPECT_EQ(t->recordCount(), 1u);
}

// ---- Record counts: the header and the file size disagree. ----

struct CountCase
{
    const char *name;
    int headerDelta;   // header count minus records present
    size_t cutBytes;   // bytes cut off the end of the file
    uint32_t expected; // records the reader trusts
};

class DbfCountTest : public ::testing::TestWithParam<CountCase>
{
};

// The trusted count is the smaller of the header's count and the whole records in the file. For
// example, HeaderCountsMore claims 8 while 3 are present, giving 3; HeaderCountsFewer claims 1,
// giving 1; EmptyButCounted claims 0, giving 0.
TEST_P(DbfCountTest, TrustsTheSmallerCount)
{
    DbfLayout layout = twoRecords();
    layout.records.push_back(" Sidorov      3");
    layout.headerCountDelta = GetParam().headerDelta;
    std::vector<uint8_t> bytes = build(layout);
    // Cutting 1 byte removes only the end-of-file mark. Cutting 5 also takes 4 bytes of the last
    // record, leaving 2 whole ones.
    bytes.resize(bytes.size() - GetParam().cutBytes);
    dbe::MemFileSystem fs;
    fs.put("t.dbf", bytes);
    auto t = openMem(fs, "t.dbf");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->recordCount(), GetParam().expected);
    // headerCount reports the header's own number unchanged, whatever the file holds.
    EXPECT_EQ(t->headerCount(), uint32_t(3 + GetParam().headerDelta));
    std::vector<uint8_t> buf;
    uint32_t got = 0;
    // readRecords stops at the trusted count although 100 are asked for.
    ASSERT_TRUE(t->readRecords(0, 100, buf, got));
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, DbfCountTest,
                         ::testing::Values(CountCase{"Agree", 0, 0, 3},
                                           CountCase{"NoEofMark", 0, 1, 3},
                                           CountCase{"HeaderCountsMore", 5, 0, 3},
                                           CountCase{"LastRecordTorn", 0, 5, 2},
                                           CountCase{"HeaderCountsFewer", -2, 0, 1},
                                           CountCase{"EmptyButCounted", -3, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Code pages: the language driver byte, else a .cpg file, else 1251. ----

struct CodePageCase
{
    const char *name;
    uint8_t ldid;
    const char *cpg; // nullptr: no .cpg file
    int expected;
    const char *shown = nullptr; // the field as read, when not the 866 or the 1251 reading
};

class DbfCodePageTest : public ::testing::TestWithParam<CodePageCase>
{
};

TEST_P(DbfCodePageTest, ChoosesTheFilesCodePage)
{
    DbfLayout layout = twoRecords();
    layout.languageDriver = GetParam().ldid;
    layout.records = {std::string(" ") + "\x8F\xA5\xE2\xE0\xAE\xA2"}; // "Петров" in 866
    dbe::MemFileSystem fs;
    fs.put("dir/Tel.dbf", build(layout));
    // The .cpg is stored under the table's name in other case, so finding it must not depend on
    // case.
    if (GetParam().cpg)
        fs.put("dir/TEL.CPG",
               std::vector<uint8_t>(GetParam().cpg, GetParam().cpg + strlen(GetParam().cpg)));
    auto t = openMem(fs, "dir/Tel.dbf");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->codePage(), GetParam().expected);
    std::vector<uint8_t> rec;
    // readRecord numbers records from 1.
    ASSERT_TRUE(t->readRecord(1, rec));
    std::string text;
    t->decodeText(rec.data(), 1);
    dbe::displayText(t->fields()[0], rec.data() + 1, t->toCp1251(), text);
    // The expected text follows the chosen page: an 866 table is converted to 1251, a 1251 table
    // is shown unchanged, and a UTF-8 table shows what its case gives.
    if (GetParam().shown)
        EXPECT_EQ(text, GetParam().shown);
    else if (GetParam().expected == 866)
        EXPECT_EQ(text, "\xCF\xE5\xF2\xF0\xEE\xE2"); // "Петров" in 1251
    else
        EXPECT_EQ(text, "\x8F\xA5\xE2\xE0\xAE\xA2"); // taken as 1251, unchanged
}

// The cases set the order of choice. A language driver byte the engine reads wins over the .cpg. A
// zero byte, or 0x57, falls back to the .cpg. A .cpg may carry a "cp" prefix and a line end. An
// unknown name, or nothing said at all, gives 1251. A UTF-8 .cpg gives 65001.
INSTANTIATE_TEST_SUITE_P(Pages, DbfCodePageTest,
                         ::testing::Values(CodePageCase{"Byte1251", 0xC9, nullptr, 1251},
                                           CodePageCase{"Byte866", 0x26, nullptr, 866},
                                           CodePageCase{"Byte866Alt", 0x65, nullptr, 866},
                                           CodePageCase{"ByteWinsOverCpg", 0xC9, "866", 1251},
                                           CodePageCase{"Cpg866", 0x00, "866", 866},
                                           CodePageCase{"CpgCp866", 0x00, "cp866\r\n", 866},
                                           CodePageCase{"Cpg1251", 0x00, "1251", 1251},
                                           CodePageCase{"CpgUnknown", 0x00, "KOI8-R", 1251},
                                           CodePageCase{"CpgUtf8", 0x00, "UTF-8\n", 65001, "???"},
                                           CodePageCase{"OtherByteThenCpg", 0x57, "866", 866},
                                           CodePageCase{"NothingSaid", 0x00, nullptr, 1251}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Names without regard to case, read-only files. ----

TEST(DbfOpen, NameDiffersOnlyInCase)
{
    // Each asked name differs from the stored one only in case; a fresh disk per name keeps the
    // cases apart.
    for (const char *asked : {"base/TelBase.dbf", "base/Telbase.dbf", "base/TELBASE.DBF"}) {
        dbe::MemFileSystem fs;
        fs.put("base/telbase.DBF", build(twoRecords()));
        auto t = openMem(fs, asked);
        ASSERT_TRUE(t) << asked;
        // path() reports the name as stored on the disk, not as asked.
        EXPECT_EQ(t->path(), "base/telbase.DBF");
    }
}

TEST(DbfOpen, MissingFileIsNotFound)
{
    dbe::MemFileSystem fs;
    dbe::Status s;
    EXPECT_FALSE(openMem(fs, "nothing.dbf", &s));
    EXPECT_EQ(s.code(), DBE_NOTFOUND);
}

TEST(DbfOpen, ReadOnlyFileOpensForReading)
{
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(twoRecords()), /*readOnly=*/true);
    // Asking for write access to a read-only file still opens it, for reading; the refusal comes
    // at the first lock or write.
    auto t = openMem(fs, "t.dbf", nullptr, /*write=*/true);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->writable());
    EXPECT_EQ(t->lockRecord(1).code(), DBE_READONLY);
    std::vector<uint8_t> rec(t->recordLength(), ' ');
    EXPECT_EQ(t->writeRecord(1, rec.data()).code(), DBE_READONLY);
}

// ---- The file changes or fails underneath. ----

TEST(DbfChanges, ShortenedFileReadsWhatIsLeft)
{
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(twoRecords()));
    auto t = openMem(fs, "t.dbf", nullptr, true);
    ASSERT_TRUE(t);
    // A second handle on the same file cuts it, as another program would.
    std::unique_ptr<dbe::File> other;
    ASSERT_TRUE(fs.open("t.dbf", dbe::OpenMode::ReadWrite, other));
    // Header plus 20 bytes holds one 16-byte record and 4 bytes of the next.
    ASSERT_TRUE(other->truncate(t->headerLength() + 20)); // one whole record and a piece
    std::vector<uint8_t> buf;
    // got starts at 7 to show that readRecords sets it.
    uint32_t got = 7;
    // The read already sees the shorter file before any refresh and returns only the whole record.
    ASSERT_TRUE(t->readRecords(0, 2, buf, got));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buf.size(), 16u);
    // refresh then brings recordCount down to match.
    ASSERT_TRUE(t->refresh());
    EXPECT_EQ(t->recordCount(), 1u);
}

TEST(DbfChanges, ReplacedFileKeepsTheOpenOne)
{
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(twoRecords()));
    auto t = openMem(fs, "t.dbf");
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->replacedOnDisk());
    DbfLayout other;
    other.fields = {{"X", 'C', 15}};
    // put places a new file under the name, while the open table keeps the file it opened: after
    // refresh it still sees 2 records and 2 fields and flags the replacement.
    fs.put("t.dbf", build(other)); // a new file under the name
    ASSERT_TRUE(t->refresh());
    EXPECT_TRUE(t->replacedOnDisk());
    EXPECT_EQ(t->recordCount(), 2u);
    EXPECT_EQ(t->fields().size(), 2u);
}

TEST(DbfChanges, LayoutRewrittenInPlaceIsCorrupt)
{
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(twoRecords()));
    auto t = openMem(fs, "t.dbf");
    ASSERT_TRUE(t);
    DbfLayout other;
    other.fields = {{"X", 'C', 15}};
    const std::vector<uint8_t> bytes = build(other);
    std::unique_ptr<dbe::File> writer;
    // Unlike put above, this rewrites the same file through another handle, so refresh reads the
    // new header and refuses it.
    ASSERT_TRUE(fs.open("t.dbf", dbe::OpenMode::ReadWrite, writer));
    ASSERT_TRUE(writer->truncate(0));
    ASSERT_TRUE(writer->writeAt(0, bytes.data(), bytes.size()));
    dbe::Status s = t->refresh();
    EXPECT_EQ(s.code(), DBE_CORRUPT);
    EXPECT_NE(s.lines()[0].find("layout changed"), std::string::npos);
}

TEST(DbfChanges, FailedAppendLeavesCountAsItWas)
{
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(twoRecords()));
    const std::vector<uint8_t> before = fs.get("t.dbf");
    auto t = openMem(fs, "t.dbf", nullptr, true);
    ASSERT_TRUE(t);
    // appendRecords is called with the header lock held, as both append tests here do.
    ASSERT_TRUE(t->lockHeader());
    fs.failWritesAfter = 0; // the records' write fails
    std::vector<uint8_t> rec(t->recordLength(), ' ');
    uint32_t first = 0;
    EXPECT_EQ(t->appendRecords(rec.data(), 1, first).code(), DBE_IOERR);
    // A failure at the very first write leaves the file untouched.
    EXPECT_EQ(fs.get("t.dbf"), before);
    fs.failWritesAfter = 1; // the records go out, the header's count does not
    EXPECT_EQ(t->appendRecords(rec.data(), 1, first).code(), DBE_IOERR);
    fs.failWritesAfter = -1;
    // A fresh open still counts 2: the record written past the header's count is not trusted,
    // since the reader takes the smaller of the two counts.
    auto again = openMem(fs, "t.dbf");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->recordCount(), 2u);
}

TEST(DbfChanges, AppendOverDebrisIsCountedEvenWhenTheTrimFails)
{
    // Debris of a writer that stopped short lies past the counted records; the append
    // overwrites it and cannot trim the rest: still a success, since the record is whole
    // and counted, and the rest lies past the count.
    std::vector<uint8_t> bytes = build(twoRecords());
    // 40 bytes follow the end of the built file, more than two 16-byte records' worth.
    bytes.insert(bytes.end(), 40, 'x');
    dbe::MemFileSystem fs;
    fs.put("t.dbf", bytes);
    auto t = openMem(fs, "t.dbf", nullptr, true);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->lockHeader());
    std::vector<uint8_t> rec(t->recordLength(), ' ');
    rec[1] = 'N';
    uint32_t first = 0;
    // failTruncates makes every truncate fail, so the debris past the new record cannot be cut
    // off.
    fs.failTruncates = true;
    ASSERT_TRUE(t->appendRecords(rec.data(), 1, first));
    fs.failTruncates = false;
    // first is the number of the first appended record, 3 after the 2 present.
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(t->recordCount(), 3u);
    auto again = openMem(fs, "t.dbf");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->recordCount(), 3u);
    std::vector<uint8_t> read;
    // The record reads back byte for byte, so the debris under it was overwritten.
    ASSERT_TRUE(again->readRecord(3, read));
    EXPECT_EQ(read, rec);
}

TEST(DbfLocks, SecondOpenFileIsRefusedUntilReleased)
{
    dbe::MemFileSystem fs;
    fs.put("t.dbf", build(twoRecords()));
    // Two DbfFile objects on one disk act as two users.
    auto a = openMem(fs, "t.dbf", nullptr, true);
    auto b = openMem(fs, "t.dbf", nullptr, true);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->lockRecord(1));
    // A lock that the same file already holds is granted again.
    EXPECT_TRUE(a->lockRecord(1)); // held already
    dbe::Status s = b->lockRecord(1);
    EXPECT_EQ(s.code(), DBE_LOCKED);
    EXPECT_EQ(s.lines().at(0), "Record locked by another user.");
    // Locks are per record: b gets record 2 while a holds record 1.
    EXPECT_TRUE(b->lockRecord(2));
    // lockAll fails while b holds record 2.
    EXPECT_EQ(a->lockAll().code(), DBE_LOCKED);
    a->unlockRecord(1);
    EXPECT_TRUE(b->lockRecord(1));
    ASSERT_TRUE(a->lockHeader());
    // The header lock is exclusive in the same way.
    EXPECT_EQ(b->lockHeader().code(), DBE_LOCKED);
}

} // namespace
