// Statements run through the engine's C API over tiny tables written by the test.

#include "sql_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "dbengine.h"
#include "sql_test_util.h"

namespace {

using dbetest::cp1251;

// One record to write. values are given as UTF-8 and passed with the table's code page to
// textRecord, and deleted sets the record's deletion mark.
struct Row
{
    std::vector<std::string> values; // FIO, OTDEL, DOLJ, KAB, NVNUTR, NGOROD, NSOT
    bool deleted = false;
};

// The directory in record order. Record 5 is deleted; 6 has no name; 1 and 9 are equal.
const std::vector<Row> kDirectory = {
    {{"Иванов Иван", "Бухгалтерия", "Бухгалтер", "12", "101", "5551234", "+79001"}},
    {{"Ёлкин Пётр", "Склад", "Кладовщик", "7", "102", "", ""}},
    {{"Абрамов Олег", "Склад", "", "", "103", "", ""}},
    {{"иванов Сергей", "ОТК", "", "12", "104", "", ""}},
    {{"Иванова Анна", "Склад", "", "12", "105", "", ""}, true},
    {{"", "", "", "3", "106", "", ""}},
    {{"Жуков O'Neil", "Отдел O'Neil", "", "100", "107", "", ""}},
    {{"Егоров Ян", "склад", "", "12", "108", "2147483647", ""}},
    {{"Иванов Иван", "Бухгалтерия", "", "5", "109", "", ""}},
};

// Each test gets its own engine and a freshly written TelBase.dbf holding kDirectory in code page
// 1251, inside a temporary directory. The engine is closed in TearDown.
class SqlQuery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If this assertion fails, SetUp stops early and m_engine may stay null. TearDown still
        // calls dbe_close, which the SqlApi test shows accepts a null engine.
        ASSERT_EQ(dbe_open(&m_engine), DBE_OK);
        m_path = m_dir.file("TelBase.dbf");
        writeTable(m_path, kDirectory, dbe::kCodePage1251);
    }
    void TearDown() override { dbe_close(m_engine); }

    // Builds the whole file image from the compact directory fields and writes it over any file
    // already at path. The language driver byte is 866 only for kCodePage866 and 1251 for every
    // other code page. Tests call this again to rewrite the table while the engine stays open.
    static void writeTable(const std::string &path, const std::vector<Row> &rows, int codePage)
    {
        tinydbf::DbfLayout layout;
        layout.fields = dbetest::compactDirectoryFields();
        layout.languageDriver = codePage == dbe::kCodePage866 ? DBE_LDID_866 : DBE_LDID_1251;
        for (const Row &r : rows)
            layout.records.push_back(
                dbetest::textRecord(layout.fields, r.values, r.deleted, codePage));
        tinydbf::writeFile(path, tinydbf::build(layout));
    }

    std::string select() const { return "select * from '" + m_path + "'\n"; }

    // Runs the statement and gives the named field of every row, or the failure's code.
    int run(const std::string &sql, std::vector<std::string> &out, const char *field = "FIO",
            const std::vector<dbe_param> &params = {})
    {
        out.clear();
        dbe_cursor *cursor = nullptr;
        // For an empty params vector, data() may be null; the count of zero goes with it.
        const int rc = dbe_query(m_engine, sql.c_str(), params.data(), params.size(), &cursor);
        if (rc != DBE_OK)
            return rc;
        // The column is found by exact, case-sensitive comparison with the descriptor's name, so
        // field must be spelt the way the cursor reports it (upper case for this table).
        int column = -1;
        for (int i = 0; i < dbe_cursor_field_count(cursor); ++i) {
            dbe_field_desc d;
            EXPECT_EQ(dbe_cursor_field(cursor, i, &d), DBE_OK);
            if (std::string(d.name) == field)
                column = i;
        }
        EXPECT_GE(column, 0);
        // Each cell goes into a 256-byte buffer and is copied by the reported length rather than
        // up to a terminator.
        for (int64_t r = 0; r < dbe_cursor_row_count(cursor); ++r) {
            char buf[256];
            size_t len = 0;
            EXPECT_EQ(dbe_cursor_text(cursor, r, column, buf, sizeof buf, &len), DBE_OK);
            out.emplace_back(buf, len);
        }
        dbe_cursor_close(cursor);
        // rc is DBE_OK here, and the rows are in out.
        return rc;
    }

    // Turns expected UTF-8 names into 1251 bytes so they compare byte for byte with the cursor's
    // text.
    static std::vector<std::string> names(const std::vector<std::string> &utf8)
    {
        std::vector<std::string> out;
        for (const std::string &s : utf8)
            out.push_back(cp1251(s));
        return out;
    }

    tinydbf::TempDir m_dir;
    std::string m_path;
    dbe_engine *m_engine = nullptr;
};

// One filter case for SelectsAndOrdersByName. fio is the expected FIO column, in UTF-8 and already
// in result order.
struct QueryCase
{
    const char *name;
    const char *condition; // UTF-8, "" for none
    std::vector<std::string> fio;
};

class SqlQueryCases : public SqlQuery, public ::testing::WithParamInterface<QueryCase>
{
};

// The condition, converted to 1251, goes on its own line between the select line and ORDER BY FIO.
// An empty condition yields the full sorted list. The engine's message is streamed so a failure
// shows why.
TEST_P(SqlQueryCases, SelectsAndOrdersByName)
{
    const QueryCase &c = GetParam();
    std::string sql = select();
    if (*c.condition)
        sql += cp1251(c.condition) + "\n";
    sql += "ORDER BY FIO";
    std::vector<std::string> got;
    ASSERT_EQ(run(sql, got), DBE_OK) << dbe_errmsg(m_engine);
    EXPECT_EQ(got, names(c.fio));
}

