// Tables that other tools write, through the C API: text in UTF-8 named by a .cpg file
// beside the table, and field types beyond C, N, F, L and D.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbengine.h"
#include "engine_fixture.h"
#include "sql_test_util.h"
#include "tinydbf.h"

namespace {

using dbetest::cp1251;

// The cells of one column of a statement's result, in its order.
std::vector<std::string> column(dbe_engine *engine, const std::string &sql, int field,
                                int *rc = nullptr)
{
    // Starts empty, so a failed query yields no cells and the caller sees the failure through rc
    // or through a mismatch with the expected vector.
    std::vector<std::string> out;
    dbe_cursor *cursor = nullptr;
    const int code = dbe_query(engine, sql.c_str(), nullptr, 0, &cursor);
    if (rc)
        *rc = code;
    // The cursor exists only when the query succeeded, so this early return leaves nothing to
    // close.
    if (code != DBE_OK)
        return out;
    // Each cell is copied into a 512-byte buffer. A failed read is recorded by EXPECT_EQ, but the
    // loop goes on to the remaining rows.
    for (int64_t r = 0; r < dbe_cursor_row_count(cursor); ++r) {
        char buf[512];
        size_t len = 0;
        EXPECT_EQ(dbe_cursor_text(cursor, r, field, buf, sizeof buf, &len), DBE_OK);
        // Built from len rather than from a terminator, so the string holds exactly the bytes the
        // engine reported, high 1251 bytes included.
        out.emplace_back(buf, len);
    }
    dbe_cursor_close(cursor);
    return out;
}

// Reads one field of one record through the table API rather than SQL; the tests number records
// from 1. On failure it returns "<error N>", so a failing EXPECT_EQ prints the engine's code
// instead of stopping the test.
std::string tableText(dbe_table *t, uint32_t recno, int field)
{
    char buf[512];
    size_t len = 0;
    const int rc = dbe_table_text(t, recno, field, buf, sizeof buf, &len);
    return rc == DBE_OK ? std::string(buf, len) : "<error " + std::to_string(rc) + ">";
}

// ---- UTF-8 text, as GDAL and QGIS write new tables ----------------------------------

class Utf8Table : public ::testing::Test
{
protected:
    // Writes four records, each with a 12-byte FIO and a 4-byte KAB, and then a .cpg file with the
    // table's base name, which tells the engine the text is UTF-8.
    void SetUp() override
    {
        tinydbf::DbfLayout layout;
        layout.languageDriver = 0; // says nothing: the .cpg tells
        layout.fields = {{"FIO", 'C', 12}, {"KAB", 'N', 4}};
        // UTF-8 bytes, as the tool wrote them: "Ёлкин", "Иванов", "абв Ω", "Ив€".
        for (const char *fio :
             {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB8\xD0\xBD",
              "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2",
              "\xD0\xB0\xD0\xB1\xD0\xB2 \xCE\xA9", "\xD0\x98\xD0\xB2\xE2\x82\xAC"}) {
            // The leading space is the record's deletion-flag byte. resize(13) pads the flag and
            // FIO to 1 + 12 bytes. For example, the second name is already 12 bytes, so it gets no
            // padding, and "   1" then fills KAB's four bytes, making each record 17 bytes.
            std::string rec = std::string(" ") + fio;
            rec.resize(13, ' ');
            layout.records.push_back(rec + "   1");
        }
        path = dir.file("Geo.dbf");
        tinydbf::writeFile(path, tinydbf::build(layout));
        tinydbf::writeFile(dir.file("Geo.cpg"), std::string("UTF-8"));
    }
    // The path is quoted as a string literal in the FROM clause, so any directory name works as a
    // table name.
    std::string select(const std::string &tail) const
    {
        return "select * from '" + path + "' " + tail;
    }

