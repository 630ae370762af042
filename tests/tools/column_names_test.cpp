/*
 * Checks how ColumnNames maps a header cell to a field index of the table it was built from. Each
 * parameterized case gives a cell, whether its bytes are UTF-8 or 1251, and the index field() must
 * return, or -1 when it names no field. The cases show that field names and viewer or editor
 * titles match despite letter case, blanks at the ends, line breaks or a no-break space. Unknown
 * text, a title without its number sign, characters outside the code page, invalid UTF-8 and an
 * empty cell all give -1.
 */
#include "column_names.h"

#include <gtest/gtest.h>

#include "directory_entry.h"
#include "engine_session.h"

namespace telbase {
namespace {

// One header cell, with the index ColumnNames::field must give for it; the expected indices are
// the directory's field constants.
struct NameCase
{
    const char *name;
    std::string cell;
    // True reads the cell as UTF-8; false reads it as 1251 bytes.
    bool utf8;
    int field; // -1: names none
};

// Lets gtest name a case by its label rather than printing the raw bytes of its cell.
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeaderNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(HeaderNames, NameTheDirectoryFields)
{
    // The names are built from the directory's own fields in their own order, so the returned
    // index equals the field constant.
    const std::vector<dbe_field_desc> fields(kDirectoryFields.begin(), kDirectoryFields.end());
    const ColumnNames names(fields);
    EXPECT_EQ(names.field(GetParam().cell, GetParam().utf8), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderNames,
    testing::Values(NameCase{"field_name", "NGOROD", true, NGOROD},
                    NameCase{"field_name_lower_case", " nsot ", true, NSOT},
                    NameCase{"viewer_titles", "№ кабинета", true, KAB},
                    NameCase{"editor_title", "Внутренний номер", true, NVNUTR},
                    NameCase{"same_title_in_both", "Должность", true, DOLJ},
                    NameCase{"title_in_capitals", "НОМЕР СОТОВОГО", true, NSOT},
                    NameCase{"title_in_small_letters", "фио", true, FIO},
                    NameCase{"title_with_a_line_break", "№\r\n  городской", true, NGOROD},
                    NameCase{"title_with_a_no_break_space", "№\xC2\xA0внутренний", true, NVNUTR},
                    NameCase{"title_in_1251", "\xB9 \xCA\xC0\xC1\xC8\xCD\xC5\xD2\xC0", false, KAB},
                    NameCase{"field_name_in_1251", "otdel", false, OTDEL},
                    NameCase{"unknown", "Телефон", true, -1},
                    NameCase{"title_without_its_number_sign", "кабинета", true, -1},
                    NameCase{"not_in_the_code_page", "ФИО\xF0\x9F\x98\x80", true, -1},
                    NameCase{"not_utf8", "\xD4\xC8\xCE", true, -1},
                    NameCase{"empty", "", true, -1}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

// The titles belong to the directory's fields only: another table is named by its fields.
TEST(HeaderNames, OtherTablesKeepTheirOwnNames)
{
    // A two-field table: "Кабинет" gives 0, this table's position of KAB, and "name" matches NAME
    // at index 1 despite case, while the FIO title gives -1 because this table has no FIO field.
    const std::vector<dbe_field_desc> fields = {{"KAB", 'N', 6, 0}, {"NAME", 'C', 20, 0}};
    const ColumnNames names(fields);
    EXPECT_EQ(names.field("Кабинет", true), 0);
    EXPECT_EQ(names.field("name", true), 1);
    EXPECT_EQ(names.field("ФИО", true), -1);
}

} // namespace
} // namespace telbase