// An empty KAB makes a comparison unknown, and NOT of unknown stays unknown. Абрамов (empty KAB)
// is therefore missing from both "kab<>12" and "not kab=12". "LessThanANumberText" compares KAB
// with the text '5': only record 6 (KAB 3) qualifies, and its FIO is empty, giving {""}. In
// "FieldAgainstField" only Жуков has NVNUTR 107 above KAB 100 with KAB over 50. Deleted record 5
// never appears.
INSTANTIATE_TEST_SUITE_P(
    Directory, SqlQueryCases,
    ::testing::Values(
        // Empty first, Ё beside Е, ties in record order, no deleted entry.
        QueryCase{"FullList",
                  "",
                  {"", "Абрамов Олег", "Егоров Ян", "Ёлкин Пётр", "Жуков O'Neil", "Иванов Иван",
                   "Иванов Иван", "иванов Сергей"}},
        QueryCase{"FragmentWithoutRegardToCase",
                  "where FIO like '%Ив%'",
                  {"Иванов Иван", "Иванов Иван", "иванов Сергей"}},
        QueryCase{"LowerCaseFragment",
                  "where FIO like '%ив%'",
                  {"Иванов Иван", "Иванов Иван", "иванов Сергей"}},
        QueryCase{"YeFindsYo", "where FIO like '%елк%'", {"Ёлкин Пётр"}},
        QueryCase{"YoFindsYe",
                  "where FIO like '%ё%'",
                  {"Абрамов Олег", "Егоров Ян", "Ёлкин Пётр", "иванов Сергей"}},
        QueryCase{
            "BlankInsideThePattern", "where FIO like '% Ив%'", {"Иванов Иван", "Иванов Иван"}},
        QueryCase{"TwoPercentsFindAll",
                  "where FIO like '%%'",
                  {"", "Абрамов Олег", "Егоров Ян", "Ёлкин Пётр", "Жуков O'Neil", "Иванов Иван",
                   "Иванов Иван", "иванов Сергей"}},
        QueryCase{"UnderscoreIsOneCharacter",
                  "where FIO like '_ванов%'",
                  {"Иванов Иван", "Иванов Иван", "иванов Сергей"}},
        QueryCase{"DoubledQuote", "where FIO like '%O''Neil%'", {"Жуков O'Neil"}},
        QueryCase{"FieldNamesWithoutRegardToCase",
                  "where Otdel like '%склад%'",
                  {"Абрамов Олег", "Егоров Ян", "Ёлкин Пётр"}},
        QueryCase{"NumberEquality", "where kab=12", {"Егоров Ян", "Иванов Иван", "иванов Сергей"}},
        QueryCase{"NotEqualSkipsAnEmptyNumber",
                  "where kab<>12",
                  {"", "Ёлкин Пётр", "Жуков O'Neil", "Иванов Иван"}},
        QueryCase{"NumbersCompareAsNumbers",
                  "where KAB > 7",
                  {"Егоров Ян", "Жуков O'Neil", "Иванов Иван", "иванов Сергей"}},
        QueryCase{"AtMostAndAtLeast", "where kab >= 5 and kab <= 7", {"Ёлкин Пётр", "Иванов Иван"}},
        QueryCase{"LessThanANumberText", "where kab < '5'", {""}},
        QueryCase{"AndOrNotWithParentheses",
                  "where (kab = 12 or kab = 7) and not FIO like 'Ив%'",
                  {"Егоров Ян", "Ёлкин Пётр"}},
        QueryCase{"NotOfAnUnknownIsUnknown",
                  "where not kab = 12",
                  {"", "Ёлкин Пётр", "Жуков O'Neil", "Иванов Иван"}},
        QueryCase{"NotLike", "where FIO not like '%ов%'", {"", "Ёлкин Пётр"}},
        // Абрамов's room is empty, so kab = 12 is unknown for him alone.
        QueryCase{"AndFalseOutweighsUnknown",
                  "where not (kab = 12 and FIO = 'nobody')",
                  {"", "Абрамов Олег", "Егоров Ян", "Ёлкин Пётр", "Жуков O'Neil", "Иванов Иван",
                   "Иванов Иван", "иванов Сергей"}},
        QueryCase{"AndUnknownWithTrueStaysUnknown",
                  "where not (kab = 12 and FIO like 'Абр%')",
                  {"", "Егоров Ян", "Ёлкин Пётр", "Жуков O'Neil", "Иванов Иван", "Иванов Иван",
                   "иванов Сергей"}},
        QueryCase{"OrTrueOutweighsUnknown",
                  "where kab = 12 or FIO like 'Абр%'",
                  {"Абрамов Олег", "Егоров Ян", "Иванов Иван", "иванов Сергей"}},
        QueryCase{"OrUnknownWithFalseStaysUnknown",
                  "where not (kab = 12 or FIO = 'nobody')",
                  {"", "Ёлкин Пётр", "Жуков O'Neil", "Иванов Иван"}},
        QueryCase{"TextEqualityIgnoresTrailingBlanks", "where FIO = 'Егоров Ян'", {"Егоров Ян"}},
        QueryCase{"TextEqualityMindsCase", "where FIO = 'егоров ян'", {}},
        QueryCase{"TextOrderIsAlphabetical",
                  "where FIO < 'Ж' and FIO > 'А'",
                  {"Абрамов Олег", "Егоров Ян", "Ёлкин Пётр"}},
        QueryCase{"FieldAgainstField", "where NVNUTR > KAB and kab > 50", {"Жуков O'Neil"}},
        QueryCase{"LargestInteger", "where ngorod=2147483647", {"Егоров Ян"}},
        QueryCase{"NothingMatches", "where nvnutr=999", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Parameters bind by name without regard to case, so "KAB" serves :kab. A text parameter points at
// pattern, which must outlive the call. A NULL value makes both kab=:kab and kab<>:kab unknown for
// every row, so nothing is returned.
TEST_F(SqlQuery, BindsIntegerAndTextParametersByName)
{
    std::vector<std::string> got;
    std::vector<dbe_param> params(1);
    params[0] = {"KAB", DBE_PARAM_INT, 12, nullptr};
    ASSERT_EQ(run(select() + "where kab=:kab\nORDER BY FIO", got, "FIO", params), DBE_OK);
    EXPECT_EQ(got, names({"Егоров Ян", "Иванов Иван", "иванов Сергей"}));

    const std::string pattern = cp1251("%ёлк%");
    params[0] = {"p", DBE_PARAM_TEXT, 0, pattern.c_str()};
    ASSERT_EQ(run(select() + "where FIO like :p\nORDER BY FIO", got, "FIO", params), DBE_OK);
    EXPECT_EQ(got, names({"Ёлкин Пётр"}));

    params[0] = {"kab", DBE_PARAM_NULL, 0, nullptr};
    ASSERT_EQ(run(select() + "where kab=:kab or kab<>:kab", got, "FIO", params), DBE_OK);
    EXPECT_TRUE(got.empty());
}

// Records 1, 4 and 8 have KAB 12, and without ORDER BY they come back in that record order.
TEST_F(SqlQuery, WithoutOrderKeepsRecordOrder)
{
    std::vector<std::string> got;
    ASSERT_EQ(run(select() + "where kab=12", got), DBE_OK);
    EXPECT_EQ(got, names({"Иванов Иван", "иванов Сергей", "Егоров Ян"}));
}

TEST_F(SqlQuery, FilteredOrderIsTheSameBeforeAndAfterTheWholeTableIsOrdered)
{
    // The first filtered search sorts its matches alone; after a full list the engine
    // filters the table's order instead. Equal names keep record order either way.
    const std::string filtered = select() + "where kab > 0\nORDER BY FIO";
    // Expected NVNUTR order by name is: 106 (empty name first), 108 Егоров, 102 Ёлкин, 107 Жуков,
    // 101 and 109 (the two Иванов Иван entries in record order), then 104. 103 Абрамов is absent
    // because his empty KAB makes "kab > 0" unknown.
    const std::vector<std::string> want = {"106", "108", "102", "107", "101", "109", "104"};
    std::vector<std::string> got, all;
    ASSERT_EQ(run(filtered, got, "NVNUTR"), DBE_OK);
    EXPECT_EQ(got, want);
    // The full list of 8 rows (9 records minus the deleted one) lets the engine hold the whole
    // table's order before the filtered query is repeated.
    ASSERT_EQ(run(select() + "ORDER BY FIO", all, "NVNUTR"), DBE_OK);
    ASSERT_EQ(all.size(), 8u);
    ASSERT_EQ(run(filtered, got, "NVNUTR"), DBE_OK);
    EXPECT_EQ(got, want);
    // The KAB 12 rows have OTDEL склад (108), ОТК (104) and Бухгалтерия (101). Descending
    // department order gives 108, 104, 101.
    ASSERT_EQ(run(select() + "where kab=12 order by OTDEL desc, FIO", got, "NVNUTR"), DBE_OK);
    EXPECT_EQ(got, (std::vector<std::string>{"108", "104", "101"}));
}

// KAB descending gives 100 Жуков, then the three 12s by name, then 7 Ёлкин, 5 (record 9) and 3
// (the empty name). Абрамов is left out because "kab > 0" is unknown for him.
TEST_F(SqlQuery, OrdersByNumbersDescendingAndSeveralFields)
{
    std::vector<std::string> got;
    ASSERT_EQ(run(select() + "where kab > 0 order by KAB desc, FIO", got), DBE_OK);
    EXPECT_EQ(got, names({"Жуков O'Neil", "Егоров Ян", "Иванов Иван", "иванов Сергей", "Ёлкин Пётр",
                          "Иванов Иван", ""}));
    // Ascending over every row, the empty KAB of Абрамов sorts before every number.
    ASSERT_EQ(run(select() + "order by kab", got), DBE_OK);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], cp1251("Абрамов Олег")) << "an empty number sorts first";
    // The expected list also puts "Отдел O'Neil" ahead of "ОТК".
    ASSERT_EQ(run(select() + "order by Otdel, FIO desc", got), DBE_OK);
    // "склад" and "Склад" differ in letter case only, which orders them before the next term.
    EXPECT_EQ(got, names({"", "Иванов Иван", "Иванов Иван", "Жуков O'Neil", "иванов Сергей",
                          "Егоров Ян", "Ёлкин Пётр", "Абрамов Олег"}));
}

struct FailCase
{
    const char *name;
    const char *tail; // after the select line
    int code;
    std::vector<std::string> lines; // dbe_errmsg, line by line
};

class SqlQueryFailures : public SqlQuery, public ::testing::WithParamInterface<FailCase>
{
};

// cursor is preset to a non-null dummy that is never dereferenced, so the test can see a failing
// query write null to it. The expected lines are joined with "\n" to match dbe_errmsg exactly.
TEST_P(SqlQueryFailures, FailWithCodeAndMessageLines)
{
    const FailCase &c = GetParam();
    dbe_cursor *cursor = reinterpret_cast<dbe_cursor *>(1);
    EXPECT_EQ(dbe_query(m_engine, (select() + c.tail).c_str(), nullptr, 0, &cursor), c.code);
    EXPECT_EQ(cursor, nullptr);
    std::string want;
    for (const std::string &l : c.lines)
        want += (want.empty() ? "" : "\n") + l;
    EXPECT_EQ(dbe_errmsg(m_engine), want);
}

// A text value against a number field names the Value, and a number against a text field names the
// Field. Only the syntax failure adds a line number.
INSTANTIATE_TEST_SUITE_P(Errors, SqlQueryFailures,
                         ::testing::Values(FailCase{"MissingFieldInWhere",
                                                    "where Fiox like '%a%'",
                                                    DBE_NOFIELD,
                                                    {"Invalid field name.", "Field: Fiox"}},
                                           FailCase{"MissingFieldInOrder",
                                                    "ORDER BY NAME",
                                                    DBE_NOFIELD,
                                                    {"Invalid field name.", "Field: NAME"}},
                                           FailCase{"ParameterWithoutValue",
                                                    "where kab=:kab\nORDER BY FIO",
                                                    DBE_PARAM,
                                                    {"Parameter has no value.", "Parameter: kab"}},
                                           FailCase{"TextAgainstANumberField",
                                                    "where kab = 'x'",
                                                    DBE_TYPE,
                                                    {"Type mismatch in expression.", "Value: x"}},
                                           FailCase{"NumberAgainstATextField",
                                                    "where FIO = 5",
                                                    DBE_TYPE,
                                                    {"Type mismatch in expression.", "Field: FIO"}},
                                           FailCase{
                                               "Syntax",
                                               "where FIO lik 'a'",
                                               DBE_SYNTAX,
                                               {"Invalid use of keyword or token in the statement.",
                                                "Token: lik", "Line Number: 2."}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Numbers in statements and in a table's fields, read by one grammar whatever the host's
// locale (these tests run a second time under a locale with a decimal comma).
struct NumberQueryCase
{
    const char *name;
    const char *where;
    int code;
    std::vector<std::string> values; // VAL of the rows, in record order
};

// Overwrites the fixture's TelBase.dbf with a one-field table: VAL of type N, 7 wide with 2
// decimals. It holds five records, and the fourth is blank.
class SqlNumbers : public SqlQuery, public ::testing::WithParamInterface<NumberQueryCase>
{
protected:
    void SetUp() override
    {
        SqlQuery::SetUp();
        tinydbf::DbfLayout layout;
        layout.fields = {{"VAL", 'N', 7, 2}};
        for (const char *v : {"  12.30", "  12.50", "  -0.50", "       ", "   1.00"})
            layout.records.push_back(std::string(" ") + v);
        tinydbf::writeFile(m_path, tinydbf::build(layout));
    }
};

// When the code is not DBE_OK, run returns before reading any rows, so the expected values for
// those cases are empty.
TEST_P(SqlNumbers, CompareByTheEnginesGrammar)
{
    const NumberQueryCase &c = GetParam();
    std::vector<std::string> got;
    EXPECT_EQ(run(select() + c.where, got, "VAL"), c.code) << c.where;
    EXPECT_EQ(got, c.values) << c.where;
}

// The blank record is unknown in every comparison with VAL. Only "TextAgainstANumber", whose
// condition involves no field, returns all five rows, the blank one as "". The text ' -.5 ' reads
// as -0.5. Text written with a comma, nan, inf, hexadecimal or an exponent is refused with
// DBE_TYPE.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SqlNumbers,
    ::testing::Values(
        NumberQueryCase{"GreaterThanAFraction", "where VAL > 12.4", DBE_OK, {"12.50"}},
        NumberQueryCase{"BetweenTwoNumbers", "where VAL < 12.4 and VAL > 1", DBE_OK, {"12.30"}},
        NumberQueryCase{"EqualToAFraction", "where VAL = 12.5", DBE_OK, {"12.50"}},
        NumberQueryCase{"EqualToANumberText", "where VAL = '12.5'", DBE_OK, {"12.50"}},
        NumberQueryCase{"NumberTextWithBlanks", "where VAL = ' -.5 '", DBE_OK, {"-0.50"}},
        NumberQueryCase{
            "AtLeastAndAtMost", "where VAL >= -0.5 and VAL <= 1", DBE_OK, {"-0.50", "1.00"}},
        NumberQueryCase{"DecimalCommaRefused", "where VAL = '12,5'", DBE_TYPE, {}},
        NumberQueryCase{"NanRefused", "where VAL = 'nan'", DBE_TYPE, {}},
        NumberQueryCase{"InfinityRefused", "where VAL <> 'inf'", DBE_TYPE, {}},
        NumberQueryCase{"HexadecimalRefused", "where VAL = '0x1'", DBE_TYPE, {}},
        NumberQueryCase{"ExponentRefused", "where VAL = '1e0'", DBE_TYPE, {}},
        NumberQueryCase{"TextAgainstANumber",
                        "where '12.5' = 12.50",
                        DBE_OK,
                        {"12.30", "12.50", "-0.50", "", "1.00"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A table that does not exist gives DBE_NOTFOUND with its full path somewhere in the message. An
// empty quoted table name also gives DBE_NOTFOUND.
TEST_F(SqlQuery, MissingTableNamesThePath)
{
    dbe_cursor *cursor = nullptr;
    const std::string missing = m_dir.file("Nowhere.dbf");
    EXPECT_EQ(dbe_query(m_engine, ("select * from '" + missing + "'\nORDER BY FIO").c_str(),
                        nullptr, 0, &cursor),
              DBE_NOTFOUND);
    EXPECT_NE(std::string(dbe_errmsg(m_engine)).find(missing), std::string::npos)
        << dbe_errmsg(m_engine);
    EXPECT_EQ(dbe_query(m_engine, "select * from ''", nullptr, 0, &cursor), DBE_NOTFOUND);
}

// After a syntax failure the message holds three lines. The next successful query empties it.
TEST_F(SqlQuery, SuccessClearsTheLastMessage)
{
    dbe_cursor *cursor = nullptr;
    EXPECT_EQ(dbe_query(m_engine, "select", nullptr, 0, &cursor), DBE_SYNTAX);
    EXPECT_STREQ(dbe_errmsg(m_engine), "Invalid use of keyword or token in the statement.\n"
                                       "Token: end of statement.\nLine Number: 1.");
    ASSERT_EQ(dbe_query(m_engine, select().c_str(), nullptr, 0, &cursor), DBE_OK);
    EXPECT_STREQ(dbe_errmsg(m_engine), "");
    dbe_cursor_close(cursor);
}

// The same engine runs both queries, so the second must read the rewritten file. Record 1 is now
// deleted, leaving a single Иванов Иван. Абрамов, renamed Яковлев, sorts last, and the new Бобров
// is added.
TEST_F(SqlQuery, SeesChangesOfTheFileBetweenQueries)
{
    std::vector<std::string> got;
    ASSERT_EQ(run(select() + "ORDER BY FIO", got), DBE_OK);
    ASSERT_EQ(got.size(), 8u);
    // Another program rewrites the table: one entry fewer, one new, one renamed.
    std::vector<Row> changed = kDirectory;
    changed[0].deleted = true;
    changed[2].values[0] = "Яковлев Ян";
    changed.push_back({{"Бобров Бо", "", "", "", "", "", ""}});
    writeTable(m_path, changed, dbe::kCodePage1251);
    ASSERT_EQ(run(select() + "ORDER BY FIO", got), DBE_OK);
    EXPECT_EQ(got, names({"", "Бобров Бо", "Егоров Ян", "Ёлкин Пётр", "Жуков O'Neil", "Иванов Иван",
                          "иванов Сергей", "Яковлев Ян"}));
}

// at is the header length plus one record length, which is the first byte of record 2: its
// deletion flag. Writing '*' there marks the record deleted. layout is only used for these offsets
// and must use the same fields writeTable used. File size and record count stay the same, yet
// Ёлкин must drop out of the second result.
TEST_F(SqlQuery, ARecordDeletedInPlaceLeavesTheNextResult)
{
    std::vector<std::string> got;
    ASSERT_EQ(run(select() + "ORDER BY FIO", got), DBE_OK);
    ASSERT_EQ(got.size(), 8u);
    // Another user marks record 2 (Ёлкин) deleted: same size, same record count.
    std::vector<uint8_t> bytes = tinydbf::readFile(m_path);
    tinydbf::DbfLayout layout;
    layout.fields = dbetest::compactDirectoryFields();
    const size_t at = size_t(tinydbf::headerLength(layout) + tinydbf::recordLength(layout));
    bytes[at] = '*';
    tinydbf::writeFile(m_path, bytes);
    ASSERT_EQ(run(select() + "ORDER BY FIO", got), DBE_OK);
    EXPECT_EQ(got, names({"", "Абрамов Олег", "Егоров Ян", "Жуков O'Neil", "Иванов Иван",
                          "Иванов Иван", "иванов Сергей"}));
}

// The table is stored in 866 while the statement is written in 1251. The upper-case pattern
// '%СКЛАД%' matches both "Склад" and "склад". Cursor text comes back in 1251, as the names()
// comparison shows, and the number field reads unchanged.
TEST_F(SqlQuery, CursorConvertsTextFromA866Table)
{
    const std::string path = m_dir.file("dos.dbf");
    writeTable(path, kDirectory, dbe::kCodePage866);
    std::vector<std::string> got;
    ASSERT_EQ(
        run(cp1251("select * from '" + path + "' where Otdel like '%СКЛАД%' order by FIO"), got),
        DBE_OK);
    EXPECT_EQ(got, names({"Абрамов Олег", "Егоров Ян", "Ёлкин Пётр"}));
    ASSERT_EQ(run(cp1251("select * from '" + path + "' where FIO like 'Ёлкин%'"), got, "OTDEL"),
              DBE_OK);
    EXPECT_EQ(got, names({"Склад"}));
    ASSERT_EQ(run(cp1251("select * from '" + path + "' where FIO like 'Ёлкин%'"), got, "KAB"),
              DBE_OK);
    EXPECT_EQ(got, names({"7"}));
}

// Ёлкин is the only row with KAB 7. With a 4-byte buffer the call returns DBE_RANGE, keeps 3 bytes
// plus the terminator, and reports the full length in len. Row 1 of a one-row result and column 7
// of seven fields are both DBE_MISUSE. Column 3 is KAB, of type N.
TEST_F(SqlQuery, CursorTextCutsToTheBufferAndReportsTheLength)
{
    dbe_cursor *cursor = nullptr;
    ASSERT_EQ(dbe_query(m_engine, (select() + "where kab=7").c_str(), nullptr, 0, &cursor), DBE_OK);
    ASSERT_EQ(dbe_cursor_row_count(cursor), 1);
    char buf[4];
    size_t len = 0;
    EXPECT_EQ(dbe_cursor_text(cursor, 0, 0, buf, sizeof buf, &len), DBE_RANGE);
    EXPECT_EQ(len, cp1251("Ёлкин Пётр").size());
    EXPECT_EQ(std::string(buf), cp1251("Ёлк"));
    EXPECT_EQ(dbe_cursor_text(cursor, 1, 0, buf, sizeof buf, &len), DBE_MISUSE);
    EXPECT_EQ(dbe_cursor_text(cursor, 0, 7, buf, sizeof buf, &len), DBE_MISUSE);
    dbe_field_desc d;
    ASSERT_EQ(dbe_cursor_field(cursor, 3, &d), DBE_OK);
    EXPECT_STREQ(d.name, "KAB");
    EXPECT_EQ(d.type, 'N');
    dbe_cursor_close(cursor);
}

// Only the listed fields come back, in the listed order, so column 0 is NSOT. A null length
// pointer is accepted. Record 1 is the only row with KAB 12 and NVNUTR 101.
TEST_F(SqlQuery, SelectedFieldsOnly)
{
    dbe_cursor *cursor = nullptr;
    ASSERT_EQ(
        dbe_query(m_engine,
                  ("select nsot, Fio from '" + m_path + "' where kab=12 and nvnutr=101").c_str(),
                  nullptr, 0, &cursor),
        DBE_OK);
    ASSERT_EQ(dbe_cursor_field_count(cursor), 2);
    char buf[64];
    ASSERT_EQ(dbe_cursor_text(cursor, 0, 0, buf, sizeof buf, nullptr), DBE_OK);
    EXPECT_STREQ(buf, "+79001");
    dbe_cursor_close(cursor);
}

// The rows of a dbe_cursor_rows buffer, each as its cells.
std::vector<std::vector<std::string>> unpackRows(const char *buf, size_t used, int64_t rows,
                                                 int cells)
{
    std::vector<std::vector<std::string>> out;
    size_t at = 0;
    for (int64_t r = 0; r < rows; ++r) {
        out.emplace_back();
        for (int c = 0; c < cells; ++c) {
            // Each cell is a two-byte little-endian length followed by that many bytes, with no
            // terminator. For example, the bytes 03 00 'a' 'b' 'c' give "abc".
            const size_t n = uint8_t(buf[at]) | size_t(uint8_t(buf[at + 1])) << 8;
            out.back().emplace_back(buf + at + 2, n);
            at += 2 + n;
        }
    }
    // The unpacked cells must use up exactly the number of bytes the call reported.
    EXPECT_EQ(at, used);
    return out;
}

// Every row of a cursor as dbe_cursor_text gives its cells.
std::vector<std::vector<std::string>> rowsByCell(dbe_cursor *cursor)
{
    std::vector<std::vector<std::string>> out;
    // The reference result for the batch reader: every cell of every row, fetched one by one.
    for (int64_t r = 0; r < dbe_cursor_row_count(cursor); ++r) {
        out.emplace_back();
        for (int f = 0; f < dbe_cursor_field_count(cursor); ++f) {
            char buf[256];
            size_t len = 0;
            EXPECT_EQ(dbe_cursor_text(cursor, r, f, buf, sizeof buf, &len), DBE_OK);
            out.back().emplace_back(buf, len);
        }
    }
    return out;
}

// Every row of a cursor through dbe_cursor_rows, in batches of at most bufsize bytes.
std::vector<std::vector<std::string>> rowsByBatch(dbe_cursor *cursor, size_t bufsize)
{
    std::vector<std::vector<std::string>> out;
    std::vector<char> buf(bufsize);
    const int64_t total = dbe_cursor_row_count(cursor);
    // Each call asks for all remaining rows and the loop advances by however many fit. A failure
    // or a call that returns no rows ends the loop, so it cannot spin.
    for (int64_t first = 0; first < total;) {
        int64_t rows = 0;
        size_t used = 0;
        const int rc =
            dbe_cursor_rows(cursor, first, total - first, buf.data(), buf.size(), &rows, &used);
        EXPECT_EQ(rc, DBE_OK);
        EXPECT_GT(rows, 0);
        if (rc != DBE_OK || rows == 0)
            break;
        for (auto &row : unpackRows(buf.data(), used, rows, dbe_cursor_field_count(cursor)))
            out.push_back(std::move(row));
        first += rows;
    }
    return out;
}

TEST_F(SqlQuery, CursorOverAFileShortenedMeanwhileReportsTheLostRecords)
{
    // Enough records to span several pages, so some lost ones lie wholly past the new
    // end of the file and one shares the last page with what is left.
    std::vector<Row> rows;
    // 400 records whose NVNUTR (field 4) is the record number, so a row's text tells which record
    // it came from.
    for (int i = 1; i <= 400; ++i)
        rows.push_back({{"Name " + std::to_string(i), "", "", "", std::to_string(i), "", ""}});
    writeTable(m_path, rows, dbe::kCodePage1251);
    dbe_cursor *cursor = nullptr;
    ASSERT_EQ(dbe_query(m_engine, select().c_str(), nullptr, 0, &cursor), DBE_OK);
    ASSERT_EQ(dbe_cursor_row_count(cursor), 400);
    char buf[64];
    size_t len = 0;
    // The last row is read once while the file is still whole.
    ASSERT_EQ(dbe_cursor_text(cursor, 399, 4, buf, sizeof buf, &len), DBE_OK);
    EXPECT_EQ(std::string(buf, len), "400");

    std::unique_ptr<dbe::DbfFile> file;
    ASSERT_TRUE(dbe::DbfFile::open(m_path, false, file));
    // keep is the header plus ten whole records. The extra 7 bytes leave a partial eleventh
    // record. The file is opened only to learn the two lengths and is released before the resize.
    const uint64_t keep = file->headerLength() + 10 * uint64_t(file->recordLength());
    file.reset();
    std::filesystem::resize_file(m_path, keep + 7); // ten records and a piece of one

    struct Case
    {
        int64_t row;
        int rc;
    };
    // Row 9 (record 10) is still whole. Row 10 (the partial record 11) and every later row are
    // lost. Row 0 must still read after those failures.
    for (const Case &c : {Case{9, DBE_OK}, Case{10, DBE_NOTFOUND}, Case{11, DBE_NOTFOUND},
                          Case{250, DBE_NOTFOUND}, Case{399, DBE_NOTFOUND}, Case{0, DBE_OK}}) {
        EXPECT_EQ(dbe_cursor_text(cursor, c.row, 4, buf, sizeof buf, &len), c.rc) << c.row;
        if (c.rc == DBE_OK) {
            EXPECT_EQ(std::string(buf, len), std::to_string(c.row + 1));
        }
    }

    // In batches: the rows before the first lost one, then the loss itself.
    std::vector<char> batch(1 << 16);
    int64_t got = 0;
    size_t used = 0;
    // From row 0 the batch succeeds but stops before the first lost record, with 10 rows. Starting
    // at row 10 gives DBE_NOTFOUND, no rows, and a message naming record 11 by its 1-based number.
    ASSERT_EQ(dbe_cursor_rows(cursor, 0, 400, batch.data(), batch.size(), &got, &used), DBE_OK);
    ASSERT_EQ(got, 10);
    EXPECT_EQ(unpackRows(batch.data(), used, got, 7)[9][4], "10");
    EXPECT_EQ(dbe_cursor_rows(cursor, 10, 390, batch.data(), batch.size(), &got, &used),
              DBE_NOTFOUND);
    EXPECT_EQ(got, 0);
    EXPECT_STREQ(dbe_errmsg(m_engine), "Record 11 does not exist.");
    dbe_cursor_close(cursor);
}

// NVNUTR is 7i mod 3001. Since 3001 is prime this maps records 1..3000 onto 1..3000 without
// repeats: i=1 gives 7, and i=429 gives 3003 mod 3001 = 2. The descending order is therefore fully
// determined.
TEST_F(SqlQuery, RowsReadInTurnOrAloneGetTheirOwnRecords)
{
    // Enough rows for a reader in turn to be served by gathered reads, in an order that
    // jumps about the file.
    std::vector<Row> rows;
    for (int i = 1; i <= 3000; ++i)
        rows.push_back(
            {{"Name " + std::to_string(i), "", "", "", std::to_string((i * 7) % 3001), "", ""}});
    writeTable(m_path, rows, dbe::kCodePage1251);
    std::vector<std::string> got;
    // run reads the rows in turn, one after another.
    ASSERT_EQ(run(select() + "ORDER BY NVNUTR desc", got, "NVNUTR"), DBE_OK);
    ASSERT_EQ(got.size(), 3000u);
    std::vector<std::string> want;
    for (int i = 1; i <= 3000; ++i)
        want.push_back(std::to_string((i * 7) % 3001));
    // The values are compared as numbers; comparing them as text would put "9" above "10".
    std::sort(want.begin(), want.end(), [](const std::string &a, const std::string &b) {
        return std::stoi(a) > std::stoi(b);
    });
    EXPECT_EQ(got, want);

    dbe_cursor *cursor = nullptr;
    ASSERT_EQ(dbe_query(m_engine, (select() + "ORDER BY NVNUTR desc").c_str(), nullptr, 0, &cursor),
              DBE_OK);
    char buf[64];
    size_t len = 0;
    // These rows are read alone, out of order, and row 1500 is read twice.
    for (int64_t row : {2999, 0, 1500, 1501, 1500, 7}) {
        ASSERT_EQ(dbe_cursor_text(cursor, row, 4, buf, sizeof buf, &len), DBE_OK);
        EXPECT_EQ(std::string(buf, len), want[size_t(row)]) << row;
    }
    dbe_cursor_close(cursor);
}

TEST_F(SqlQuery, RowsInBatchesAreTheCellsOneByOne)
{
    // Rows in an order that jumps about the file, enough for gathered reads.
    std::vector<Row> rows;
    // OTDEL is empty every third record, KAB runs 0..6, and NSOT is filled every fifth record, so
    // the packed cells vary in length, some being empty.
    for (int i = 1; i <= 3000; ++i)
        rows.push_back(
            {{"Name " + std::to_string(i), i % 3 ? "Склад" : "", "", std::to_string(i % 7),
              std::to_string((i * 7) % 3001), "", i % 5 ? "" : "+7900"}});
    writeTable(m_path, rows, dbe::kCodePage1251);
    // The empty string runs the query with no ORDER BY, in record order.
    for (const char *order : {"ORDER BY NVNUTR desc", "ORDER BY FIO", ""}) {
        dbe_cursor *cursor = nullptr;
        ASSERT_EQ(dbe_query(m_engine, (select() + order).c_str(), nullptr, 0, &cursor), DBE_OK);
        const auto want = rowsByCell(cursor);
        ASSERT_EQ(want.size(), 3000u);
        // A buffer of a few rows and one of them all.
        for (size_t bufsize : {size_t(100), size_t(1) << 20})
            EXPECT_EQ(rowsByBatch(cursor, bufsize), want) << order << ", " << bufsize;
        dbe_cursor_close(cursor);
    }
}

// Rows read in turn in an order that jumps about a file of more than 4 MB are gathered in
// passes that two threads read at once; shortened after the query, the file still gives
// each row its own record up to the first row whose record is gone, and then the loss.
TEST_F(SqlQuery, RowsGatheredFromAShortenedFileStopAtTheFirstLostRecord)
{
    // The records that will be lost have the smallest numbers, so many rows come before
    // the first of them.
    constexpr int kRecords = 25000, kKept = 20000;
    // Kept records get 7i mod 25001. The 5000 records past kKept get 1..5000, so descending order
    // puts them near its end.
    auto number = [&](int i) { return i <= kKept ? (i * 7) % (kRecords + 1) : i - kKept; };
    std::vector<Row> rows;
    for (int i = 1; i <= kRecords; ++i)
        rows.push_back(
            {{"Name " + std::to_string(i), "", "", "", std::to_string(number(i)), "", ""}});
    writeTable(m_path, rows, dbe::kCodePage1251);
    dbe_cursor *cursor = nullptr;
    ASSERT_EQ(dbe_query(m_engine, (select() + "ORDER BY NVNUTR desc").c_str(), nullptr, 0, &cursor),
              DBE_OK);
    std::unique_ptr<dbe::DbfFile> file;
    ASSERT_TRUE(dbe::DbfFile::open(m_path, false, file));
    // The file is cut to exactly kKept whole records while the cursor is open. The DbfFile is
    // opened only to read the header and record lengths.
    std::filesystem::resize_file(m_path,
                                 file->headerLength() + kKept * uint64_t(file->recordLength()));
    file.reset();

    // The records in the cursor's order, and the first row whose record is gone.
    std::vector<int> order(kRecords);
    for (int i = 1; i <= kRecords; ++i)
        order[size_t(i - 1)] = i;
    // A stable sort by descending number, ties in record order, rebuilds the order the test
    // expects from the cursor.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return number(a) > number(b); });
    const size_t firstLost = size_t(
        std::find_if(order.begin(), order.end(), [&](int r) { return r > kKept; }) - order.begin());
    // The first lost row must lie past row 256, or the reads would not be gathered.
    ASSERT_GT(firstLost, 256u); // far enough in for the reads to be gathered

    std::vector<char> buf(1 << 20);
    int64_t row = 0;
    for (;;) {
        int64_t got = 0;
        size_t used = 0;
        const int rc =
            dbe_cursor_rows(cursor, row, kRecords - row, buf.data(), buf.size(), &got, &used);
        // The first failure must be DBE_NOTFOUND, naming the record of the row where reading
        // stopped.
        if (rc != DBE_OK) {
            EXPECT_EQ(rc, DBE_NOTFOUND);
            EXPECT_EQ(std::string(dbe_errmsg(m_engine)),
                      "Record " + std::to_string(order[size_t(row)]) + " does not exist.");
            break;
        }
        ASSERT_GT(got, 0);
        const auto cells = unpackRows(buf.data(), used, got, 7);
        for (int64_t k = 0; k < got; ++k) {
            const int recno = order[size_t(row + k)];
            ASSERT_EQ(cells[size_t(k)][0], "Name " + std::to_string(recno)) << row + k;
        }
        row += got;
    }
    // Every row before the first lost one was read, and none after it.
    EXPECT_EQ(row, int64_t(firstLost));
    dbe_cursor_close(cursor);
}

TEST_F(SqlQuery, RowsInBatchesKeepToTheBufferAndTheResult)
{
    dbe_cursor *cursor = nullptr;
    ASSERT_EQ(dbe_query(m_engine, (select() + "ORDER BY FIO").c_str(), nullptr, 0, &cursor),
              DBE_OK);
    const auto all = rowsByCell(cursor);
    const int64_t total = int64_t(all.size());
    // Row 1 (Абрамов Олег, 103) packed: each cell its two bytes of length and its text.
    size_t rowOne = 0;
    // The bytes row 1 needs once packed; "room for exactly one row" uses this exact size and the
    // next case one byte less.
    for (const std::string &cell : all[1])
        rowOne += 2 + cell.size();

    struct Case
    {
        const char *what;
        int64_t first, count;
        size_t bufsize;
        int rc;
        int64_t rows;
    };
    // A first equal to total is allowed and gives zero rows, while total+1, a negative first and a
    // negative count are DBE_MISUSE. When a single row does not fit, the result is DBE_RANGE with
    // zero rows.
    const Case cases[] = {
        {"the rest, room for all", 1, total, 4096, DBE_OK, total - 1},
        {"at most count rows", 1, 2, 4096, DBE_OK, 2},
        {"room for exactly one row", 1, total, rowOne, DBE_OK, 1},
        {"one byte short of a row", 1, total, rowOne - 1, DBE_RANGE, 0},
        {"no rows asked for", 1, 0, 4096, DBE_OK, 0},
        {"from the end", total, 5, 4096, DBE_OK, 0},
        {"past the end", total + 1, 1, 4096, DBE_MISUSE, 0},
        {"before the start", -1, 1, 4096, DBE_MISUSE, 0},
        {"a negative count", 0, -1, 4096, DBE_MISUSE, 0},
    };
    std::vector<char> buf(4096, '#');
    for (const Case &c : cases) {
        // rows and used are preset to values a call must overwrite, so every case, failures
        // included, shows what the call wrote to rows.
        int64_t rows = -1;
        size_t used = 1;
        EXPECT_EQ(dbe_cursor_rows(cursor, c.first, c.count, buf.data(), c.bufsize, &rows, &used),
                  c.rc)
            << c.what;
        EXPECT_EQ(rows, c.rows) << c.what;
        if (c.rc != DBE_OK)
            continue;
        const auto got = unpackRows(buf.data(), used, rows, 7);
        EXPECT_EQ(got, std::vector<std::vector<std::string>>(all.begin() + c.first,
                                                             all.begin() + c.first + c.rows))
            << c.what;
    }
    // Null output pointers and a null cursor are both refused with DBE_MISUSE.
    EXPECT_EQ(dbe_cursor_rows(cursor, 0, 1, buf.data(), buf.size(), nullptr, nullptr), DBE_MISUSE);
    EXPECT_EQ(dbe_cursor_rows(nullptr, 0, 1, buf.data(), buf.size(), nullptr, nullptr), DBE_MISUSE);
    dbe_cursor_close(cursor);
}

// A host's SIGBUS handlers, to tell which one the process has.
volatile sig_atomic_t g_hostSignals = 0;
// A adds 1 and B adds 100, so g_hostSignals tells which handler ran.
void hostHandlerA(int)
{
    g_hostSignals = g_hostSignals + 1;
}
void hostHandlerB(int)
{
    g_hostSignals = g_hostSignals + 100;
}

// Installs handler for SIGBUS with an empty mask and no flags. previous, when given, receives the
// action that was in place. The ASSERT only returns from this function.
void installBusHandler(void (*handler)(int), struct sigaction *previous = nullptr)
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGBUS, &sa, previous), 0);
}

// Passing null for the new action reads the current SIGBUS handler without changing it.
void (*currentBusHandler())(int)
{
    struct sigaction now = {};
    sigaction(SIGBUS, nullptr, &now);
    return now.sa_handler;
}

// The engine must leave the process's SIGBUS handler as the host set it, both while a cursor is
// open and after the host swaps handlers. Reading a table shortened under an open cursor must give
// DBE_NOTFOUND rather than end the process.
TEST_F(SqlQuery, HostSignalHandlersStayTheHostsAndAShortenedTableNeverCrashesTheReader)
{
    std::vector<Row> rows;
    for (int i = 1; i <= 400; ++i)
        rows.push_back({{"Name " + std::to_string(i), "", "", "", std::to_string(i), "", ""}});
    writeTable(m_path, rows, dbe::kCodePage1251);
    struct sigaction original = {};
    installBusHandler(hostHandlerA, &original);

    dbe_cursor *cursor = nullptr;
    ASSERT_EQ(dbe_query(m_engine, (select() + "ORDER BY FIO").c_str(), nullptr, 0, &cursor),
              DBE_OK);
    char buf[64];
    size_t len = 0;
    // The last row is read before the shortening, with host handler A in place.
    ASSERT_EQ(dbe_cursor_text(cursor, 399, 0, buf, sizeof buf, &len), DBE_OK);
    EXPECT_EQ(currentBusHandler(), &hostHandlerA) << "the engine replaced the host's handler";

    // The host changes its mind while a result is open; then the table is shortened under it.
    installBusHandler(hostHandlerB);
    std::unique_ptr<dbe::DbfFile> file;
    ASSERT_TRUE(dbe::DbfFile::open(m_path, false, file));
    const uint64_t keep = file->headerLength() + 10 * uint64_t(file->recordLength());
    file.reset();
    std::filesystem::resize_file(m_path, keep + 7); // ten records and a piece of one
    // Rows in name order: "Name 1", "Name 10", "Name 100", "Name 101", ...
    std::vector<std::string> order;
    for (int i = 1; i <= 400; ++i)
        order.push_back("Name " + std::to_string(i));
    std::sort(order.begin(), order.end());
    // Each row's record number is parsed from the text after "Name ". Records 1..10 still read,
    // and every other row gives DBE_NOTFOUND.
    for (int64_t row = 0; row < 400; ++row) {
        const int number = std::stoi(order[size_t(row)].substr(5));
        const int rc = dbe_cursor_text(cursor, row, 4, buf, sizeof buf, &len);
        ASSERT_EQ(rc, number <= 10 ? DBE_OK : DBE_NOTFOUND) << row;
        if (rc == DBE_OK) {
            EXPECT_EQ(std::string(buf, len), std::to_string(number));
        }
    }
    dbe_cursor_close(cursor);

    // After the cursor closes, B must still be installed. Raising SIGBUS must run B alone, adding
    // 100, since A would add 1. The original action is then restored for later tests.
    EXPECT_EQ(currentBusHandler(), &hostHandlerB) << "the engine put back a handler of its own";
    g_hostSignals = 0;
    raise(SIGBUS);
    EXPECT_EQ(g_hostSignals, 100);
    sigaction(SIGBUS, &original, nullptr);
}

TEST_F(SqlQuery, CloseFreesCursorsLeftOpen)
{
    // Two cursors are opened on one engine and only a is closed, so TearDown's dbe_close must free
    // b.
    dbe_cursor *a = nullptr, *b = nullptr;
    ASSERT_EQ(dbe_query(m_engine, select().c_str(), nullptr, 0, &a), DBE_OK);
    ASSERT_EQ(dbe_query(m_engine, select().c_str(), nullptr, 0, &b), DBE_OK);
    dbe_cursor_close(a);
    // b is left open: closing the engine frees it (a leak check build would tell).
}

// A null engine gives an empty message and DBE_MISUSE from dbe_open and dbe_query. Closing null
// handles does nothing, and a null cursor reports zero rows. Unknown codes get a fixed text.
TEST(SqlApi, CodesHaveTextsAndNullHandlesAreSafe)
{
    EXPECT_EQ(dbe_api_version(), DBE_API_VERSION);
    EXPECT_STREQ(dbe_errstr(DBE_OK), "not an error");
    EXPECT_STREQ(dbe_errstr(DBE_SYNTAX), "statement syntax error");
    EXPECT_STREQ(dbe_errstr(999), "unknown result code");
    EXPECT_EQ(dbe_open(nullptr), DBE_MISUSE);
    EXPECT_STREQ(dbe_errmsg(nullptr), "");
    dbe_close(nullptr);
    dbe_cursor_close(nullptr);
    EXPECT_EQ(dbe_cursor_row_count(nullptr), 0);
    dbe_cursor *c = nullptr;
    EXPECT_EQ(dbe_query(nullptr, "select * from t", nullptr, 0, &c), DBE_MISUSE);
}

} // namespace

namespace {

// A table large enough to be read and sorted by two threads, whose names agree in more
// characters than the sort keys hold and differ in letter case only, with deleted
// records between; checked against a plain stable sort and a plain substring search.
TEST(SqlLargeTable, OrderAndFilterAgreeWithAPlainReference)
{
    tinydbf::TempDir dir;
    const std::string path = dir.file("large.dbf");
    tinydbf::DbfLayout layout;
    // FIO is 40 wide: a 32-character shared prefix plus six random letters.
    layout.fields = {{"FIO", 'C', 40}, {"KAB", 'N', 6}};
    constexpr uint32_t kRecords = 140000;
    std::vector<std::pair<std::string, uint32_t>> live; // name, record number
    uint32_t rng = 12345;
    // A linear congruential generator with a fixed seed, so the table is the same on every run.
    // Each call returns 15 bits.
    auto next = [&] { return rng = rng * 1103515245u + 12345u, (rng >> 16) & 0x7FFF; };
    for (uint32_t r = 1; r <= kRecords; ++r) {
        // The prefix is exactly 32 characters, which is why the reference search starts at index
        // 32.
        std::string name = "Same prefix of thirty-two chars ";
        for (int k = 0; k < 6; ++k)
            name += "aAbB"[next() % 4];
        // About one record in ten is deleted and kept out of live.
        const bool deleted = next() % 10 == 0;
        layout.records.push_back(
            dbetest::textRecord(layout.fields, {name, std::to_string(r % 1000)}, deleted));
        if (!deleted)
            live.emplace_back(name, r);
    }
    tinydbf::writeFile(path, tinydbf::build(layout));

    // The suffixes come from only 4^6 = 4096 combinations across 140000 records, so names repeat.
    // The stable sort keeps equal names in record order.
    std::stable_sort(live.begin(), live.end(), [](const auto &a, const auto &b) {
        return dbe::compare1251(a.first, b.first) < 0;
    });
    // A fresh engine per query. The cursor's rows member gives the record numbers in result order,
    // and a failed query yields an empty vector.
    auto rowsOf = [&](const std::string &sql) {
        dbe_engine *engine = nullptr;
        EXPECT_EQ(dbe_open(&engine), DBE_OK);
        dbe_cursor *cursor = nullptr;
        EXPECT_EQ(dbe_query(engine, sql.c_str(), nullptr, 0, &cursor), DBE_OK)
            << dbe_errmsg(engine);
        std::vector<uint32_t> rows;
        if (cursor)
            rows = cursor->rows;
        dbe_cursor_close(cursor);
        dbe_close(engine);
        return rows;
    };

    std::vector<uint32_t> want;
    for (const auto &[name, recno] : live)
        want.push_back(recno);
    EXPECT_EQ(rowsOf("select * from '" + path + "' order by FIO"), want);

    // Read in turn, the ordered rows come from passes over the whole file, read in two
    // halves at once: each row still gets its own record.
    {
        dbe_engine *engine = nullptr;
        ASSERT_EQ(dbe_open(&engine), DBE_OK);
        dbe_cursor *cursor = nullptr;
        ASSERT_EQ(dbe_query(engine, ("select * from '" + path + "' order by FIO").c_str(), nullptr,
                            0, &cursor),
                  DBE_OK);
        std::vector<std::vector<std::string>> expected;
        for (const auto &[name, recno] : live)
            expected.push_back({name, std::to_string(recno % 1000)});
        // Comparing with == inside EXPECT_TRUE reports only pass or fail, without printing the
        // huge vectors.
        EXPECT_TRUE(rowsByBatch(cursor, size_t(1) << 20) == expected);
        dbe_cursor_close(cursor);
        dbe_close(engine);
    }

    want.clear();
    // The reference filter lowercases the ASCII name and searches past the shared prefix, which
    // holds no such run. The engine's pattern '%ABba%' must match without regard to case.
    for (const auto &[name, recno] : live) {
        std::string lower = name;
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("abba", 32) != std::string::npos)
            want.push_back(recno);
    }
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(rowsOf("select * from '" + path + "' where FIO like '%ABba%' order by FIO"), want);

    // Without an order the rows keep record order across the two ranges.
    std::vector<uint32_t> inRecordOrder = want;
    // The same matches without ORDER BY must come back in ascending record number.
    std::sort(inRecordOrder.begin(), inRecordOrder.end());
    EXPECT_EQ(rowsOf("select * from '" + path + "' where FIO like '%abba%'"), inRecordOrder);
}

} // namespace

namespace {

TEST(SqlTablePath, CyrillicFolderInA1251StatementOpensTheUtf8Folder)
{
    tinydbf::TempDir dir;
    // The folder name is stored on disk in UTF-8, while the statement below spells it in 1251.
    const std::filesystem::path folder = dir.path() / "Справочник"; // UTF-8 on disk
    std::filesystem::create_directories(folder);
    tinydbf::DbfLayout layout;
    layout.fields = {{"FIO", 'C', 20}};
    layout.records = {dbetest::textRecord(layout.fields, {"Ёлкин"})};
    tinydbf::writeFile(folder / "TelBase.dbf", tinydbf::build(layout));

    dbe_engine *engine = nullptr;
    ASSERT_EQ(dbe_open(&engine), DBE_OK);
    const std::string folder1251 = dir.path().string() + "/" + cp1251("Справочник");
    dbe_cursor *cursor = nullptr;
    ASSERT_EQ(dbe_query(engine,
                        ("select * from '" + folder1251 + "/TelBase.dbf'\nORDER BY FIO").c_str(),
                        nullptr, 0, &cursor),
              DBE_OK)
        << dbe_errmsg(engine);
    EXPECT_EQ(dbe_cursor_row_count(cursor), 1);
    dbe_cursor_close(cursor);
    // A missing table is named as the statement wrote it, in 1251.
    EXPECT_EQ(dbe_query(engine, ("select * from '" + folder1251 + "/Nowhere.dbf'").c_str(), nullptr,
                        0, &cursor),
              DBE_NOTFOUND);
    // The not-found message names the path as the statement wrote it, in 1251 bytes.
    EXPECT_NE(std::string(dbe_errmsg(engine)).find(folder1251), std::string::npos);
    dbe_close(engine);
}

} // namespace