    tinydbf::TempDir dir;
    dbetest::TestEngine engine;
    std::string path;
};

TEST_F(Utf8Table, ReadsComparesAndOrdersAs1251Text)
{
    // Cells come back converted to 1251, and ORDER BY sorts that converted text. A character with
    // a 1251 byte comes back as that byte (\x88 here), while one without comes back as '?'.
    EXPECT_EQ(column(engine, select("ORDER BY FIO"), 0),
              (std::vector<std::string>{cp1251("абв") + " ?", cp1251("Ёлкин"),
                                        cp1251("Ив") + "\x88", cp1251("Иванов")}));
    // The pattern's lowercase letters match the records starting with capitals, so LIKE ignores
    // case for these Cyrillic letters.
    EXPECT_EQ(column(engine, select("where FIO like '" + cp1251("%ив%") + "' ORDER BY FIO"), 0),
              (std::vector<std::string>{cp1251("Ив") + "\x88", cp1251("Иванов")}));
    EXPECT_EQ(column(engine, select("where FIO = '" + cp1251("Ёлкин") + "'"), 0),
              (std::vector<std::string>{cp1251("Ёлкин")}));
    // A literal '?' matches only the record whose character became '?', so the substitution is
    // made before comparison and not only for display.
    EXPECT_EQ(column(engine, select("where FIO like '%?%'"), 0),
              (std::vector<std::string>{cp1251("абв") + " ?"}));
}

TEST_F(Utf8Table, WritesUtf8WithinTheFieldsBytes)
{
    dbe_table *t = nullptr;
    ASSERT_EQ(dbe_table_open(engine, path.c_str(), &t), DBE_OK) << engine.errmsg();
    EXPECT_EQ(tableText(t, 3, 0), cp1251("абв") + " ?");

    // Six Cyrillic letters take the field's twelve bytes in UTF-8.
    const std::string six = cp1251("Петров");
    // One entry per field. A nullptr entry leaves that field untouched, as the KAB-only update
    // below relies on.
    const char *values[2] = {six.c_str(), nullptr};
    ASSERT_EQ(dbe_table_update(t, 1, values), DBE_OK) << engine.errmsg();
    EXPECT_EQ(tableText(t, 1, 0), six);
    const std::vector<uint8_t> bytes = tinydbf::readFile(path);
    // The 32-byte header, the two 32-byte field descriptors and the header's terminating byte come
    // to 97. Adding record 1's deletion flag gives 98, where FIO begins.
    const size_t first = 32 + 2 * 32 + 1 + 1;
    EXPECT_EQ(std::string(bytes.begin() + first, bytes.begin() + first + 12),
              "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2");

    // Seven do not, though seven characters fit a twelve-wide field in 1251.
    const std::string seven = cp1251("Петрова");
    values[0] = seven.c_str();
    // Seven letters need 14 bytes in UTF-8, which is more than the field's 12. The update fails
    // with DBE_RANGE, and record 2 keeps its old text.
    EXPECT_EQ(dbe_table_update(t, 2, values), DBE_RANGE);
    EXPECT_EQ(engine.errmsg(), "Value too long for field 'FIO': 14 bytes in UTF-8, at most 12.");
    EXPECT_EQ(tableText(t, 2, 0), cp1251("Иванов"));

    // The other fields of an updated record keep their bytes, what 1251 lacks included.
    const char *kab[2] = {nullptr, "7"};
    ASSERT_EQ(dbe_table_update(t, 3, kab), DBE_OK) << engine.errmsg();
    const std::vector<uint8_t> after = tinydbf::readFile(path);
    // Each record is 17 bytes (flag 1 + FIO 12 + KAB 4), so record 3's FIO starts 34 bytes after
    // record 1's: 98 + 34 = 132.
    const size_t third = first + 2 * 17;
    EXPECT_EQ(std::string(after.begin() + third, after.begin() + third + 9),
              "\xD0\xB0\xD0\xB1\xD0\xB2 \xCE\xA9");
    dbe_table_close(t);
}

// ---- Field types that other tools write ----------------------------------------------

constexpr uint8_t kVisualFoxPro = 0x30;

// A table of a NAME field and the field under test, one record holding `stored`.
std::vector<uint8_t> typeTable(uint8_t version, const tinydbf::FieldDef &field,
                               const std::string &stored, uint8_t flags = 0)
{
    // The record is the deletion-flag space, the 4-byte NAME "Ivan", then `stored` copied raw as
    // the field's bytes, so each case controls the field's exact binary content.
    tinydbf::DbfLayout layout;
    layout.version = version;
    layout.fields = {{"NAME", 'C', 4}, field};
    layout.records = {" Ivan" + stored};
    std::vector<uint8_t> bytes = tinydbf::build(layout);
    // The second descriptor starts at 32 + 32. Byte 18 inside it is the flags byte, which build()
    // leaves at whatever it wrote, so this overwrites it.
    bytes[32 + 32 + 18] = flags; // the second descriptor's flags (FoxPro)
    return bytes;
}

struct FieldTypeCase
{
    const char *name;
    uint8_t version;
    tinydbf::FieldDef field;
    std::string stored;
    const char *shown;
    std::string empty; // what an appended record holds in the field
};

class FieldTypes : public ::testing::TestWithParam<FieldTypeCase>
{
};

TEST_P(FieldTypes, ReadAsTheFormatSaysAndAppendedEmpty)
{
    // Each case checks the same field three ways: read through the table API, read through SQL,
    // and written by append and update.
    const FieldTypeCase &c = GetParam();
    tinydbf::TempDir dir;
    dbetest::TestEngine engine;
    const std::string path = dir.file("T.dbf");
    tinydbf::writeFile(path, typeTable(c.version, c.field, c.stored));
    dbe_table *t = nullptr;
    ASSERT_EQ(dbe_table_open(engine, path.c_str(), &t), DBE_OK) << engine.errmsg();
    EXPECT_EQ(tableText(t, 1, 1), c.shown);
    EXPECT_EQ(column(engine, "select * from '" + path + "'", 1), std::vector<std::string>{c.shown});

    // The editor adds an entry with "" for each field it does not edit.
    const char *values[2] = {"Petr", ""};
    // Passes one row of values. The empty string given for the field under test must come out as
    // the case's `empty` bytes.
    ASSERT_EQ(dbe_table_append(t, values, 1, nullptr), DBE_OK) << engine.errmsg();
    const std::vector<uint8_t> bytes = tinydbf::readFile(path);
    tinydbf::DbfLayout layout;
    layout.version = c.version;
    // headerLength is taken with no fields, so the two 32-byte descriptors are added by hand. Next
    // come record 1 (flag + NAME + field) and record 2's flag and NAME. For Integer that is header
    // + 64 + 9 + 5.
    const size_t second =
        size_t(tinydbf::headerLength(layout)) + 2 * 32 + size_t(5 + c.field.length) + 5;
    EXPECT_EQ(std::string(bytes.begin() + second, bytes.begin() + second + c.field.length),
              c.empty);
    EXPECT_EQ(tableText(t, 2, 0), "Petr");

    // A value for it is refused, naming the field, and nothing is written.
    const char *edit[2] = {nullptr, "1"};
    // The update is refused with DBE_TYPE before anything is written, so record 1 still reads as
    // `shown`.
    EXPECT_EQ(dbe_table_update(t, 1, edit), DBE_TYPE);
    EXPECT_EQ(engine.errmsg(), "Field '" + c.field.name + "' of type " +
                                   std::string(1, c.field.type) +
                                   " cannot be written by this engine.");
    EXPECT_EQ(tableText(t, 1, 1), c.shown);
    dbe_table_close(t);
}

// Writes little-endian: byte i holds bits 8i to 8i+7. The shift is done on uint32_t so negative
// values shift with defined results; for example, -42 gives D6 FF FF FF.
std::string le32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return s;
}

