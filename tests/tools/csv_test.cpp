/*
 * Tests the CSV reader and writers and the detection of the separator. CsvReader is driven through
 * next() on inputs with mixed line endings, quoting and broken records, and each record's fields,
 * start line and error text are compared. appendCsvField is checked for which texts it quotes, and
 * appendCsvCell for matching it after 1251-to-UTF-8 conversion and for following a CsvStyle's
 * separator and code page. detectCsvSeparator is checked on header rows, and a round trip shows
 * that written fields read back as they were.
 */
#include "csv.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "win1251.h"

namespace telbase {
namespace {

// One reader input with what next() must yield; fields, lines and errors are parallel, one entry
// per record.
struct ReadCase
{
    const char *name;
    std::string input;
    // Records as fields, with their start lines; an error marks a faulty record.
    std::vector<std::vector<std::string>> fields;
    // Each record's first line, counted from 1; line breaks inside quotes still advance the count.
    std::vector<std::size_t> lines;
    // A faulty record is still returned with whatever fields were recovered, plus this text.
    std::vector<std::string> errors;
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class CsvRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(CsvRead, ReadsRecordsFieldsAndLines)
{
    const ReadCase &c = GetParam();
    CsvReader reader(c.input);
    CsvRecord record;
    std::size_t i = 0;
    // next() fills the record and returns false at the end of input; the assert catches records
    // beyond the expected ones, the check after the loop catches missing ones.
    while (reader.next(record)) {
        ASSERT_LT(i, c.fields.size()) << "an unexpected record at line " << record.line;
        EXPECT_EQ(record.fields, c.fields[i]) << "record " << i;
        EXPECT_EQ(record.line, c.lines[i]) << "record " << i;
        EXPECT_EQ(record.error, c.errors[i]) << "record " << i;
        ++i;
    }
    EXPECT_EQ(i, c.fields.size());
}

// The error of a well-formed record, compared directly with record.error.
const std::string kNoError;

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvRead,
    testing::Values(
        ReadCase{"plain_lf", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}, {kNoError, kNoError}},
        ReadCase{"crlf_without_final_break",
                 "a,b\r\n1,2",
                 {{"a", "b"}, {"1", "2"}},
                 {1, 2},
                 {kNoError, kNoError}},
        ReadCase{"lone_cr", "a\r1\r", {{"a"}, {"1"}}, {1, 2}, {kNoError, kNoError}},
        ReadCase{"empty_fields", ",,\n", {{"", "", ""}}, {1}, {kNoError}},
        ReadCase{"empty_lines_skipped",
                 "a\n\n\r\n b \n",
                 {{"a"}, {" b "}},
                 {1, 4},
                 {kNoError, kNoError}},
        ReadCase{"quoted_comma_and_doubled_quote",
                 "\"x, \"\"y\"\"\",z\n",
                 {{"x, \"y\"", "z"}},
                 {1},
                 {kNoError}},
        ReadCase{"quoted_line_breaks_count_as_lines",
                 "\"a\nb\r\nc\",d\ne,f\n",
                 {{"a\nb\r\nc", "d"}, {"e", "f"}},
                 {1, 4},
                 {kNoError, kNoError}},
        ReadCase{"empty_quoted_field", "\"\",x\n", {{"", "x"}}, {1}, {kNoError}},
        ReadCase{"quote_inside_unquoted_field",
                 "ab\"c,d\nok\n",
                 {{"ab\"c", "d"}, {"ok"}},
                 {1, 2},
                 {"a quote inside a field that is not quoted", kNoError}},
        ReadCase{"text_after_closing_quote",
                 "\"ab\"c,d\nok\n",
                 {{"abc", "d"}, {"ok"}},
                 {1, 2},
                 {"text follows a closing quote", kNoError}},
        ReadCase{"unclosed_quote_runs_to_the_end",
                 "a\n\"b,c\nd\n",
                 {{"a"}, {"b,c\nd\n"}},
                 {1, 2},
                 {kNoError, "a quoted field is not closed"}}),
    [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

// A text given to appendCsvField and the exact bytes it must append.
struct WriteCase
{
    const char *name;
    const char *text;
    const char *written;
};

class CsvWrite : public testing::TestWithParam<WriteCase>
{
};

// out starts empty, so after the call it holds just the written field.
TEST_P(CsvWrite, QuotesOnlyWhatNeedsIt)
{
    std::string out;
    appendCsvField(out, GetParam().text);
    EXPECT_EQ(out, GetParam().written);
}

// Quoting is caused by a comma, a quote, CR, LF or a blank at either end. Quotes inside are
// doubled, and Cyrillic UTF-8 alone is left bare.
INSTANTIATE_TEST_SUITE_P(Cases, CsvWrite,
                         testing::Values(WriteCase{"plain", "plain", "plain"},
                                         WriteCase{"empty", "", ""},
                                         WriteCase{"comma", "a,b", "\"a,b\""},
                                         WriteCase{"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
                                         WriteCase{"line_feed", "two\nlines", "\"two\nlines\""},
                                         WriteCase{"carriage_return", "cr\r", "\"cr\r\""},
                                         WriteCase{"leading_blank", " lead", "\" lead\""},
                                         WriteCase{"trailing_blank", "trail ", "\"trail \""},
                                         WriteCase{"cyrillic", "Иванов", "Иванов"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A 1251 cell comes out as its UTF-8 text would through appendCsvField.
TEST(CsvCell, ConvertsAndQuotesAsTheUtf8FieldWould)
{
    // Quotes at the start, middle and end, blanks at the ends, a comma, CR LF among high bytes,
    // and a long run ending in a quote: in every case appendCsvCell must quote exactly when
    // appendCsvField would.
    const std::vector<std::string> cells = {"",
                                            "plain",
                                            "\xC8\xE2\xE0\xED",
                                            "\"",
                                            "\"\"",
                                            "\xC8\"\xE2",
                                            "a\xB9\"",
                                            "\"\xC8",
                                            " \xC8",
                                            "\xC8 ",
                                            "\xC8,\xE2",
                                            "\x98\x96\r\n\xFF",
                                            "12345",
                                            std::string(60, '\xC8') + "\""};
    for (const std::string &cell : cells) {
        std::string expected = "[";
        appendCsvField(expected, win1251::toUtf8(cell));
        std::string written = "[";
        appendCsvCell(written, cell);
        // On failure the cell is shown as UTF-8 so it can be read.
        EXPECT_EQ(written, expected) << win1251::toUtf8(cell);
    }
}

// A text to scan and the separator detectCsvSeparator must pick from its header row.
struct SeparatorCase
{
    const char *name;
    std::string data;
    char separator;
};

void PrintTo(const SeparatorCase &c, std::ostream *os)
{
    *os << c.name;
}

class CsvSeparator : public testing::TestWithParam<SeparatorCase>
{
};

TEST_P(CsvSeparator, IsJudgedFromTheHeaderRow)
{
    EXPECT_EQ(detectCsvSeparator(GetParam().data), GetParam().separator);
}

// "a;b;c,d" has two semicolons against one comma, so ';' wins. In "a,b;c" each is found once and
// the tie goes to ','. Separators inside quotes are not counted, and that includes a quoted line
// break that keeps the header going. Empty lines before the header are passed over, and an empty
// text gives ','.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvSeparator,
    testing::Values(SeparatorCase{"comma", "FIO,KAB\n", ','},
                    SeparatorCase{"semicolon", "ФИО;Отдел;Кабинет\r\nx,y;z,w;1\r\n", ';'},
                    SeparatorCase{"tab", "FIO\tKAB\tNSOT", '\t'},
                    SeparatorCase{"most_found_wins", "a;b;c,d\n", ';'},
                    SeparatorCase{"quoted_ones_do_not_count", "\"a;b;c\",\"d;e\"\n", ','},
                    SeparatorCase{"doubled_quotes_stay_inside", "\"a\"\",b,c\";d\n", ';'},
                    SeparatorCase{"quoted_line_break_is_in_the_header",
                                  "\"a\nb;c\";d;e\n1,2,3,4,5,6\n", ';'},
                    SeparatorCase{"only_the_header_counts", "FIO\na;b;c\n", ','},
                    SeparatorCase{"empty_lines_before_the_header", "\r\n\nFIO;KAB\n", ';'},
                    SeparatorCase{"tie_goes_to_the_comma", "a,b;c\n", ','},
                    SeparatorCase{"empty", "", ','}),
    [](const testing::TestParamInfo<SeparatorCase> &info) { return std::string(info.param.name); });

// The same record is rebuilt for each separator, so the quoted field keeps the separator as text
// and the comma is plain data.
TEST(CsvRead, SplitsAtTheSeparatorGiven)
{
    for (const char sep : {';', '\t', '|'}) {
        SCOPED_TRACE(sep);
        std::string data = "a;\"b;c\";d,e\n\"x\"\"\";\n";
        std::replace(data.begin(), data.end(), ';', sep);
        CsvReader reader(data, sep);
        CsvRecord record;
        ASSERT_TRUE(reader.next(record));
        EXPECT_EQ(record.fields,
                  (std::vector<std::string>{"a", std::string("b") + sep + "c", "d,e"}));
        EXPECT_EQ(record.error, "");
        ASSERT_TRUE(reader.next(record));
        // The doubled quote becomes one, and the separator at the end of the line gives an empty
        // last field.
        EXPECT_EQ(record.fields, (std::vector<std::string>{"x\"", ""}));
        EXPECT_FALSE(reader.next(record));
    }
}

// The style's second value picks the output's code page: true writes UTF-8, false keeps the 1251
// bytes, as the cases below show.
struct StyleCase
{
    const char *name;
    CsvStyle style;
    std::string cell;    // 1251
    std::string written; // bytes
};

void PrintTo(const StyleCase &c, std::ostream *os)
{
    *os << c.name;
}

class CsvCellStyle : public testing::TestWithParam<StyleCase>
{
};

TEST_P(CsvCellStyle, QuotesForItsSeparatorAndKeepsItsCodePage)
{
    std::string out;
    appendCsvCell(out, GetParam().cell, GetParam().style);
    EXPECT_EQ(out, GetParam().written);
}

const CsvStyle kSemicolon1251{';', false};

// With ';' or a tab, a comma does not cause quoting, but the separator in use does. In
// "cp1251_quoted" the cell is wrapped, each quote inside is doubled, and the 1251 bytes are left
// as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvCellStyle,
    testing::Values(StyleCase{"comma_quoted", {}, "a,b", "\"a,b\""},
                    StyleCase{"semicolon_keeps_commas", {';', true}, "\xC8\xE2, \xEC", "Ив, м"},
                    StyleCase{"semicolon_quoted", {';', true}, "a;b", "\"a;b\""},
                    StyleCase{"tab_quoted", {'\t', true}, "a\tb", "\"a\tb\""},
                    StyleCase{"tab_keeps_semicolons", {'\t', true}, "a;b", "a;b"},
                    StyleCase{"any_other_separator", {'|', true}, "a|b,c", "\"a|b,c\""},
                    StyleCase{"cp1251_as_is", kSemicolon1251, "\xC8\xE2 \xB9", "\xC8\xE2 \xB9"},
                    StyleCase{"cp1251_quoted", kSemicolon1251, "\"\xC8\";\xE2",
                              "\"\"\"\xC8\"\";\xE2\""}),
    [](const testing::TestParamInfo<StyleCase> &info) { return std::string(info.param.name); });

// The fields include an empty one, a lone comma, a lone quote and a lone line break, each of which
// the reader could take for structure if it were quoted wrongly.
TEST(CsvRoundTrip, WrittenFieldsReadBackUnchanged)
{
    const std::vector<std::string> fields = {"",      "a,b",    "\"", "x\r\ny",
                                             " pad ", "Ив\"ан", ",",  "\n"};
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text.push_back(',');
        appendCsvField(text, fields[i]);
    }
    // A single record end follows, so the reader must return exactly one record and then stop.
    text.append(kCsvRecordEnd);
    CsvReader reader(text);
    CsvRecord record;
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.error, "");
    EXPECT_EQ(record.fields, fields);
    EXPECT_FALSE(reader.next(record));
}

} // namespace
} // namespace telbase
