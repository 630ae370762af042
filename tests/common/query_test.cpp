/*
 * Checks the query layer at three depths: how TParams::FindNames picks parameter markers out of
 * statement text, how the query's line list rebuilds its parameters as lines are added or cleared,
 * and how opening a statement over a small table fills, orders and guards the result. The marker
 * and line tests need no table. Only the open test among them points the engine loader at the
 * complete stub build, while the table tests load the built engine in SetUp. Each table test
 * writes its table afresh into its own temporary folder, so no test depends on another's file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "builtengine.h"
#include "engineloader.h"
#include "exceptions.h"
#include "query.h"
#include "raised.h"
#include "tinydbf_qt.h"

namespace {

// ---- Parameter markers ---------------------------------------------------------------

struct NamesCase
{
    // The case's label, which the instantiation's name generator turns into the test name, so it
    // has to stay a valid test-name identifier.
    const char *name;
    const char *text;
    // Names in the order first met, each only once whatever its letter case: "EachNameOnce"
    // expects x and y for :x, :X and :y.
    QStringList expected;
};

// Lets gtest print a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const NamesCase &c, std::ostream *os)
{
    *os << c.name;
}

class FindNamesTest : public testing::TestWithParam<NamesCase>
{
};

TEST_P(FindNamesTest, FindsMarkersOutsideQuotes)
{
    EXPECT_EQ(TParams::FindNames(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// A marker ends at a blank, a line break, a comma, a semicolon or a parenthesis, and any other
// character, such as the + in x+1, stays in the name. Quotes of either kind hide markers, and a
// doubled quote keeps the text quoted. A double colon, or a colon followed by a blank, gives no
// name.
INSTANTIATE_TEST_SUITE_P(
    Markers, FindNamesTest,
    testing::Values(NamesCase{"EndsAtLineEnd", "where kab=:kab", {"kab"}},
                    NamesCase{"EndsAtLineBreak", "where kab=:kab\nORDER BY FIO\n", {"kab"}},
                    NamesCase{"EndsAtCrLf", "where kab=:kab\r\nORDER BY FIO", {"kab"}},
                    NamesCase{"EndsAtBlank", "where a=:x and b=1", {"x"}},
                    NamesCase{"EndsAtComma", "values (:x,:y)", {"x", "y"}},
                    NamesCase{"EndsAtSemicolon", "where a=:x;", {"x"}},
                    NamesCase{"EndsAtParenthesis", "where (a=:x)", {"x"}},
                    NamesCase{"OtherCharactersBelongToTheName", "where a=:x+1", {"x+1"}},
                    NamesCase{"InsideSingleQuotes", "where FIO like '%:x%'", {}},
                    NamesCase{"InsideDoubleQuotes", "where FIO = \":x\"", {}},
                    NamesCase{"AfterDoubledQuote", "where FIO = 'it''s :x' and a=:y", {"y"}},
                    NamesCase{"AfterQuotedText",
                              "select * from 'D:\\Data\\TelBase.dbf' where kab=:kab",
                              {"kab"}},
                    NamesCase{"EachNameOnce", "where a=:x or b=:X or c=:y", {"x", "y"}},
                    NamesCase{"DoubleColonIsAColon", "where a='1' and b::c", {}},
                    NamesCase{"BareColon", "where a = : b", {}},
                    NamesCase{"Cyrillic", "where a=:номер", {"номер"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The statement's lines and the parameters kept across changes ---------------------

TEST(QueryLinesTest, TextIsEachLineWithABreak)
{
    // Text gives each line with its own trailing break, so two lines end in two breaks and an
    // empty list gives an empty string.
    TQuery query;
    query.SQL.Add(QStringLiteral("select * from 'TelBase.dbf'"));
    query.SQL.Add(QStringLiteral("ORDER BY FIO"));
    EXPECT_EQ(query.SQL.Count(), 2);
    EXPECT_EQ(query.SQL.Strings(1), QStringLiteral("ORDER BY FIO"));
    EXPECT_EQ(query.SQL.Text(), QStringLiteral("select * from 'TelBase.dbf'\nORDER BY FIO\n"));
    query.SQL.Clear();
    EXPECT_EQ(query.SQL.Count(), 0);
    EXPECT_EQ(query.SQL.Text(), QString());
}

// The viewer's order of moves: the value is set before the last line is added.
TEST(QueryLinesTest, ValueKeptWhileTheNameStays)
{
    // Lookup ignores case, so the parameter set as kab is found as KAB. Adding the third line
    // keeps its Integer type and value 12 because the marker is still in the text.
    TQuery query;
    query.SQL.Add(QStringLiteral("select * from 'TelBase.dbf'"));
    query.SQL.Add(QStringLiteral("where kab=:kab"));
    query.ParamByName(QStringLiteral("kab"))->SetAsInteger(12);
    query.SQL.Add(QStringLiteral("ORDER BY FIO"));
    ASSERT_EQ(query.Params.Count(), 1);
    const TParam *kab = query.ParamByName(QStringLiteral("KAB"));
    EXPECT_EQ(kab->Type(), TParam::Integer);
    EXPECT_EQ(kab->AsInteger(), 12);
}

// The lines change one at a time, so a name met again in another letter case keeps its
// value through the rebuild that the change makes.
TEST(QueryLinesTest, ValueKeptWhenOnlyTheCaseChanges)
{
    // Works on TParams alone. A rebuild keeps the value of a name met again in any case and takes
    // the new spelling, here NVNUTR with -5, while the new name kab starts null.
    TParams params;
    params.Rebuild({QStringLiteral("nvnutr")});
    params.ParamByName(QStringLiteral("nvnutr"))->SetAsInteger(-5);
    params.Rebuild({QStringLiteral("NVNUTR"), QStringLiteral("kab")});
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.Items(0)->Name(), QStringLiteral("NVNUTR"));
    EXPECT_EQ(params.Items(0)->AsInteger(), -5);
    EXPECT_TRUE(params.Items(1)->IsNull());
}

TEST(QueryLinesTest, ValueDroppedWhenTheNameGoes)
{
    // Clearing the lines drops the parameter together with its value, so adding the same line
    // again gives a null kab rather than 7.
    TQuery query;
    query.SQL.Add(QStringLiteral("where kab=:kab"));
    query.ParamByName(QStringLiteral("kab"))->SetAsInteger(7);
    query.SQL.Clear();
    EXPECT_EQ(query.Params.Count(), 0);
    query.SQL.Add(QStringLiteral("where kab=:kab"));
    EXPECT_TRUE(query.ParamByName(QStringLiteral("kab"))->IsNull());
}

TEST(QueryLinesTest, UnknownParameterRaises)
{
    // ParamByName raises for a name the text does not hold, while FindParam answers the same
    // question with nullptr, so only FindParam suits a probe.
    TQuery query;
    query.SQL.Add(QStringLiteral("where kab=:kab"));
    EXPECT_EQ(raisedMessage<EDatabaseError>([&] { query.ParamByName(QStringLiteral("ngorod")); }),
              QStringLiteral("Parameter 'ngorod' not found"));
    EXPECT_EQ(query.Params.FindParam(QStringLiteral("ngorod")), nullptr);
}

TEST(QueryLinesTest, ParameterWithoutValueStopsTheOpen)
{
    // Points the loader at the complete stub build, whose statements always fail. The message
    // expected comes from the parameter check instead, and the query has to stay inactive after
    // the raise.
    EngineLoader::instance().SetFolders({QStringLiteral(STUB_ENGINES_DIR "/complete")});
    TQuery query;
    query.SQL.Add(QStringLiteral("select * from 'TelBase.dbf'"));
    query.SQL.Add(QStringLiteral("where kab=:kab"));
    EXPECT_EQ(raisedMessage<EDatabaseError>([&] { query.Open(); }),
              QStringLiteral("No value for parameter 'kab'"));
    EXPECT_FALSE(query.Active());
}

// ---- Queries over a tiny table ---------------------------------------------------------

class QueryTableTest : public testing::Test
{
protected:
    // Five records, the third marked deleted by its trailing true. Every expectation below leaves
    // that record out, so a full list has four rows.
    void SetUp() override
    {
        useBuiltEngine();
        m_path = m_dir.path() + QStringLiteral("/TelBase.dbf");
        tinydbf::writeTable(
            m_path, tinydbf::directoryFields(),
            {{{"Сидоров", "Склад", "Кладовщик", "12", "201", "4951112233", "+7 901"}},
             {{"Иванов", "Бухгалтерия", "Бухгалтер", "7", "105", "", ""}},
             {{"Удалённый", "", "", "12", "", "", ""}, true},
             {{"Петров", "Склад", "", "12", "202", "", ""}},
             {{"Иванов", "Отдел кадров", "", "3", "", "", ""}}});
    }

    // Closes before touching the lines, then builds a select of the quoted path, an optional
    // condition line and ORDER BY FIO as the last line.
    void setStatement(const QString &condition)
    {
        m_query.Close();
        m_query.SQL.Clear();
        m_query.SQL.Add(QStringLiteral("select * from '") + m_path + u'\'');
        if (!condition.isEmpty())
            m_query.SQL.Add(condition);
        m_query.SQL.Add(QStringLiteral("ORDER BY FIO"));
    }

    // Reads one field's display text row by row through DisplayText, by index rather than by
    // moving the cursor.
    QStringList column(int field) const
    {
        QStringList out;
        for (int row = 0; row < m_query.RecordCount(); ++row)
            out << m_query.DisplayText(row, field);
        return out;
    }

    // Members are destroyed in reverse order, so m_query goes before m_dir deletes the folder
    // holding the table.
    QTemporaryDir m_dir;
    QString m_path;
    TQuery m_query;
};

// Four rows in FIO order with the two equal names side by side, and the cursor starts at row 0
// with Bof set and Eof clear.
TEST_F(QueryTableTest, FullListInNameOrder)
{
    setStatement(QString());
    m_query.Open();
    ASSERT_TRUE(m_query.Active());
    EXPECT_EQ(m_query.FieldCount(), 7);
    EXPECT_EQ(m_query.Fields(0)->FieldName(), QStringLiteral("FIO"));
    EXPECT_EQ(column(0), (QStringList{"Иванов", "Иванов", "Петров", "Сидоров"}));
    EXPECT_EQ(m_query.DisplayText(3, 1), QStringLiteral("Склад"));
    EXPECT_EQ(m_query.DisplayText(3, 5), QStringLiteral("4951112233"));
    EXPECT_EQ(m_query.RecNo(), 0);
    EXPECT_TRUE(m_query.Bof());
    EXPECT_FALSE(m_query.Eof());
}

// setStatement serves only to close the query. The lines are then rebuilt so that the value is set
// before the last line is added. kab 12 matches three records, but one is deleted, which leaves
// two.
TEST_F(QueryTableTest, IntegerParameterSelectsRows)
{
    setStatement(QString());
    m_query.SQL.Clear();
    m_query.SQL.Add(QStringLiteral("select * from '") + m_path + u'\'');
    m_query.SQL.Add(QStringLiteral("where kab=:kab"));
    m_query.ParamByName(QStringLiteral("kab"))->SetAsInteger(12);
    m_query.SQL.Add(QStringLiteral("ORDER BY FIO"));
    m_query.Open();
    EXPECT_EQ(column(0), (QStringList{"Петров", "Сидоров"}));
}

// Each of the four changing actions raises the same message and leaves the state at dsBrowse, so a
// refused change never enters an editing state.
TEST_F(QueryTableTest, ResultIsReadOnly)
{
    setStatement(QString());
    m_query.Open();
    EXPECT_FALSE(m_query.CanModify());
    for (auto action : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append, &TDataSet::Delete}) {
        EXPECT_EQ(raisedMessage<EDatabaseError>([&] { (m_query.*action)(); }),
                  QStringLiteral("Cannot modify a read-only dataset"));
        EXPECT_EQ(m_query.State(), dsBrowse);
    }
}

// Any change to the lines closes an open result, and RecordCount drops to 0 along with it.
TEST_F(QueryTableTest, ChangingTheLinesClosesTheResult)
{
    setStatement(QString());
    m_query.Open();
    m_query.SQL.Add(QStringLiteral("-- another line"));
    EXPECT_FALSE(m_query.Active());
    EXPECT_EQ(m_query.RecordCount(), 0);
}

// With the file removed, the engine error names the missing path, the query stays closed and its
// two lines are kept for another try.
TEST_F(QueryTableTest, FailedOpenStaysClosedWithItsLines)
{
    QFile::remove(m_path);
    setStatement(QString());
    EXPECT_EQ(raisedMessage<EDBEngineError>([&] { m_query.Open(); }),
              QStringLiteral("Table does not exist.\nTable: ") + m_path);
    EXPECT_FALSE(m_query.Active());
    EXPECT_EQ(m_query.SQL.Count(), 2);
    EXPECT_EQ(m_query.RecordCount(), 0);
}

// Last sets RecNo to 3 of four rows and sets Eof, and a Next from there stays at 3. Row 1 is the
// second of the two equal names, the one written later in the file, and the lower-case field name
// still finds OTDEL.
TEST_F(QueryTableTest, MovesOverTheResult)
{
    setStatement(QString());
    m_query.Open();
    m_query.Last();
    EXPECT_EQ(m_query.RecNo(), 3);
    EXPECT_TRUE(m_query.Eof());
    m_query.Next();
    EXPECT_EQ(m_query.RecNo(), 3);
    m_query.MoveTo(1);
    EXPECT_FALSE(m_query.Bof());
    EXPECT_FALSE(m_query.Eof());
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("otdel"))->AsString(),
              QStringLiteral("Отдел кадров"));
}

// A pack writes the table anew while the viewer shows a result: the rows stay whole and in
// place, read from the file the result was taken from, until the next search.
TEST_F(QueryTableTest, ResultStaysWholeAfterThePathNamesANewFile)
{
    // The result is taken before the file is replaced. Its rows, compared field by field, still
    // match what was read afterwards, and only a new open shows the two new records.
    setStatement(QString());
    m_query.Open();
    const QStringList names = column(0), departments = column(1);
    const QString packed = m_dir.path() + QStringLiteral("/packed.dbf");
    tinydbf::writeTable(packed, tinydbf::directoryFields(),
                        {{{"Новиков", "Склад", "", "1", "", "", ""}},
                         {{"Сидоров", "Склад", "Кладовщик", "12", "201", "", ""}}});
    // rename puts the new file over the existing path in one step, as a pack would, while the
    // result is still open.
    ASSERT_EQ(std::rename(packed.toLocal8Bit().constData(), m_path.toLocal8Bit().constData()), 0);
    EXPECT_EQ(column(0), names);
    EXPECT_EQ(column(1), departments);
    setStatement(QString()); // the next search reads the new file
    m_query.Open();
    EXPECT_EQ(column(0), (QStringList{"Новиков", "Сидоров"}));
}

} // namespace
