// The engine's number grammar, in the C locale and in one with a decimal comma.

#include "number_text.h"

#include <clocale>
#include <cmath>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "paramname.h"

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

// Runs each case in one of the locales, restoring the process's own afterwards.
template <typename Case>
class InLocale : public ::testing::TestWithParam<std::tuple<const char *, Case>>
{
protected:
    void SetUp() override
    {
        m_saved = std::setlocale(LC_ALL, nullptr);
        const char *locale = std::get<0>(this->GetParam());
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << "locale " << locale << " is not installed (scripts/install-deps makes it)";
    }
    void TearDown() override { std::setlocale(LC_ALL, m_saved.c_str()); }

private:
    std::string m_saved;
};

std::string caseName(const NumberCase &c)
{
    return testtext::paramName(c.text);
}

// "C_12_Dot_5", "ru_12_Dot_5": the locale's language, then the case's own name.
struct LocaleCaseName
{
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param> &info) const
    {
        const std::string locale = std::get<0>(info.param);
        return locale.substr(0, locale.find('_')) + "_" + caseName(std::get<1>(info.param));
    }
};

class NumberGrammar : public InLocale<NumberCase>
{
};

TEST_P(NumberGrammar, ReadsOnlyPlainDecimalNumbers)
{
    const NumberCase &c = std::get<1>(GetParam());
    double value = -999;
    EXPECT_EQ(dbe::parseNumberText(c.text, value), c.valid) << "'" << c.text << "'";
    EXPECT_EQ(value, c.valid ? c.value : -999) << "'" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberGrammar,
                         ::testing::Combine(::testing::ValuesIn(kLocales),
                                            ::testing::ValuesIn(kNumbers)),
                         LocaleCaseName());

struct WrittenCase
{
    const char *name;
    double value;
};

// Values the engine writes: short ones, ones that need rounding to 15 digits, and the
// magnitudes on either side of where an exponent starts.
const WrittenCase kWritten[] = {
    {"Decimal", 12.5},
    {"Negative", -3},
    {"NegativeFraction", -0.25},
    {"OneTenth", 0.1},
    {"SumOfTenths", 0.1 + 0.2},
    {"OneThird", 1.0 / 3},
    {"LargestInteger", 2147483647},
    {"SmallestInteger", -2147483648.0},
    {"FifteenNines", 999999999999999.0},
    {"TenToTheFifteen", 1e15},
    {"TenToTheTwenty", 1e20},
    {"TenThousandth", 0.0001},
    {"HundredThousandth", 0.00001},
};

std::string caseName(const WrittenCase &c)
{
    return c.name;
}

class NumberWriting : public InLocale<WrittenCase>
{
};

// The written text reads back by the grammar as the value to 15 digits, and writes again as
// itself; only a magnitude that would need more than 15 digits without one (or leading
// zeros past the fourth decimal) is written with an exponent, which the grammar refuses.
TEST_P(NumberWriting, WritesWhatItReadsBack)
{
    const double value = std::get<1>(GetParam()).value;
    const std::string text = dbe::numberText(value);
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    if (text.find('e') != std::string::npos) {
        EXPECT_TRUE(std::fabs(value) >= 1e15 || std::fabs(value) < 1e-4) << text;
        double back = 0;
        EXPECT_FALSE(dbe::parseNumberText(text, back)) << text;
        return;
    }
    double back = 0;
    ASSERT_TRUE(dbe::parseNumberText(text, back)) << text;
    EXPECT_NEAR(back, value, std::fabs(value) * 1e-14) << text;
    EXPECT_EQ(dbe::numberText(back), text);
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberWriting,
                         ::testing::Combine(::testing::ValuesIn(kLocales),
                                            ::testing::ValuesIn(kWritten)),
                         LocaleCaseName());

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
