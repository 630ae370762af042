// Tables that other tools write, through the C API: text in UTF-8 named by a .cpg file
// beside the table, and field types beyond C, N, F, L and D.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbengine.h"
#include "dbf_builder.h"
#include "engine_fixture.h"
#include "sql_test_util.h"

namespace {

using dbetest::cp1251;

// The cells of one column of a statement's result, in its order.
std::vector<std::string> column(dbe_engine *engine, const std::string &sql, int field,
                                int *rc = nullptr)
{
    std::vector<std::string> out;
    dbe_cursor *cursor = nullptr;
    const int code = dbe_query(engine, sql.c_str(), nullptr, 0, &cursor);
    if (rc)
        *rc = code;
    if (code != DBE_OK)
        return out;
    for (int64_t r = 0; r < dbe_cursor_row_count(cursor); ++r) {
        char buf[512];
        size_t len = 0;
        EXPECT_EQ(dbe_cursor_text(cursor, r, field, buf, sizeof buf, &len), DBE_OK);
        out.emplace_back(buf, len);
    }
    dbe_cursor_close(cursor);
    return out;
}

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
    void SetUp() override
    {
        dbetest::DbfLayout layout;
        layout.languageDriver = 0; // says nothing: the .cpg tells
        layout.fields = {{"FIO", 'C', 12}, {"KAB", 'N', 4}};
        // UTF-8 bytes, as the tool wrote them: "Ёлкин", "Иванов", "абв Ω", "Ив€".
        for (const char *fio : {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB8\xD0\xBD",
                                "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2",
                                "\xD0\xB0\xD0\xB1\xD0\xB2 \xCE\xA9", "\xD0\x98\xD0\xB2\xE2\x82\xAC"}) {
            std::string rec = std::string(" ") + fio;
            rec.resize(13, ' ');
            layout.records.push_back(rec + "   1");
        }
        path = dir.file("Geo.dbf");
        dbetest::writeFile(path, dbetest::build(layout));
        dbetest::writeFile(dir.file("Geo.cpg"), {'U', 'T', 'F', '-', '8'});
    }
    std::string select(const std::string &tail) const
    {
        return "select * from '" + path + "' " + tail;
    }

    dbetest::TempDir dir;
    dbetest::TestEngine engine;
    std::string path;
};

TEST_F(Utf8Table, ReadsComparesAndOrdersAs1251Text)
{
    EXPECT_EQ(column(engine, select("ORDER BY FIO"), 0),
              (std::vector<std::string>{cp1251("абв") + " ?", cp1251("Ёлкин"),
                                        cp1251("Ив") + "\x88", cp1251("Иванов")}));
    EXPECT_EQ(column(engine, select("where FIO like '" + cp1251("%ив%") + "' ORDER BY FIO"), 0),
              (std::vector<std::string>{cp1251("Ив") + "\x88", cp1251("Иванов")}));
    EXPECT_EQ(column(engine, select("where FIO = '" + cp1251("Ёлкин") + "'"), 0),
              (std::vector<std::string>{cp1251("Ёлкин")}));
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
    const char *values[2] = {six.c_str(), nullptr};
    ASSERT_EQ(dbe_table_update(t, 1, values), DBE_OK) << engine.errmsg();
    EXPECT_EQ(tableText(t, 1, 0), six);
    const std::vector<uint8_t> bytes = dbetest::readFile(path);
    const size_t first = 32 + 2 * 32 + 1 + 1;
    EXPECT_EQ(std::string(bytes.begin() + first, bytes.begin() + first + 12),
              "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2");

    // Seven do not, though seven characters fit a twelve-wide field in 1251.
    const std::string seven = cp1251("Петрова");
    values[0] = seven.c_str();
    EXPECT_EQ(dbe_table_update(t, 2, values), DBE_RANGE);
    EXPECT_EQ(engine.errmsg(), "Value too long for field 'FIO': 14 bytes in UTF-8, at most 12.");
    EXPECT_EQ(tableText(t, 2, 0), cp1251("Иванов"));

    // The other fields of an updated record keep their bytes, what 1251 lacks included.
    const char *kab[2] = {nullptr, "7"};
    ASSERT_EQ(dbe_table_update(t, 3, kab), DBE_OK) << engine.errmsg();
    const std::vector<uint8_t> after = dbetest::readFile(path);
    const size_t third = first + 2 * 17;
    EXPECT_EQ(std::string(after.begin() + third, after.begin() + third + 9),
              "\xD0\xB0\xD0\xB1\xD0\xB2 \xCE\xA9");
    dbe_table_close(t);
}

} // namespace
