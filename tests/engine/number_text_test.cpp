// The engine's number grammar, in the C locale and in one with a decimal comma.

#include "number_text.h"

#include <clocale>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

namespace {

// Locales a host may run the engine in: the C locale and a Russian one, whose decimal
// point is a comma.
const char *const kLocales[] = {"C", "ru_RU.UTF-8"};

struct NumberCase
{
    const char *text;
    bool valid;
    double value;
};

const NumberCase kNumbers[] = {
    {"12.5", true, 12.5},
    {"  -3 ", true, -3},
    {"+7", true, 7},
    {".5", true, 0.5},
    {"-.25", true, -0.25},
    {"5.", true, 5},
    {"007", true, 7},
    {"0.1", true, 0.1},
    {"12345678901234567890", true, 12345678901234567890.0},
    {"12,5", false, 0},
    {"1 000", false, 0},
    {"nan", false, 0},
    {"NAN", false, 0},
    {"inf", false, 0},
    {"-infinity", false, 0},
    {"0x1A", false, 0},
    {"1e5", false, 0},
    {"1.2.3", false, 0},
    {"- 3", false, 0},
    {"--1", false, 0},
    {".", false, 0},
    {"", false, 0},
    {"   ", false, 0},
};

class NumberGrammar : public ::testing::TestWithParam<std::tuple<const char *, NumberCase>>
{
protected:
    void SetUp() override
    {
        m_saved = std::setlocale(LC_ALL, nullptr);
        const char *locale = std::get<0>(GetParam());
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << "locale " << locale << " is not installed (scripts/install-deps makes it)";
    }
    void TearDown() override { std::setlocale(LC_ALL, m_saved.c_str()); }

private:
    std::string m_saved;
};

TEST_P(NumberGrammar, ReadsOnlyPlainDecimalNumbers)
{
    const NumberCase &c = std::get<1>(GetParam());
    double value = -999;
    EXPECT_EQ(dbe::parseNumberText(c.text, value), c.valid) << "'" << c.text << "'";
    EXPECT_EQ(value, c.valid ? c.value : -999) << "'" << c.text << "'";
}

TEST_P(NumberGrammar, WritesWhatItReadsBack)
{
    const NumberCase &c = std::get<1>(GetParam());
    if (!c.valid)
        return;
    const std::string text = dbe::numberText(c.value);
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    double back = 0;
    ASSERT_TRUE(dbe::parseNumberText(text, back) || text.find('e') != std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberGrammar,
                         ::testing::Combine(::testing::ValuesIn(kLocales),
                                            ::testing::ValuesIn(kNumbers)));

TEST(NumberText, ShortestFormUpToFifteenDigits)
{
    EXPECT_EQ(dbe::numberText(12.5), "12.5");
    EXPECT_EQ(dbe::numberText(-3), "-3");
    EXPECT_EQ(dbe::numberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(dbe::numberText(2147483647), "2147483647");
    EXPECT_EQ(dbe::numberText(1e20), "1e+20");
}

TEST(NumberText, ScaledIntegers)
{
    EXPECT_EQ(dbe::scaledIntegerText(123456, 4), "12.3456");
    EXPECT_EQ(dbe::scaledIntegerText(-5000, 4), "-0.5000");
    EXPECT_EQ(dbe::scaledIntegerText(0, 4), "0.0000");
    EXPECT_EQ(dbe::scaledIntegerText(7, 0), "7");
    EXPECT_EQ(dbe::scaledIntegerText(INT64_MIN, 4), "-922337203685477.5808");
}

} // namespace
