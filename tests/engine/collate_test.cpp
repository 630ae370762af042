#include "collate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage.h"
#include "cp1251text.h"

namespace {

// Texts in 1251, written with escapes so the file stays plain ASCII-safe.
const std::string kIvanov = "\xC8\xE2\xE0\xED\xEE\xE2";       // Иванов
const std::string kivanov = "\xE8\xE2\xE0\xED\xEE\xE2";       // иванов
const std::string kAbramov = "\xC0\xE1\xF0\xE0\xEC\xEE\xE2";  // Абрамов
const std::string kEgorov = "\xC5\xE3\xEE\xF0\xEE\xE2";       // Егоров
const std::string kYolkin = "\xA8\xEB\xEA\xE8\xED";           // Ёлкин
const std::string kElkin = "\xC5\xEB\xEA\xE8\xED";            // Елкин
const std::string kZhukov = "\xC6\xF3\xEA\xEE\xE2";           // Жуков
const std::string kYakovlev = "\xDF\xEA\xEE\xE2\xEB\xE5\xE2"; // Яковлев

struct OrderCase
{
    const char *name;
    std::string less, greater;
};

class CollationOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(CollationOrder, OrdersTheFirstBeforeTheSecond)
{
    const OrderCase &c = GetParam();
    EXPECT_LT(dbe::compare1251(c.less, c.greater), 0);
    EXPECT_GT(dbe::compare1251(c.greater, c.less), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Russian, CollationOrder,
    ::testing::Values(
        OrderCase{"AlphabetNotBytes", kAbramov, kYakovlev}, // А before Я
        OrderCase{"YoIsNotBeforeA", kAbramov, kYolkin}, OrderCase{"YoBeforeZhe", kYolkin, kZhukov},
        OrderCase{"YoSitsWithYe", kEgorov, kYolkin}, OrderCase{"YeBeforeYoInATie", kElkin, kYolkin},
        OrderCase{"CaseOnlyBreaksTies", kivanov, kIvanov},
        OrderCase{"CaseDoesNotOutweighLetters", kAbramov, kivanov},
        OrderCase{"EmptyBeforeAnything", "", "!"}, OrderCase{"BlanksBeforeAnything", "   ", "0"},
        OrderCase{"ShorterPrefixFirst", "\xC8\xE2\xE0\xED", kIvanov},
        OrderCase{"DigitsBeforeLetters", "9", "A"}, OrderCase{"LatinBeforeCyrillic", "Z", kAbramov},
        OrderCase{"LatinWithoutCase", "apple", "Banana"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Collation, TrailingBlanksDoNotCount)
{
    EXPECT_EQ(dbe::compare1251(kIvanov, kIvanov + "      "), 0);
    EXPECT_EQ(dbe::compare1251("", "    "), 0);
    EXPECT_NE(dbe::compare1251(" " + kIvanov, kIvanov), 0);
}

TEST(Collation, FoldsCaseAndYoForLike)
{
    const dbe::ByteTable &fold = dbe::foldTable1251();
    const std::pair<uint8_t, uint8_t> cases[] = {{'A', 'a'},
                                                 {'z', 'z'},
                                                 {0xC8, 0xE8} /* И и */,
                                                 {0xDF, 0xFF} /* Я я */,
                                                 {0xA8, 0xE5} /* Ё е */,
                                                 {0xB8, 0xE5} /* ё е */,
                                                 {0xC5, 0xE5} /* Е е */,
                                                 {'5', '5'},
                                                 {'%', '%'}};
    for (auto [in, want] : cases)
        EXPECT_EQ(fold[in], want) << int(in);
}

TEST(Collation, OrdersAnotherCodePageAsItsText)
{
    // The same names stored in 866 order as they do in 1251.
    const dbe::Collation cp866(dbe::toCp1251Table(dbe::kCodePage866));
    std::string a, b;
    ASSERT_TRUE(dbe::fromCp1251(dbe::kCodePage866, kYolkin, a));
    ASSERT_TRUE(dbe::fromCp1251(dbe::kCodePage866, kZhukov, b));
    auto u = [](const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); };
    EXPECT_LT(cp866.compare(u(a), a.size(), u(b), b.size()), 0);
    const dbe::Collation cp1251;
    EXPECT_EQ(cp866.compareWith(u(a), a.size(), cp1251, u(kYolkin), kYolkin.size()), 0);
}

// ---- Prefix keys ----------------------------------------------------------------------
//
// A sort orders by the keys first and by compare() only within a run of equal keys, so a key
// must never order two texts against compare(), and must tell apart texts whose letters (not
// only their case or ё) differ within its reach.

constexpr size_t kKeyWords = 2; // the first 16 characters

const uint8_t *bytes(const std::string &s)
{
    return reinterpret_cast<const uint8_t *>(s.data());
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// How the keys of `a` and `b` order them: -1, 0 or 1.
int keyOrder(const dbe::Collation &c, const std::string &a, const std::string &b, size_t words)
{
    std::vector<uint64_t> ka(words), kb(words);
    c.prefixKey(bytes(a), a.size(), ka.data(), words);
    c.prefixKey(bytes(b), b.size(), kb.data(), words);
    return ka < kb ? -1 : kb < ka ? 1 : 0;
}

int compareOrder(const dbe::Collation &c, const std::string &a, const std::string &b)
{
    return sign(c.compare(bytes(a), a.size(), bytes(b), b.size()));
}

struct KeyCase
{
    const char *name;
    const char *a, *b; // UTF-8 here, compared in 1251
    int compared;      // what compare() says of a against b
    int keys;          // what their keys say: 0 where the keys cannot tell them apart
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class PrefixKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(PrefixKeys, AgreeWithCompare)
{
    const KeyCase &c = GetParam();
    const dbe::Collation collation;
    const std::string a = testtext::cp1251(c.a), b = testtext::cp1251(c.b);
    EXPECT_EQ(compareOrder(collation, a, b), c.compared);
    EXPECT_EQ(compareOrder(collation, b, a), -c.compared);
    EXPECT_EQ(keyOrder(collation, a, b, kKeyWords), c.keys);
    EXPECT_EQ(keyOrder(collation, b, a, kKeyWords), -c.keys);
}

// "Константинополь" has 15 letters: the 16th is the key's last.
const KeyCase kKeyCases[] = {
    KeyCase{"CyrillicAlphabetNotBytes", "Абрамов", "Яковлев", -1, -1},
    KeyCase{"YoIsNotBeforeA", "Абрамов", "Ёлкин", -1, -1},
    KeyCase{"YoSitsWithYe", "Егоров", "Ёлкин", -1, -1},
    KeyCase{"YoBeforeZhe", "Ёлкин", "Жуков", -1, -1},
    KeyCase{"YeAndYoOnly", "Елкин", "Ёлкин", -1, 0},
    KeyCase{"LowerYoAndYe", "елка", "ёлка", -1, 0},
    KeyCase{"CaseOnly", "иванов", "Иванов", -1, 0},
    KeyCase{"LatinCaseOnly", "smith", "SMITH", -1, 0},
    KeyCase{"CaseDoesNotOutweighLetters", "Абрамов", "иванов", -1, -1},
    KeyCase{"LatinWithoutCase", "apple", "Banana", -1, -1},
    KeyCase{"LatinBeforeCyrillic", "Zorro", "Абрамов", -1, -1},
    KeyCase{"DigitsBeforeLetters", "9", "A", -1, -1},
    KeyCase{"DigitsOneByOne", "101", "11", -1, -1},
    KeyCase{"PunctuationBeforeDigits", "-", "0", -1, -1},
    KeyCase{"NumeroSignBeforeDigits", "№ 5", "15", -1, -1},
    KeyCase{"UkrainianYeAfterYe", "Ея", "Єа", -1, -1},
    KeyCase{"EmptyBeforeAnything", "", "!", -1, -1},
    KeyCase{"EmptyEqualsBlanks", "", "   ", 0, 0},
    KeyCase{"TrailingBlanksDoNotCount", "Иванов", "Иванов     ", 0, 0},
    KeyCase{"LeadingBlankFirst", " Иванов", "Иванов", -1, -1},
    KeyCase{"PrefixFirst", "Иван", "Иванов", -1, -1},
    KeyCase{"DifferInTheKeysLastCharacter", "Константинопольа", "Константинопольб", -1, -1},
    KeyCase{"PrefixPastTheKey", "Константинопольс", "Константинопольский", -1, 0},
    KeyCase{"DifferPastTheKey", "Константинопольский А", "Константинопольский Б", -1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrefixKeys, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase> &info) {
                             return std::string(info.param.name);
                         });

// Every pair of the cases' texts, with keys of one to three words: where the keys order two
// texts, compare() orders them the same way, and texts that compare equal have equal keys.
TEST(Collation, PrefixKeysAgreeWithCompare)
{
    const dbe::Collation collation;
    std::vector<const char *> named; // as the failure names them
    std::vector<std::string> texts;
    for (const KeyCase &c : kKeyCases) {
        for (const char *utf8 : {c.a, c.b}) {
            named.push_back(utf8);
            texts.push_back(testtext::cp1251(utf8));
        }
    }
    for (size_t words = 1; words <= 3; ++words) {
        for (size_t i = 0; i < texts.size(); ++i) {
            for (size_t j = 0; j < texts.size(); ++j) {
                const int keys = keyOrder(collation, texts[i], texts[j], words);
                const int compared = compareOrder(collation, texts[i], texts[j]);
                if (keys != 0) {
                    EXPECT_EQ(compared, keys)
                        << "'" << named[i] << "', '" << named[j] << "', words: " << words;
                }
                if (compared == 0) {
                    EXPECT_EQ(keys, 0)
                        << "'" << named[i] << "', '" << named[j] << "', words: " << words;
                }
            }
        }
    }
}

} // namespace
