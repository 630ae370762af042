/*
 * Checks two input-text helpers against tables of cases. appendUtf8AsCp1251 appends the
 * Windows-1251 bytes of UTF-8 text and stops at the first character it cannot convert, giving the
 * failure's kind, byte offset and code point. lineCodePages reports the first line whose bytes
 * settle the code page, whether that line is UTF-8, and a later line in the other code page. Lines
 * are numbered from 1, and 0 means no such line.
 */
#include "input_text.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "win1251.h"

namespace telbase {
namespace {

// One conversion case. The expected output and the failure fields are compared against a single
// call.
struct Utf8Case
{
    const char *name;
    std::string utf8;
    std::string cp1251; // expected output up to the failure
    Cp1251Failure::Kind failure;
    // Byte offset in utf8 where the bad character starts. In "emoji" it is 2, because the letter
    // before it takes two UTF-8 bytes.
    std::size_t offset;
    // Zero for every InvalidUtf8 case, and also for "nul", whose code point really is 0.
    char32_t codePoint;
};

// gtest prints the parameter with this in failure messages, so a case shows up by its name rather
// than as a byte dump.
void PrintTo(const Utf8Case &c, std::ostream *os)
{
    *os << c.name;
}

class Utf8ToCp1251 : public testing::TestWithParam<Utf8Case>
{
};

TEST_P(Utf8ToCp1251, ConvertsOrStopsAtTheFirstBadCharacter)
{
    const Utf8Case &c = GetParam();
    std::string out;
    // out starts empty and the call only appends, so after a failure out holds just what came
    // before the bad character.
    const Cp1251Failure f = appendUtf8AsCp1251(c.utf8, out);
    EXPECT_EQ(f.kind, c.failure);
    EXPECT_EQ(out, c.cp1251);
    // Offset and code point are compared only on failure, because the None cases leave them 0.
    if (c.failure != Cp1251Failure::None) {
        EXPECT_EQ(f.offset, c.offset);
        EXPECT_EQ(f.codePoint, c.codePoint);
    }
}

// A C1 control (U+0098) passes through as byte 0x98. Bytes that are already 1251 are refused as
// invalid UTF-8, not copied. An overlong form or a surrogate fails at offset 0 with nothing
// written.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToCp1251,
    testing::Values(
        Utf8Case{"ascii", "Room 12, ok", "Room 12, ok", Cp1251Failure::None, 0, 0},
        Utf8Case{"cyrillic", "Иванов Ёж ё", "\xC8\xE2\xE0\xED\xEE\xE2 \xA8\xE6 \xB8",
                 Cp1251Failure::None, 0, 0},
        Utf8Case{"punctuation", "№ «—» €", "\xB9 \xAB\x97\xBB \x88", Cp1251Failure::None, 0, 0},
        Utf8Case{"unassigned byte 0x98", "\xC2\x98", "\x98", Cp1251Failure::None, 0, 0},
        Utf8Case{"greek letter", "ab\xCE\xB1", "ab", Cp1251Failure::NotInCodePage, 2, 0x3B1},
        Utf8Case{"emoji", "Я\xF0\x9F\x98\x80", "\xDF", Cp1251Failure::NotInCodePage, 2, 0x1F600},
        Utf8Case{"nul", std::string("a\0b", 3), "a", Cp1251Failure::NotInCodePage, 1, 0},
        Utf8Case{"lone continuation byte", "a\x80", "a", Cp1251Failure::InvalidUtf8, 1, 0},
        Utf8Case{"cut sequence", "a\xD0", "a", Cp1251Failure::InvalidUtf8, 1, 0},
        Utf8Case{"overlong slash", "\xC0\xAF", "", Cp1251Failure::InvalidUtf8, 0, 0},
        Utf8Case{"surrogate", "\xED\xA0\x80", "", Cp1251Failure::InvalidUtf8, 0, 0},
        Utf8Case{"raw 1251 byte", "\xC8\xE2", "", Cp1251Failure::InvalidUtf8, 0, 0}),
    [](const testing::TestParamInfo<Utf8Case> &info) {
        // gtest allows only letters, digits and '_' in test names, so "unassigned byte 0x98"
        // becomes "unassigned_byte_0x98".
        std::string name = info.param.name;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Bytes 1 to 255 go to UTF-8 with win1251::toUtf8 and back, so both directions must agree on every
// nonzero byte. Byte 0 is left out because the "nul" case shows NUL is refused.
TEST(Utf8ToCp1251Test, EveryByteButNulSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(char(b));
    const std::string utf8 = win1251::toUtf8(all);
    std::string back;
    EXPECT_EQ(appendUtf8AsCp1251(utf8, back).kind, Cp1251Failure::None);
    EXPECT_EQ(back, all);
}

struct LinesCase
{
    const char *name;
    std::string bytes;
    LineCodePages pages; // firstLine, firstIsUtf8, otherLine
};

void PrintTo(const LinesCase &c, std::ostream *os)
{
    *os << c.name;
}

class LineCodePagesTest : public testing::TestWithParam<LinesCase>
{
};

TEST_P(LineCodePagesTest, TellsTheFirstLineInAnotherCodePage)
{
    // The three fields are compared one by one, so a failure names the field that differs.
    const LineCodePages got = lineCodePages(GetParam().bytes);
    const LineCodePages &want = GetParam().pages;
    EXPECT_EQ(got.firstLine, want.firstLine);
    EXPECT_EQ(got.firstIsUtf8, want.firstIsUtf8);
    EXPECT_EQ(got.otherLine, want.otherLine);
}

// "ФИО;Отдел\r\nСЕМЁНОВ;Склад\r\n" in 1251: "ЕЁ" is a valid UTF-8 pair by chance.
const std::string kCp1251Staff =
    "\xD4\xC8\xCE;\xCE\xF2\xE4\xE5\xEB\r\n\xD1\xC5\xCC\xC5\xA8\xCD\xCE\xC2;"
    "\xD1\xEA\xEB\xE0\xE4\r\n";
// A line of 1251 bytes that is not valid UTF-8, pasted into the mixed-code-page cases below.
const std::string kSidorov1251 = "\xD1\xE8\xE4\xEE\xF0\xEE\xE2";

INSTANTIATE_TEST_SUITE_P(
    Cases, LineCodePagesTest,
    testing::Values(
        LinesCase{"empty", "", {0, true, 0}},
        LinesCase{"ascii", "FIO,KAB\r\nx,1\r\n", {0, true, 0}},
        LinesCase{"utf8",
                  "\xEF\xBB\xBF"
                  "ФИО;Отдел\r\nСемёнов;Склад\r\n",
                  {1, true, 0}},
        LinesCase{"cp1251", kCp1251Staff, {1, false, 0}},
        LinesCase{"cp1251_number_sign_only", "FIO\r\n\xB9 \xEA\xE0\xE1\r\n", {2, false, 0}},
        LinesCase{"utf8_with_a_pasted_1251_line",
                  "ФИО\r\nИванов Иван Иванович\r\nПетров Пётр\r\n" + kSidorov1251 + "\r\n",
                  {1, true, 4}},
        LinesCase{"1251_with_a_utf8_line_after_ascii",
                  "FIO\n" + kSidorov1251 + "\n\nИванов\n",
                  {2, false, 4}},
        // Lines as the CSV reader counts them: a lone CR ends one, CRLF is one break.
        LinesCase{
            "lone_carriage_returns", "a\rb\r\nc\r" + kSidorov1251 + "\rИванов", {4, false, 5}},
        // A character cut short in a UTF-8 line leaves it UTF-8, for the row to report.
        LinesCase{"utf8_cut_at_the_end", "Петров\nИванов\xD0", {1, true, 0}},
        LinesCase{"1251_after_a_long_ascii_start",
                  std::string(100000, 'x') + "\n" + kCp1251Staff,
                  {2, false, 0}}),
    [](const testing::TestParamInfo<LinesCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace telbase
