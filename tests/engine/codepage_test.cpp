// Code page tables and the names that choose them.

#include "codepage.h"

#include <gtest/gtest.h>

#include "paramname.h"

namespace {

struct ByteCase
{
    // The character's byte in code page 866.
    uint8_t cp866;
    // The same character's byte in code page 1251; a Latin letter has the same byte in both.
    uint8_t cp1251;
    // Used only as the test's name, so each must be unique and made only of letters and digits.
    const char *name; // the character's
};

// Empty fixture; it exists only so that TEST_P can take a ByteCase parameter.
class Cp866Test : public ::testing::TestWithParam<ByteCase>
{
};

// Checks both tables for one character: toCp1251Table(866) indexed by the 866 byte and
// fromCp1251Table(866) indexed by the 1251 byte must each give the other byte.
TEST_P(Cp866Test, MapsBothWays)
{
    const ByteCase &c = GetParam();
    EXPECT_EQ(dbe::toCp1251Table(866)[c.cp866], c.cp1251);
    EXPECT_EQ(dbe::fromCp1251Table(866)[c.cp1251], c.cp866);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, Cp866Test,
    ::testing::Values(ByteCase{0x80, 0xC0, "CapitalA"}, ByteCase{0x9F, 0xDF, "CapitalYa"},
                      ByteCase{0xA0, 0xE0, "SmallA"}, ByteCase{0xAF, 0xEF, "SmallPe"},
                      ByteCase{0xE0, 0xF0, "SmallEr"}, ByteCase{0xEF, 0xFF, "SmallYa"},
                      ByteCase{0xF0, 0xA8, "CapitalYo"}, ByteCase{0xF1, 0xB8, "SmallYo"},
                      ByteCase{0xFC, 0xB9, "NumeroSign"}, ByteCase{'A', 'A', "LatinA"}),
    [](const auto &info) { return std::string(info.param.name); });

// Walks all 256 bytes, so a byte that maps to a different character than its partner table expects
// fails here even if no named case covers it.
TEST(CodePage, EveryLetterRoundTripsAnd1251IsIdentity)
{
    // b is an int and not a uint8_t, because a uint8_t counter would wrap from 255 to 0 and the
    // loop would never end.
    for (int b = 0; b < 256; ++b) {
        // Asking for code page 1251 gives identity tables in both directions, so 1251 text passes
        // through unchanged.
        EXPECT_EQ(dbe::toCp1251Table(1251)[b], b);
        EXPECT_EQ(dbe::fromCp1251Table(1251)[b], b);
        const uint8_t in1251 = dbe::toCp1251Table(866)[b];
        // Every 866 byte with no 1251 form becomes '?', so many bytes share that result and cannot
        // map back; only a real '?' is held to the round trip.
        if (in1251 != '?' || b == '?') {
            EXPECT_EQ(dbe::fromCp1251Table(866)[in1251], b) << b;
        }
    }
    // Box drawing has no 1251 form; 1251 quotes have no 866 form.
    EXPECT_EQ(dbe::toCp1251Table(866)[0xC4], '?');
    // The two directions mark a missing character differently: toward 1251 it becomes '?', while
    // from 1251 to 866 it becomes 0.
    EXPECT_EQ(dbe::fromCp1251Table(866)[0x93], 0);
}

struct NameCase
{
    const char *text;
    int codePage;
};

class CpgTextTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(CpgTextTest, NamesTheCodePage)
{
    // codePageOfCpgText gives the code page number, or 0 when the text names none it knows; the
    // cases show that case, blanks and line ends are ignored, but "86612", "12511" and "CP 1251
    // 866" give 0, so the number must stand alone.
    EXPECT_EQ(dbe::codePageOfCpgText(GetParam().text), GetParam().codePage) << GetParam().text;
}

// As GDAL, QGIS, ArcGIS and other tools write them.
INSTANTIATE_TEST_SUITE_P(
    Names, CpgTextTest,
    ::testing::Values(NameCase{"UTF-8", 65001}, NameCase{"utf-8\n", 65001}, NameCase{"UTF8", 65001},
                      NameCase{"utf_8", 65001}, NameCase{"\xEF\xBB\xBFUTF-8\r\n", 65001},
                      NameCase{"65001", 65001}, NameCase{"1251", 1251},
                      NameCase{"CP1251\r\n", 1251}, NameCase{"cp1251", 1251},
                      NameCase{"Windows-1251", 1251}, NameCase{"ANSI 1251", 1251},
                      NameCase{" 1251 ", 1251}, NameCase{"WIN1251", 1251}, NameCase{"866", 866},
                      NameCase{"cp866", 866}, NameCase{"CP866", 866}, NameCase{"IBM866", 866},
                      NameCase{"OEM 866", 866}, NameCase{"DOS866", 866}, NameCase{"1252", 0},
                      NameCase{"ISO-8859-5", 0}, NameCase{"KOI8-R", 0}, NameCase{"UTF-16", 0},
                      NameCase{"", 0}, NameCase{"86612", 0}, NameCase{"12511", 0},
                      NameCase{"CP 1251 866", 0}),
    [](const auto &info) { return testtext::paramName(info.param.text); });

struct Utf8FieldCase
{
    const char *name;
    std::string stored; // a field's bytes in UTF-8
    std::string shown;  // the same field in 1251, blank-padded to its width
    // How many characters the conversion turned into '?'.
    size_t replaced;
};

class Utf8FieldTest : public ::testing::TestWithParam<Utf8FieldCase>
{
};

// Conversion works in place because the 1251 form is never longer than the UTF-8; the freed tail
// is blank-filled, so "Russian" turns 9 bytes (four 2-byte letters and a blank) into 5 bytes and 4
// blanks.
TEST_P(Utf8FieldTest, TurnsInto1251InPlace)
{
    const Utf8FieldCase &c = GetParam();
    // The parameter is const, so the conversion runs on a copy.
    std::string field = c.stored;
    // The size is passed explicitly, so NULs inside the field are converted rather than ending it,
    // as "NulsStay" checks.
    EXPECT_EQ(dbe::utf8To1251InPlace(reinterpret_cast<uint8_t *>(field.data()), field.size()),
              c.replaced);
    EXPECT_EQ(field, c.shown);
}

// Bad input yields '?': a run of stray continuation bytes counts once, each lone lead byte counts
// separately, and overlong and surrogate forms count as bad too.
INSTANTIATE_TEST_SUITE_P(
    Fields, Utf8FieldTest,
    ::testing::Values(
        Utf8FieldCase{"Ascii", "Ivanov    ", "Ivanov    ", 0},
        Utf8FieldCase{"Russian", "\xD0\x98\xD0\xB2 \xD0\x81\xD0\xB6", "\xC8\xE2 \xA8\xE6    ", 0},
        Utf8FieldCase{"EuroAndNumero", "\xE2\x82\xAC\xE2\x84\x96", "\x88\xB9    ", 0},
        Utf8FieldCase{"GreekHasNo1251Form", "\xCE\xA9x", "?x ", 1},
        Utf8FieldCase{"FourBytes",
                      "a\xF0\x9F\x98\x80"
                      "b",
                      "a?b   ", 1},
        Utf8FieldCase{"CutAtTheEnd", "ab\xD0", "ab?", 1},
        Utf8FieldCase{"CutInThree", "ab\xE2\x82", "ab? ", 1},
        Utf8FieldCase{"StrayContinuations", "\x80\x81z", "?z ", 1},
        Utf8FieldCase{"Raw1251IsNotUtf8", "\xCF\xE5\xF2", "???", 3},
        Utf8FieldCase{"Overlong",
                      "\xC1\x81"
                      "A",
                      "?A ", 1},
        Utf8FieldCase{"Surrogate", "\xED\xA0\x80", "?  ", 1},
        Utf8FieldCase{"NulsStay", std::string("\xD0\x90\0\0", 4), std::string("\xC0\0\0 ", 4), 0}),
    [](const auto &info) { return std::string(info.param.name); });

// With the UTF-8 page the "from 1251" direction yields UTF-8 and grows the text: the four 1251
// bytes here become eight bytes.
TEST(CodePage, Utf8TablesGetUtf8FromThe1251TheyAreGiven)
{
    std::string out;
    ASSERT_TRUE(dbe::fromCp1251(dbe::kCodePageUtf8, "\xC8\xE2 \x88", out));
    EXPECT_EQ(out, "\xD0\x98\xD0\xB2 \xE2\x82\xAC"); // "Ив €"
}

// codePageOfLanguageDriver maps a single header byte to a code page; 0x26 and 0x65 both give 866,
// and 0x00 and unknown bytes give 0.
TEST(CodePage, LanguageDriverBytes)
{
    EXPECT_EQ(dbe::codePageOfLanguageDriver(0xC9), 1251);
    EXPECT_EQ(dbe::codePageOfLanguageDriver(0x26), 866);
    EXPECT_EQ(dbe::codePageOfLanguageDriver(0x65), 866);
    EXPECT_EQ(dbe::codePageOfLanguageDriver(0x00), 0);
    EXPECT_EQ(dbe::codePageOfLanguageDriver(0x57), 0);
}

} // namespace