std::string le64(int64_t v)
{
    // The low 32 bits come first, then the high 32.
    return le32(int32_t(uint64_t(v))) + le32(int32_t(uint64_t(v) >> 32));
}

std::string doubleBytes(double v)
{
    // Copies the double's in-memory bytes in host byte order.
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}

// The empty value expected after append for every 8-byte binary type below.
const std::string kZeros8(8, '\0');

// Each case's name becomes the test name. The Currency cases show the stored integer read with
// four decimals: 123456 gives 12.3456, and -5000 gives -0.5000. The FoxPro memo stores a binary
// block number and appends zeros, while the dBASE memo stores it as text and appends spaces. With
// no memo file, both show "". An unknown type X is shown as its raw bytes and appended as spaces.
INSTANTIATE_TEST_SUITE_P(
    Types, FieldTypes,
    ::testing::Values(
        FieldTypeCase{
            "Integer", kVisualFoxPro, {"AGE", 'I', 4}, le32(-42), "-42", std::string(4, '\0')},
        FieldTypeCase{
            "Currency", kVisualFoxPro, {"CASH", 'Y', 8}, le64(123456), "12.3456", kZeros8},
        FieldTypeCase{
            "CurrencyNegative", kVisualFoxPro, {"CASH", 'Y', 8}, le64(-5000), "-0.5000", kZeros8},
        FieldTypeCase{
            "FoxProDouble", kVisualFoxPro, {"DBL", 'B', 8}, doubleBytes(-1.25), "-1.25", kZeros8},
        FieldTypeCase{"DateTime",
                      kVisualFoxPro,
                      {"STAMP", 'T', 8},
                      le32(2460375) + le32(47229000),
                      "20240305 13:07:09",
                      kZeros8},
        FieldTypeCase{"DateTimeEmpty", kVisualFoxPro, {"STAMP", 'T', 8}, kZeros8, "", kZeros8},
        FieldTypeCase{"NullFlags",
                      kVisualFoxPro,
                      {"_NullFlags", '0', 1},
                      std::string(1, '\x01'),
                      "",
                      std::string(1, '\0')},
        FieldTypeCase{"FoxProMemoWithoutFile",
                      kVisualFoxPro,
                      {"NOTE", 'M', 4},
                      le32(8),
                      "",
                      std::string(4, '\0')},
        FieldTypeCase{"DbaseMemoWithoutFile",
                      0x83,
                      {"NOTE", 'M', 10},
                      "         1",
                      "",
                      std::string(10, ' ')},
        FieldTypeCase{"UnknownTypeAsText", 0x03, {"PIC", 'X', 3}, "abc", "abc", "   "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FieldTypes, CompareAndOrderByValue)
{
    tinydbf::TempDir dir;
    dbetest::TestEngine engine;
    tinydbf::DbfLayout layout;
    layout.version = kVisualFoxPro;
    layout.fields = {
        {"NAME", 'C', 2}, {"AGE", 'I', 4}, {"CASH", 'Y', 8}, {"DBL", 'B', 8}, {"STAMP", 'T', 8}};
    struct Row
    {
        const char *name;
        int32_t age;
        int64_t cash;
        double dbl;
        int32_t day;
    };
    for (const Row &r : {Row{"a", 10, 20000, 0.5, 2460375}, Row{"b", -3, -1, 100, 0},
                         Row{"c", 200, 5, -7.5, 2451545}}) {
        // Flag, one-letter name, and a pad space: three bytes for the flag and the 2-byte NAME.
        std::string rec = std::string(" ") + r.name + " ";
        rec.resize(3);
        // A zero day also gets a zero time, so record b's STAMP is all zeros and reads as empty.
        // In the ORDER BY STAMP case it sorts before c and a.
        layout.records.push_back(rec + le32(r.age) + le64(r.cash) + doubleBytes(r.dbl) +
                                 le32(r.day) + le32(r.day ? 1000 : 0));
    }
    const std::string path = dir.file("Vfp.dbf");
    tinydbf::writeFile(path, tinydbf::build(layout));
    const std::string from = "select * from '" + path + "' ";
    struct Case
    {
        const char *tail;
        std::vector<std::string> names;
    };
    for (const Case &c :
         {Case{"ORDER BY AGE", {"b", "a", "c"}},
          Case{"where AGE > 9 ORDER BY AGE desc", {"c", "a"}}, Case{"where CASH < 0", {"b"}},
          Case{"where CASH > 0 ORDER BY CASH", {"c", "a"}}, Case{"ORDER BY DBL", {"c", "a", "b"}},
          Case{"where DBL = 100", {"b"}}, Case{"ORDER BY STAMP", {"b", "c", "a"}},
          Case{"where STAMP > 20240101000000", {"a"}},
          Case{"where STAMP = '20000101000001'", {"c"}}}) {
        // rc is captured so a failing query reports its code and the engine's message, not just an
        // empty column.
        int rc = 0;
        EXPECT_EQ(column(engine, from + c.tail, 0, &rc), c.names) << c.tail;
        EXPECT_EQ(rc, DBE_OK) << c.tail << ": " << dbe_errmsg(engine);
    }
}

TEST(FieldTypes, MemosAreShownFromTheMemoFileAndNotCompared)
{
    tinydbf::TempDir dir;
    dbetest::TestEngine engine;
    // FoxPro: a 512-byte header with the block size 64 (big-endian at 6), the memo in block 8.
    tinydbf::DbfLayout layout;
    layout.version = kVisualFoxPro;
    layout.languageDriver = 0xC9;
    layout.fields = {{"NAME", 'C', 2}, {"NOTE", 'M', 4}};
    // Record a points to block 8. Record b's block number 0 means no memo, so it shows "".
    layout.records = {" a " + le32(8), " b " + le32(0)};
    const std::string path = dir.file("Notes.dbf");
    tinydbf::writeFile(path, tinydbf::build(layout));
    const std::string text = cp1251("Заметка в две\r\nстроки");
    // The header is 512 bytes followed by one 64-byte block. Block 8 starts at 8 × 64 = 512. Its
    // 8-byte block header holds the type in bytes 0 to 3 and a big-endian length in bytes 4 to 7,
    // and only the low length byte is set because the text is shorter than 256 bytes.
    std::vector<uint8_t> fpt(512 + 64, 0);
    fpt[7] = 64;
    fpt[512 + 3] = 1; // text
    fpt[512 + 7] = uint8_t(text.size());
    fpt.insert(fpt.begin() + 512 + 8, text.begin(), text.end());
    tinydbf::writeFile(dir.file("NOTES.FPT"), fpt);

    EXPECT_EQ(column(engine, "select * from '" + path + "'", 1),
              (std::vector<std::string>{text, ""}));
    int rc = 0;
    column(engine, "select * from '" + path + "' where NOTE like '%a%'", 1, &rc);
    // Comparing by a memo field is refused with DBE_TYPE, and the message names the field. ORDER
    // BY on it below is refused the same way.
    EXPECT_EQ(rc, DBE_TYPE);
    EXPECT_EQ(std::string(dbe_errmsg(engine)), "Type mismatch in expression.\nField: NOTE");
    column(engine, "select * from '" + path + "' ORDER BY NOTE", 1, &rc);
    EXPECT_EQ(rc, DBE_TYPE);

    // dBASE III: blocks of 512, the memo up to its end mark, in the table's code page (866).
    tinydbf::DbfLayout db3;
    db3.version = 0x83;
    db3.languageDriver = 0x26;
    db3.fields = {{"NOTE", 'M', 10}};
    // The flag byte, then the 10-byte block number as text. Block 1 begins at offset 512 in the
    // .dbt, just after its 512-byte header.
    db3.records = {"          1"};
    const std::string path3 = dir.file("Old.dbf");
    tinydbf::writeFile(path3, tinydbf::build(db3));
    std::vector<uint8_t> dbt(512, 0);
    for (uint8_t b : {0x8F, 0xA5, 0xE2, 0xE0, 0xAE, 0xA2, 0x1A, 0x1A}) // "Петров" in 866
        dbt.push_back(b);
    tinydbf::writeFile(dir.file("Old.dbt"), dbt);
    dbe_table *t = nullptr;
    ASSERT_EQ(dbe_table_open(engine, path3.c_str(), &t), DBE_OK) << engine.errmsg();
    // Text read from the 866 memo is returned in 1251.
    EXPECT_EQ(tableText(t, 1, 0), cp1251("Петров"));
    dbe_table_close(t);
}

TEST(FieldTypes, AutoincrementFieldsAreNotAppendedTo)
{
    tinydbf::TempDir dir;
    dbetest::TestEngine engine;
    const std::string path = dir.file("Auto.dbf");
    // Sets flags 0x0C on the ID descriptor. The engine then refuses any append with DBE_TYPE, and
    // its message gives the row of the append.
    tinydbf::writeFile(path, typeTable(kVisualFoxPro, {"ID", 'I', 4}, le32(1), 0x0C));
    dbe_table *t = nullptr;
    ASSERT_EQ(dbe_table_open(engine, path.c_str(), &t), DBE_OK) << engine.errmsg();
    const char *values[2] = {"Petr", ""};
    EXPECT_EQ(dbe_table_append(t, values, 1, nullptr), DBE_TYPE);
    EXPECT_EQ(engine.errmsg(), "Field 'ID' is numbered by the table itself (autoincrement); "
                               "this engine cannot add records to such a table.\n"
                               "Row 1 of the append.");
    dbe_table_close(t);
}

TEST(FieldTypes, NullFlagsReadAsEmptyAndAnEditClearsItsOwn)
{
    // NAME and AGE are nullable: bits 0 and 1 of _NullFlags; KEEP is not.
    tinydbf::TempDir dir;
    dbetest::TestEngine engine;
    tinydbf::DbfLayout layout;
    layout.version = kVisualFoxPro;
    layout.fields = {{"NAME", 'C', 4}, {"KEEP", 'C', 2}, {"AGE", 'N', 3}, {"_NullFlags", '0', 1}};
    // Only nullable fields take bits, so NAME is bit 0 and AGE is bit 1. Record 1 (0x01) has a
    // null NAME, and record 2 (0x02) has a null AGE.
    layout.records = {std::string(" Ivanab 42") + '\x01', std::string(" Petrcd  7") + '\x02'};
    std::vector<uint8_t> bytes = tinydbf::build(layout);
    for (int field : {0, 2})
        bytes[size_t(32 + 32 * field + 18)] = 0x02; // nullable
    bytes[size_t(32 + 32 * 3 + 18)] = 0x01 | 0x04;  // system
    const std::string path = dir.file("Nulls.dbf");
    tinydbf::writeFile(path, bytes);

    EXPECT_EQ(column(engine, "select * from '" + path + "'", 0),
              (std::vector<std::string>{"", "Petr"}));
    EXPECT_EQ(column(engine, "select * from '" + path + "'", 2),
              (std::vector<std::string>{"42", ""}));
    // Record 2's null AGE does not satisfy AGE > 0, so only record 1 matches, and its NAME shows
    // as empty.
    EXPECT_EQ(column(engine, "select * from '" + path + "' where AGE > 0", 0),
              (std::vector<std::string>{""}));

    dbe_table *t = nullptr;
    ASSERT_EQ(dbe_table_open(engine, path.c_str(), &t), DBE_OK) << engine.errmsg();
    EXPECT_EQ(tableText(t, 1, 0), "");
    const char *values[4] = {"Olga", nullptr, nullptr, nullptr};
    ASSERT_EQ(dbe_table_update(t, 1, values), DBE_OK) << engine.errmsg();
    EXPECT_EQ(tableText(t, 1, 0), "Olga");
    const std::vector<uint8_t> after = tinydbf::readFile(path);
    // headerLength with the fields gives the start of record 1. A record is 1 + 4 + 2 + 3 + 1 = 11
    // bytes, so _NullFlags sits at offset 10 within it.
    const size_t first = size_t(tinydbf::headerLength(layout));
    // Writing NAME clears NAME's own null bit in the flags byte, leaving 0x00 for record 1.
    EXPECT_EQ(after[first + 10], 0x00) << "NAME's flag cleared";
    EXPECT_EQ(after[first + 11 + 10], 0x02) << "the other record keeps its flags";
    dbe_table_close(t);
}

} // namespace
