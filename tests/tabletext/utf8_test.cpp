/*
 * Checks utf8::decode and utf8::append. A table of byte sequences is decoded at offset 0, each
 * compared with an expected length (0 for refused input) and code point. Separately, each boundary
 * code point of every encoded length is appended after existing text and decoded back.
 */
#include "utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct DecodeCase
{
    const char *name;
    std::string bytes;
    std::size_t length; // 0: not a well-formed character
    char32_t codePoint;
};

class Utf8DecodeTest : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(Utf8DecodeTest, TakesWellFormedCharactersAlone)
{
    const DecodeCase &c = GetParam();
    char32_t cp = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(c.bytes.data());
    EXPECT_EQ(utf8::decode(p, c.bytes.size(), 0, cp), c.length);
    // The code point is compared only when the bytes are accepted; refused cases list 0 there
    // without it being checked.
    if (c.length > 0) {
        EXPECT_EQ(cp, c.codePoint);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Utf8DecodeTest,
    testing::Values(DecodeCase{"Ascii", "A", 1, 'A'}, DecodeCase{"Nul", std::string(1, '\0'), 1, 0},
                    DecodeCase{"TwoBytes", "\xD0\x96", 2, 0x416},        // Ж
                    DecodeCase{"ThreeBytes", "\xE2\x84\x96", 3, 0x2116}, // №
                    DecodeCase{"FourBytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
                    DecodeCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
                    DecodeCase{"OnlyTheFirstCharacter", "\xD0\x96\xD0\x96", 2, 0x416},
                    DecodeCase{"StrayContinuation", "\x80", 0, 0},
                    DecodeCase{"CutShort", "\xD0", 0, 0},
                    DecodeCase{"CutInThree", "\xE2\x84", 0, 0},
                    DecodeCase{"NoContinuation", "\xD0\x41", 0, 0},
                    DecodeCase{"OverlongTwo", "\xC0\xAF", 0, 0},
                    DecodeCase{"OverlongThree", "\xE0\x80\xAF", 0, 0},
                    DecodeCase{"OverlongFour", "\xF0\x80\x80\xAF", 0, 0},
                    DecodeCase{"Surrogate", "\xED\xA0\x80", 0, 0},
                    DecodeCase{"PastUnicode", "\xF4\x90\x80\x80", 0, 0},
                    DecodeCase{"LeadOfFive", "\xF8\x88\x80\x80\x80", 0, 0},
                    DecodeCase{"Raw1251", "\xC8\xE2", 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Utf8EncodeTest, EachLengthDecodesBackAtItsBounds)
{
    for (const char32_t cp : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        // The leading "x" makes append add after existing text and decode start at offset 1, so
        // neither works only from the start.
        std::string out = "x";
        utf8::append(out, cp);
        // For example, 0x7FF gives 2, 0x800 and 0xFFFF give 3, and 0x10000 gives 4.
        const std::size_t expected = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        // A wrong length stops the test before decoding misplaced bytes; std::hex prints the code
        // point in hexadecimal on failure.
        ASSERT_EQ(out.size(), 1 + expected) << std::hex << unsigned(cp);
        char32_t back = 0;
        EXPECT_EQ(
            utf8::decode(reinterpret_cast<const unsigned char *>(out.data()), out.size(), 1, back),
            expected)
            << std::hex << unsigned(cp);
        EXPECT_EQ(back, cp);
    }
}

} // namespace
