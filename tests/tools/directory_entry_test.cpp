/*
 * Tests splitName and displayName on directory entries. splitName splits a 1251 full name into
 * surname, given name and patronymic, or returns nothing when the text does not read as a person's
 * name. displayName picks the text that best names an entry. The cases are written in UTF-8,
 * converted to 1251 with cp1251 before each call, and converted back for comparison.
 */
#include "directory_entry.h"

#include <gtest/gtest.h>

#include "cp1251text.h"
#include "win1251.h"

namespace telbase {
namespace {

using testtext::cp1251;

struct SplitCase
{
    const char *name;
    std::string fio; // UTF-8
    bool splits;
    std::string surname, given, patronymic;
};

void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplitName : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitName, GivesSurnameGivenNameAndPatronymicWhereItCan)
{
    const SplitCase &c = GetParam();
    // An empty optional means the text was not taken for a name; its parts are checked only when
    // it split.
    const std::optional<PersonName> name = splitName(cp1251(c.fio));
    ASSERT_EQ(name.has_value(), c.splits);
    if (!c.splits)
        return;
    EXPECT_EQ(win1251::toUtf8(name->surname), c.surname);
    EXPECT_EQ(win1251::toUtf8(name->given), c.given);
    EXPECT_EQ(win1251::toUtf8(name->patronymic), c.patronymic);
}

// A no-break space or a tab separates words as a blank does. Initials written together are split
// after each dot, and words past the third join the patronymic. Quotes, digits, brackets, dots
// alone, a single word or an empty text give no result.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitName,
    testing::Values(SplitCase{"three_words", "Иванов Иван Иванович", true, "Иванов", "Иван",
                              "Иванович"},
                    SplitCase{"blanks_around_and_between", "  Ёлкина\xC2\xA0 Анна\tПавловна ", true,
                              "Ёлкина", "Анна", "Павловна"},
                    SplitCase{"two_words", "Smith John", true, "Smith", "John", ""},
                    SplitCase{"initials_together", "Иванов И.И.", true, "Иванов", "И.", "И."},
                    SplitCase{"initials_apart", "Иванов И. И.", true, "Иванов", "И.", "И."},
                    SplitCase{"one_initial", "Иванов И.", true, "Иванов", "И.", ""},
                    SplitCase{"hyphen_and_apostrophe", "Римский-Корсаков Д'Артаньян Ї", true,
                              "Римский-Корсаков", "Д'Артаньян", "Ї"},
                    SplitCase{"four_words", "Мамедов Рашид Гейдар оглы", true, "Мамедов", "Рашид",
                              "Гейдар оглы"},
                    SplitCase{"one_word", "Приёмная", false, "", "", ""},
                    SplitCase{"empty", "", false, "", "", ""},
                    SplitCase{"quotes", "Кавычкин \"Весёлый\" Пётр", false, "", "", ""},
                    SplitCase{"digits", "Иванов Иван 2", false, "", "", ""},
                    SplitCase{"brackets", "Иванов Иван (стажёр)", false, "", "", ""},
                    SplitCase{"only_dots", "Иванов ..", false, "", "", ""}),
    [](const testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

// Each step fills a field ranked above those before it, and the result switches to that field:
// NSOT, NGOROD, NVNUTR, DOLJ, OTDEL, then FIO. KAB is skipped, a blank FIO falls through to OTDEL,
// and the chosen text has its outer blanks trimmed.
TEST(DisplayName, IsTheFirstOfNameDepartmentPositionAndNumbers)
{
    EntryValues entry;
    EXPECT_EQ(displayName(entry), "");
    entry[NSOT] = "+7 912";
    EXPECT_EQ(displayName(entry), "+7 912");
    entry[NGOROD] = "4951234567";
    EXPECT_EQ(displayName(entry), "4951234567");
    entry[NVNUTR] = "2001";
    EXPECT_EQ(displayName(entry), "2001");
    entry[KAB] = "12"; // a room alone names nobody
    EXPECT_EQ(displayName(entry), "2001");
    entry[DOLJ] = cp1251("Вахтёр");
    EXPECT_EQ(win1251::toUtf8(displayName(entry)), "Вахтёр");
    entry[OTDEL] = cp1251(" Приёмная ");
    EXPECT_EQ(win1251::toUtf8(displayName(entry)), "Приёмная");
    entry[FIO] = "   ";
    EXPECT_EQ(win1251::toUtf8(displayName(entry)), "Приёмная");
    entry[FIO] = cp1251("Иванов И.И.");
    EXPECT_EQ(win1251::toUtf8(displayName(entry)), "Иванов И.И.");
}

} // namespace
} // namespace telbase
