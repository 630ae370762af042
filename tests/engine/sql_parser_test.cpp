/*
 * Exercises the SELECT parser and its lexer through parseSelect and tokenize. A table of
 * statements must each be accepted or rejected with a given code, and a rejection must carry a
 * second message line naming the offending token. Direct checks then look inside a parsed
 * SelectStatement: the unquoted table path, the where tree, the order terms and the parameter
 * list. Further checks cover where a parameter token's name ends and that very deep or very long
 * conditions are refused with a syntax error.
 */
#include "sql_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "sql_lexer.h"

namespace {

using dbe::sql::Condition;
using dbe::sql::Operand;

// One row of the accept-or-reject table. code is compared with Status::code() for every row, and
// tokenLine is only looked at when code is not DBE_OK, so accepted rows leave it empty.
struct ParseCase
{
    const char *name;
    const char *sql;
    int code;              // DBE_OK or the failure's code
    const char *tokenLine; // for failures: the line naming the token
};

class ParseStatement : public ::testing::TestWithParam<ParseCase>
{
};

// A rejection must carry at least two message lines. Only the second one, index 1, is compared
// here; the first line is left unchecked. ASSERT_GE ends the test before indexing past a short
// list.
TEST_P(ParseStatement, AcceptsOrRejectsNamingTheToken)
{
    const ParseCase &c = GetParam();
    dbe::sql::SelectStatement st;
    const dbe::Status s = dbe::sql::parseSelect(c.sql, st);
    EXPECT_EQ(s.code(), c.code);
    if (c.code != DBE_OK) {
        ASSERT_GE(s.lines().size(), 2u);
        EXPECT_EQ(s.lines()[1], c.tokenLine);
    }
}

// The name generator takes each instance's name from ParseCase::name, so every name must be unique
// and a valid test identifier. The rejected rows show that running out of input is reported as
// "end of statement", and that a keyword in an operand's place (from) is refused.
INSTANTIATE_TEST_SUITE_P(
    Statements, ParseStatement,
    ::testing::Values(
        ParseCase{"FullList", "select * from 'D:/x/TelBase.dbf'\nORDER BY FIO", DBE_OK, ""},
        ParseCase{"NameSearch",
                  "select * from 'D:/x/TelBase.dbf'\nwhere FIO like '%Iv%'\nORDER BY FIO", DBE_OK,
                  ""},
        ParseCase{"NumberSearch", "select * from '/p/TelBase.dbf'\nwhere kab=:kab\nORDER BY FIO",
                  DBE_OK, ""},
        ParseCase{"KeywordsInAnyCase", "SeLeCt * FrOm t WhErE a = 1 oRdEr By a DeSc", DBE_OK, ""},
        ParseCase{"EveryOperator",
                  "select * from t where a=1 or a<>1 or a!=1 or a<1 or a>1 or a<=1 or a>=1", DBE_OK,
                  ""},
        ParseCase{"AndOrNotParentheses",
                  "select * from t where not (a = 1 or b like 'x') and not c < -2", DBE_OK, ""},
        ParseCase{"NotLike", "select * from t where a not like 'x%'", DBE_OK, ""},
        ParseCase{"SeveralOrderTerms", "select * from t order by a asc, b desc, c", DBE_OK, ""},
        ParseCase{"FieldList", "select FIO, KAB from t", DBE_OK, ""},
        ParseCase{"FinalSemicolon", "select * from t;", DBE_OK, ""},
        ParseCase{"ParameterBeforeAParenthesis", "select * from t where (a=:a)", DBE_OK, ""},
        ParseCase{"ParameterAtALineEnd", "select * from t where a=:a\n", DBE_OK, ""},
        ParseCase{"NoFrom", "select *", DBE_SYNTAX, "Token: end of statement."},
        ParseCase{"MisspeltKeyword", "selec * from t", DBE_SYNTAX, "Token: selec"},
        ParseCase{"MissingOperand", "select * from t where a =", DBE_SYNTAX,
                  "Token: end of statement."},
        ParseCase{"ExtraToken", "select * from t order by a b", DBE_SYNTAX, "Token: b"},
        ParseCase{"UnclosedParenthesis", "select * from t where (a = 1", DBE_SYNTAX,
                  "Token: end of statement."},
        ParseCase{"UnterminatedText", "select * from 'abc", DBE_SYNTAX, "Token: 'abc"},
        ParseCase{"StrayCharacter", "select * from t where a # 1", DBE_SYNTAX, "Token: #"},
        ParseCase{"ColonWithoutAName", "select * from t where a = : ", DBE_SYNTAX, "Token: :"},
        ParseCase{"KeywordAsAField", "select * from t where from = 1", DBE_SYNTAX, "Token: from"},
        ParseCase{"OrderWithoutBy", "select * from t order a", DBE_SYNTAX, "Token: a"}),
    [](const auto &info) { return std::string(info.param.name); });

// A doubled single quote inside quoted text stands for one quote, both in the table path and in a
// like pattern. The where tree must be a single Like node with the field name on the left and a
// Text operand on the right.
TEST(ParseStatement, UnquotesTextAndPathWithDoubledQuotes)
{
    dbe::sql::SelectStatement st;
    ASSERT_TRUE(dbe::sql::parseSelect(
        "select * from '/d/O''Hara/TelBase.dbf'\nwhere FIO like '%O''Neil%'\nORDER BY FIO", st));
    EXPECT_EQ(st.table, "/d/O'Hara/TelBase.dbf");
    ASSERT_TRUE(st.where);
    EXPECT_EQ(st.where->kind, Condition::Kind::Like);
    EXPECT_EQ(st.where->left.text, "FIO");
    EXPECT_EQ(st.where->right.kind, Operand::Kind::Text);
    EXPECT_EQ(st.where->right.text, "%O'Neil%");
    ASSERT_EQ(st.orderBy.size(), 1u);
    EXPECT_EQ(st.orderBy[0].field, "FIO");
}

// A bare name gets ".dbf" appended, a name already ending in .dbf is kept as it is, and a
// double-quoted name may hold a blank. An empty quoted name still parses and gives an empty table
// string.
TEST(ParseStatement, BareTableNameGetsTheExtension)
{
    const std::pair<const char *, const char *> cases[] = {
        {"select * from TelBase", "TelBase.dbf"},
        {"select * from TelBase.dbf", "TelBase.dbf"},
        {"select * from \"My Table.dbf\"", "My Table.dbf"},
        {"select * from ''", ""}};
    // Streaming sql into each assertion names the case that failed, since the loop itself gives no
    // per-case name.
    for (auto [sql, table] : cases) {
        dbe::sql::SelectStatement st;
        ASSERT_TRUE(dbe::sql::parseSelect(sql, st)) << sql;
        EXPECT_EQ(st.table, table) << sql;
    }
}

// One lexer case. sql is a fragment rather than a whole statement, because tokenize does not need
// a full SELECT.
struct ParamCase
{
    const char *label; // what ends the parameter's name
    const char *sql;
    const char *name;
};

class ParameterNames : public ::testing::TestWithParam<ParamCase>
{
};

// Only the last Parameter token seen is kept, so each case must hold a single parameter or put the
// one it checks last. "BlankNotEqualsSign" shows that an equals sign does not end a name: ":k=b "
// yields "k=b". "NotAColonInText" shows that a colon inside quoted text starts no parameter.
TEST_P(ParameterNames, EndAtBlankCommaSemicolonParenthesisOrLineEnd)
{
    std::vector<dbe::sql::Token> tokens;
    ASSERT_TRUE(dbe::sql::tokenize(GetParam().sql, tokens));
    std::string found;
    for (const auto &t : tokens) {
        if (t.kind == dbe::sql::TokenKind::Parameter)
            found = t.text;
    }
    EXPECT_EQ(found, GetParam().name) << GetParam().sql;
}

INSTANTIATE_TEST_SUITE_P(Terminators, ParameterNames,
                         ::testing::Values(ParamCase{"TheEnd", "kab=:kab", "kab"},
                                           ParamCase{"LineFeed", "kab=:kab\nORDER BY FIO", "kab"},
                                           ParamCase{"CarriageReturn", "kab=:kab\r\nORDER", "kab"},
                                           ParamCase{"Parenthesis", "(kab=:kab)", "kab"},
                                           ParamCase{"Comma", "kab=:kab, x", "kab"},
                                           ParamCase{"Semicolon", "kab=:kab;", "kab"},
                                           ParamCase{"Blank", "kab=:kab x", "kab"},
                                           ParamCase{"BlankNotEqualsSign", "kab=:k=b ", "k=b"},
                                           ParamCase{"NotAColonInText", "'a :notparam' = :p", "p"}),
                         [](const auto &info) { return std::string(info.param.label); });

// Parameters are listed in the order first met and matched without regard to case. ":Kab" and
// ":kab" therefore make one entry, kept in the spelling met first, and ":n" comes second.
TEST(ParseStatement, ListsEachParameterOnce)
{
    dbe::sql::SelectStatement st;
    ASSERT_TRUE(dbe::sql::parseSelect("select * from t where a=:Kab or b=:kab or c=:n", st));
    EXPECT_EQ(st.parameters, (std::vector<std::string>{"Kab", "n"}));
}

// Both 5000 nested parentheses and a chain of 5001 terms joined by "and" must fail with
// DBE_SYNTAX. Only the code is checked, and st is reused for the second call.
TEST(ParseStatement, RefusesHostileNesting)
{
    std::string deep =
        "select * from t where " + std::string(5000, '(') + "a=1" + std::string(5000, ')');
    dbe::sql::SelectStatement st;
    EXPECT_EQ(dbe::sql::parseSelect(deep, st).code(), DBE_SYNTAX);
    std::string wide = "select * from t where a=1";
    for (int i = 0; i < 5000; ++i)
        wide += " and a=1";
    EXPECT_EQ(dbe::sql::parseSelect(wide, st).code(), DBE_SYNTAX);
}

} // namespace
