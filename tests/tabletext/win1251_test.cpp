#include "win1251.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "utf8.h"

namespace {

TEST(Win1251Utf8Test, EveryByteRoundTripsThroughUtf8)
{
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, char(b));
        std::string back;
        ASSERT_TRUE(win1251::fromUtf8(win1251::toUtf8(one), back)) << b;
        EXPECT_EQ(back, one) << b;
    }
    EXPECT_EQ(win1251::toUtf8("\xd1\xef\xf0\xe0\xe2\xea\xe0"), "Справка");
    EXPECT_EQ(win1251::toUtf8("\xa8\xb8\xb9"), "Ёё№");
    EXPECT_EQ(win1251::toUtf8("\xC8\xE2 \xA8\xB8 \xB9"), "Ив Ёё №");
}

// The fast writer's table against the code page's characters, all bytes in one text, after
// text already there.
TEST(Win1251Utf8Test, AppendsTheUtf8OfEachCharacter)
{
    std::string all, expected = "kept";
    for (int b = 0; b < 256; ++b) {
        all.push_back(char(b));
        utf8::append(expected, win1251::toUnicode(std::uint8_t(b)));
    }
    std::string out = "kept";
    win1251::appendUtf8(all, out);
    EXPECT_EQ(out, expected);
}

struct NotUtf8Case
{
    const char *name;
    const char *text;
};

class NotUtf8Test : public ::testing::TestWithParam<NotUtf8Case>
{
};

// A name on disk that is refused is taken as 1251 bytes, so it must not pass as UTF-8.
TEST_P(NotUtf8Test, IsRefusedAndLeavesTheOutputAlone)
{
    std::string out = "kept";
    EXPECT_FALSE(win1251::fromUtf8(GetParam().text, out));
    EXPECT_EQ(out, "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NotUtf8Test,
    ::testing::Values(NotUtf8Case{"Raw1251", "\xd1\xef\xf0\xe0\xe2\xea\xe0"},
                      NotUtf8Case{"CutShort", "\xd0"}, NotUtf8Case{"CutInThree", "ab\xe2\x84"},
                      NotUtf8Case{"StrayContinuation", "\x80"}, NotUtf8Case{"Overlong", "\xc1\x81"},
                      NotUtf8Case{"Surrogate", "\xed\xa0\x80"},
                      NotUtf8Case{"NotIn1251", "\xe4\xb8\xad"}, // a Chinese character
                      NotUtf8Case{"FourBytes", "\xf0\x9f\x98\x80"}),
    [](const auto &info) { return std::string(info.param.name); });

// The code point of a one-character UTF-8 text.
char32_t codePoint(const std::string &utf8)
{
    char32_t cp = 0;
    EXPECT_EQ(
        utf8::decode(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), 0, cp),
        utf8.size());
    return cp;
}

// Unicode's lower and upper case for the letters that code page 1251 holds.
char32_t unicodeLower(char32_t cp)
{
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0x410 && cp <= 0x42F))
        return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 0x50;
    if (cp == 0x490) // Ґ
        return 0x491;
    return cp;
}

char32_t unicodeUpper(char32_t cp)
{
    if ((cp >= 'a' && cp <= 'z') || (cp >= 0x430 && cp <= 0x44F))
        return cp - 0x20;
    if (cp >= 0x450 && cp <= 0x45F)
        return cp - 0x50;
    if (cp == 0x491) // ґ
        return 0x490;
    return cp;
}

TEST(Win1251CaseTest, FoldsEveryLetterOfTheCodePageAndNothingElse)
{
    for (int b = 1; b < 256; ++b) {
        const auto byte = std::uint8_t(b);
        const char32_t cp = codePoint(win1251::toUtf8(std::string(1, char(byte))));
        const char32_t lower =
            codePoint(win1251::toUtf8(std::string(1, char(win1251::lower(byte)))));
        const char32_t upper =
            codePoint(win1251::toUtf8(std::string(1, char(win1251::upper(byte)))));
        EXPECT_EQ(lower, unicodeLower(cp)) << "byte " << b;
        EXPECT_EQ(upper, unicodeUpper(cp)) << "byte " << b;
    }
}

} // namespace
