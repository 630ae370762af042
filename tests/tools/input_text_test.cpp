#include "input_text.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "win1251.h"

namespace telbase {
namespace {

struct Utf8Case
{
    const char *name;
    std::string utf8;
    std::string cp1251; // expected output up to the failure
    Cp1251Failure::Kind failure;
    std::size_t offset;
    char32_t codePoint;
};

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
    const Cp1251Failure f = appendUtf8AsCp1251(c.utf8, out);
    EXPECT_EQ(f.kind, c.failure);
    EXPECT_EQ(out, c.cp1251);
    if (c.failure != Cp1251Failure::None) {
        EXPECT_EQ(f.offset, c.offset);
        EXPECT_EQ(f.codePoint, c.codePoint);
    }
}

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
        std::string name = info.param.name;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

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

struct GuessCase
{
    const char *name;
    std::string bytes;
    TextGuess guess;
};

void PrintTo(const GuessCase &c, std::ostream *os)
{
    *os << c.name;
}

class GuessTextEncoding : public testing::TestWithParam<GuessCase>
{
};

TEST_P(GuessTextEncoding, TellsUtf8From1251)
{
    EXPECT_EQ(guessTextEncoding(GetParam().bytes), GetParam().guess);
}

// "ФИО;Отдел\r\nСЕМЁНОВ;Склад\r\n" in 1251: "ЕЁ" is a valid UTF-8 pair by chance.
const std::string kCp1251Staff =
    "\xD4\xC8\xCE;\xCE\xF2\xE4\xE5\xEB\r\n\xD1\xC5\xCC\xC5\xA8\xCD\xCE\xC2;"
    "\xD1\xEA\xEB\xE0\xE4\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, GuessTextEncoding,
    testing::Values(
        GuessCase{"empty", "", TextGuess::Utf8},
        GuessCase{"ascii", "FIO,KAB\r\nx,1\r\n", TextGuess::Utf8},
        GuessCase{"utf8",
                  "\xEF\xBB\xBF"
                  "ФИО;Отдел\r\nСемёнов;Склад\r\n",
                  TextGuess::Utf8},
        GuessCase{"cp1251", kCp1251Staff, TextGuess::Cp1251},
        GuessCase{"cp1251_number_sign_only", "\xB9 \xEA\xE0\xE1\r\n", TextGuess::Cp1251},
        GuessCase{"utf8_with_a_pasted_1251_word",
                  "ФИО\r\nИванов Иван Иванович\r\nПетров Пётр\r\n\xD1\xE8\xE4\xEE\xF0\xEE\xE2\r\n",
                  TextGuess::DamagedUtf8},
        GuessCase{"cut_at_the_end", "Иванов\xD0", TextGuess::DamagedUtf8},
        // Judged from the first characters: the rows after them report their own faults.
        GuessCase{"fault_past_the_bytes_judged",
                  std::string(kEncodingEvidence, 'x') +
                      [] {
                          std::string s;
                          for (std::size_t i = 0; i < kEncodingEvidence; ++i)
                              s += "Ж";
                          return s + "\xC6";
                      }(),
                  TextGuess::Utf8},
        GuessCase{"1251_after_a_long_ascii_start", std::string(100000, 'x') + kCp1251Staff,
                  TextGuess::Cp1251}),
    [](const testing::TestParamInfo<GuessCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace telbase
