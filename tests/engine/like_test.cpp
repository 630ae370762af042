/*
 * Checks dbe::LikePattern against text laid out as a fixed-width field, padded with blanks.
 * Trailing padding must not count as characters, but a blank written in the pattern must still
 * match a real blank. Each pattern is compiled once with a Collation, which decides how letters
 * compare; the default one serves 1251 text, and one built from the 866 table serves text stored
 * in that code page. Separate tests cover a match that ends exactly at the buffer's last byte.
 */
#include "like.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codepage.h"

namespace {

// One parameter row; name becomes the gtest instance name, so it may hold only letters, digits and
// underscores.
struct LikeCase
{
    const char *name;
    const char *pattern;
    const char *text;
    bool matches;
};

class LikeMatch : public ::testing::TestWithParam<LikeCase>
{
};

TEST_P(LikeMatch, MatchesAsExpected)
{
    const LikeCase &c = GetParam();
    const dbe::Collation collation;
    const dbe::LikePattern p(c.pattern, collation);
    // As a C(60) field holds it: padded with blanks.
    std::string field = c.text;
    // resize pads with blanks up to 60 bytes, so "cab" becomes "cab" plus 57 blanks, and "%ab"
    // passes only if the matcher skips that padding.
    field.resize(60, ' ');
    // In MatchEndsTheField the text is 59 bytes, leaving one pad blank after "xyz". In
    // MatchCutByTheFieldsEnd the text fills all 60 bytes, so the field ends on "xy".
    EXPECT_EQ(p.matches(reinterpret_cast<const uint8_t *>(field.data()), field.size()), c.matches)
        << "'" << c.text << "' like '" << c.pattern << "'";
}

// 1251: Иванов, иванов, Ёлкин, елк, Ив, ив, ИВ.
#define IVANOV "\xC8\xE2\xE0\xED\xEE\xE2"
#define YOLKIN "\xA8\xEB\xEA\xE8\xED"

// The lambda names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Patterns, LikeMatch,
    ::testing::Values(
        LikeCase{"Cyrillic", "%\xC8\xE2%", IVANOV " \xC8\xE2\xE0\xED", true}, // %Ив%
        LikeCase{"LowerFindsUpper", "%\xE8\xE2%", IVANOV, true}, // %ив% finds Иванов
        LikeCase{"UpperFindsMixed", "%\xC8\xC2%", "\xCF\xE5\xF2\xF0\xEE\xE2 \xC8\xE2",
                 true},                                        // %ИВ% in Петров Ив
        LikeCase{"YeFindsYo", "%\xE5\xEB\xEA%", YOLKIN, true}, // %елк% finds Ёлкин
        LikeCase{"YoFindsYe", "%\xB8\xEB\xEA%", "\xC5\xEB\xEA\xE8\xED", true}, // %ёлк% finds Елкин
        LikeCase{"CyrillicAbsent", "%\xE8\xE2%", "\xCF\xE5\xF2\xF0\xEE\xE2",
                 false}, // %ив% not in Петров
        LikeCase{"ContainsWithoutCase", "%ab%", "xxABxx", true},
        LikeCase{"ContainsOnlySideBySide", "%ab%", "xxAxBx", false},
        LikeCase{"StartsWith", "ab%", "abc", true},
        LikeCase{"StartsWithRefused", "ab%", "cab", false},
        LikeCase{"EndsWithTrailingBlanksIgnored", "%ab", "cab", true},
        LikeCase{"EndsWithRefused", "%ab", "abc", false},
        LikeCase{"WholeWithoutCase", "abc", "ABC", true},
        LikeCase{"WholeRefusesLonger", "abc", "abcd", false},
        LikeCase{"UnderscoreIsOneCharacter", "a_c", "abc", true},
        LikeCase{"UnderscoreNeedsACharacter", "a_c", "ac", false},
        LikeCase{"UnderscoreIsOnlyOne", "a_c", "abbc", false},
        LikeCase{"UnderscoreInside", "%b_d%", "abcde", true},
        LikeCase{"UnderscoreOnEmpty", "_", "", false}, LikeCase{"PercentOnEmpty", "%", "", true},
        LikeCase{"TwoPercents", "%%", "anything", true}, LikeCase{"EmptyOnEmpty", "", "", true},
        LikeCase{"EmptyRefusesText", "", "a", false},
        LikeCase{"BlankInThePattern", "% \xC8\xE2%", "\xCF\xE5\xF2\xF0\xEE\xE2 \xC8\xE2\xE0\xED",
                 true}, // '% Ив%'
        LikeCase{"BlankInThePatternRefused", "% \xC8\xE2%", IVANOV, false},
        LikeCase{"BlankIsNotThePadding", "%b %", "ab", false},
        LikeCase{"PercentsInOrder", "%a%b%c%", "xaxbxcx", true},
        LikeCase{"PercentsOutOfOrder", "%a%b%c%", "xcxbxax", false},
        LikeCase{"RetriesAfterAFailedCandidate", "%aab%", "aaab", true},
        LikeCase{"Quote", "%O'Neil%", "Mr O'NEIL", true},
        LikeCase{"MatchEndsTheField", "%xyz%",
                 "0123456789abcdef0123456789abcdef0123456789abcdef01234567xyz", true},
        LikeCase{"MatchCutByTheFieldsEnd", "%xyz%",
                 "0123456789abcdef0123456789abcdef0123456789abcdef0123456789xy", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Like, MatchesAFieldExactlyToItsWidth)
{
    // The field ends the buffer: nothing past it may be read (a sanitizer build checks).
    const dbe::Collation c;
    const std::string full(60, 'q');
    // The buffer is exactly 60 heap bytes with no terminator or spare capacity, so a read of byte
    // 60 goes outside the allocation.
    auto *bytes = new uint8_t[60];
    std::memcpy(bytes, full.data(), 60);
    // The only 'z' is the final byte, so "%z" and "%qz%" must find it at the very end, and "%zq%"
    // has nothing after it to match.
    bytes[59] = 'z';
    EXPECT_TRUE(dbe::LikePattern("%z", c).matches(bytes, 60));
    EXPECT_TRUE(dbe::LikePattern("%qz%", c).matches(bytes, 60));
    EXPECT_FALSE(dbe::LikePattern("%zq%", c).matches(bytes, 60));
    delete[] bytes;
}

TEST(Like, MatchesTextStoredIn866)
{
    // The collation reads stored bytes through the 866-to-1251 table, while patterns are still
    // written in 1251.
    const dbe::Collation cp866(dbe::toCp1251Table(dbe::kCodePage866));
    std::string stored;
    // Converts the 1251 text to 866 bytes; the assert stops the test if any letter has no 866
    // form.
    ASSERT_TRUE(dbe::fromCp1251(dbe::kCodePage866, YOLKIN, stored));
    stored.resize(20, ' ');
    const auto *bytes = reinterpret_cast<const uint8_t *>(stored.data());
    EXPECT_TRUE(dbe::LikePattern("%\xE5\xEB\xEA%", cp866).matches(bytes, stored.size()));
    // Checks the prefix form through the 866 table as well as the contains form above.
    EXPECT_TRUE(dbe::LikePattern("\xB8%", cp866).matches(bytes, stored.size()));
    // A pattern absent from the converted text must still fail, so the table is not matching
    // everything.
    EXPECT_FALSE(dbe::LikePattern("%\xE8\xE2%", cp866).matches(bytes, stored.size()));
}

} // namespace
