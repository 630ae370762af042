// The test main of the engine's number and statement tests. It takes the locale from the
// environment, as a Qt program does at start, so the tests registered a second time under
// a locale with a decimal comma run the engine inside such a host.

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

bool g_environmentLocaleSet = false;

TEST(HostLocale, TheEnvironmentsLocaleIsInForce)
{
    const char *wanted = std::getenv("LC_ALL");
    if (!wanted || !*wanted)
        GTEST_SKIP() << "no LC_ALL in the environment";
    ASSERT_TRUE(g_environmentLocaleSet)
        << "locale " << wanted << " is not installed (scripts/install-deps makes it)";
    if (std::strncmp(wanted, "ru_RU", 5) == 0) {
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    }
}

} // namespace

int main(int argc, char **argv)
{
    g_environmentLocaleSet = std::setlocale(LC_ALL, "") != nullptr;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
