/*
 * Checks the LDIF output. LdifWriter turns table rows into content records under a base DN and
 * keeps the uids it has written, so rows sharing a name and department get numbered uids.
 * appendLdifAdd, appendLdifModify and appendLdifDelete write change records for a sync's entries.
 * base64 and plausibleDn are checked on their own. Values that cannot be written plainly appear as
 * "name:: base64" of their UTF-8 text.
 */
#include "ldif.h"

#include <gtest/gtest.h>

#include "cp1251text.h"
#include "win1251.h"

namespace telbase {
namespace {

using testtext::cp1251;

const std::string kBase = "ou=phonebook,dc=example,dc=org";
const std::string kObjectClasses = "objectClass: top\n"
                                   "objectClass: person\n"
                                   "objectClass: organizationalPerson\n"
                                   "objectClass: inetOrgPerson\n";

// The DNs are checked against FNV-1a computed elsewhere (Python) over the 1251 bytes of
// the name, a NUL and the department.
TEST(Ldif, WritesRecordsWithStableDistinctNames)
{
    // One writer serves all three rows, because the "-2" of the second record depends on the
    // first.
    LdifWriter writer(kBase);
    std::string out;
    std::vector<std::string> warnings;
    // Writes "version: 1" and a blank line. Each record after that is preceded by a blank line, so
    // the output ends without one.
    writer.appendVersion(out);
    // Both work numbers the same: written once. A dash and a no-break space in the mobile number.
    writer.appendEntry(out,
                       {cp1251(" Иванов Иван Иванович"), cp1251("Склад"),
                        cp1251("Начальник, \"главный\""), "12", "2001", "2001",
                        "+7\xA0"
                        "912\x97"
                        "000"},
                       warnings);
    // The trailing blank of the department is trimmed, so this row matches the first and gets
    // "-2". Its empty fields produce no attribute lines.
    writer.appendEntry(out, {cp1251("Иванов Иван Иванович"), cp1251("Склад "), "", "", "", "", ""},
                       warnings);
    EXPECT_TRUE(warnings.empty());
    // No name: the department names it. A mobile number no LDAP telephone number can hold.
    writer.appendEntry(out, {"", cp1251("Приёмная"), "<b>", "", "", "", cp1251("доб. 5")},
                       warnings);
    ASSERT_EQ(warnings.size(), 1u);
    // The warning names the row by its department and shows the number in UTF-8.
    EXPECT_EQ(warnings[0],
              "Приёмная: the mobile number 'доб. 5' holds a character that an LDAP telephone "
              "number cannot; left out");
    // Record lines run dn, objectClass, uid, cn, sn, givenName, ou, title, roomNumber,
    // telephoneNumber, mobile, each only when it has a value. The mobile number shows the no-break
    // space turned into a blank and the dash turned into "-".
    EXPECT_EQ(out, "version: 1\n"
                   "\n"
                   "dn: uid=89d06eab3e35e00f," +
                       kBase + "\n" + kObjectClasses +
                       "uid: 89d06eab3e35e00f\n"
                       "cn:: 0JjQstCw0L3QvtCyINCY0LLQsNC9INCY0LLQsNC90L7QstC40Yc=\n"
                       "sn:: 0JjQstCw0L3QvtCy\n"
                       "givenName:: 0JjQstCw0L0=\n"
                       "ou:: 0KHQutC70LDQtA==\n"
                       "title:: 0J3QsNGH0LDQu9GM0L3QuNC6LCAi0LPQu9Cw0LLQvdGL0Lki\n"
                       "roomNumber: 12\n"
                       "telephoneNumber: 2001\n"
                       "mobile: +7 912-000\n"
                       "\n"
                       "dn: uid=89d06eab3e35e00f-2," +
                       kBase + "\n" + kObjectClasses +
                       "uid: 89d06eab3e35e00f-2\n"
                       "cn:: 0JjQstCw0L3QvtCyINCY0LLQsNC9INCY0LLQsNC90L7QstC40Yc=\n"
                       "sn:: 0JjQstCw0L3QvtCy\n"
                       "givenName:: 0JjQstCw0L0=\n"
                       "ou:: 0KHQutC70LDQtA==\n"
                       "\n"
                       "dn: uid=f0a89fe28cc7c5ca," +
                       kBase + "\n" + kObjectClasses +
                       "uid: f0a89fe28cc7c5ca\n"
                       "cn:: 0J/RgNC40ZHQvNC90LDRjw==\n"
                       "sn:: 0J/RgNC40ZHQvNC90LDRjw==\n"
                       "ou:: 0J/RgNC40ZHQvNC90LDRjw==\n"
                       "title:: PGI+\n");
}

// Lines of at most 76 characters; a continuation line starts with one blank.
TEST(Ldif, FoldsLongLinesAndWritesAnyBaseThatIsNotAscii)
{
    // A base with Cyrillic letters makes the whole dn line base64.
    LdifWriter writer("ou=Телефонный справочник организации,dc=example,dc=org");
    std::string out;
    std::vector<std::string> warnings;
    // A 60-byte name gives a base64 cn value far longer than one line, so it has to be folded.
    writer.appendEntry(out, {std::string(60, '\xC6'), "", "", "", "", "", ""}, warnings);
    std::string unfolded;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        EXPECT_LE(line.size(), 76u) << line;
        // A line starting with a blank continues the one before it and is joined without that
        // blank. Any other line starts a new logical line after a "\n". Every logical line, the
        // first included, is therefore preceded by "\n".
        unfolded += line[0] == ' ' ? line.substr(1) : "\n" + line;
        at = end + 1;
    }
    EXPECT_NE(unfolded.find("\ndn:: " +
                            base64("uid=5d3fdd448f1f682f,ou=Телефонный справочник организации,"
                                   "dc=example,dc=org") +
                            "\n"),
              std::string::npos)
        << unfolded;
    EXPECT_NE(unfolded.find("\ncn:: " + base64(win1251::toUtf8(std::string(60, '\xC6'))) + "\n"),
              std::string::npos);
}

// What ldap-sync --dry-run prints, for ldapmodify: an add carries the entry as the export
// writes it; a replace without values takes the attribute away.
TEST(Ldif, WritesChangeRecords)
{
    LdapEntry entry;
    entry.uid = "0123456789abcdef";
    entry.dn = "uid=0123456789abcdef," + kBase;
    using enum LdapAttribute;
    entry[ObjectClass] = {"top", "person", "organizationalPerson", "inetOrgPerson"};
    entry[Uid] = {entry.uid};
    entry[Cn] = {"Пётр"};
    entry[Sn] = {"Пётр"};
    entry[TelephoneNumber] = {"2001", "+7 495 000"};
    std::string out;
    appendLdifVersion(out);
    // An add record is the entry's attributes after "changetype: add", with one line per value, as
    // telephoneNumber shows.
    appendLdifAdd(out, entry);
    using Kind = LdapModification::Kind;
    // Each modification is "replace:" or "add:" with the attribute, then its values, then "-". A
    // replace with no values removes the attribute.
    appendLdifModify(out, entry.dn,
                     {{Kind::Replace, Title, {"Boss"}},
                      {Kind::Replace, Mobile, {}},
                      {Kind::Add, ObjectClass, {"top"}}});
    // A delete record is just the dn and "changetype: delete".
    appendLdifDelete(out, "uid=fedcba9876543210-2," + kBase);
    EXPECT_EQ(out, "version: 1\n"
                   "\n"
                   "dn: uid=0123456789abcdef," +
                       kBase +
                       "\n"
                       "changetype: add\n" +
                       kObjectClasses +
                       "uid: 0123456789abcdef\n"
                       "cn:: 0J/RkdGC0YA=\n"
                       "sn:: 0J/RkdGC0YA=\n"
                       "telephoneNumber: 2001\n"
                       "telephoneNumber: +7 495 000\n"
                       "\n"
                       "dn: uid=0123456789abcdef," +
                       kBase +
                       "\n"
                       "changetype: modify\n"
                       "replace: title\n"
                       "title: Boss\n"
                       "-\n"
                       "replace: mobile\n"
                       "-\n"
                       "add: objectClass\n"
                       "objectClass: top\n"
                       "-\n"
                       "\n"
                       "dn: uid=fedcba9876543210-2," +
                       kBase +
                       "\n"
                       "changetype: delete\n");
}

TEST(Base64, MatchesTheRfcVectors)
{
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
    EXPECT_EQ(base64("foob"), "Zm9vYg==");
    EXPECT_EQ(base64("fooba"), "Zm9vYmE=");
    EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
    // The string_view carries its length, so the NUL byte is encoded rather than ending the input.
    EXPECT_EQ(base64(std::string_view("\xFF\xFE\x00", 3)), "//4A");
}

struct DnCase
{
    const char *name;
    std::string dn;
    bool plausible;
};

class BaseDn : public testing::TestWithParam<DnCase>
{
};

TEST_P(BaseDn, IsTakenOnlyInTheFormOfADn)
{
    // plausibleDn checks only the form, so any attribute names are accepted.
    EXPECT_EQ(plausibleDn(GetParam().dn), GetParam().plausible) << GetParam().dn;
}

// An escaped comma stays inside a value and UTF-8 values pass. An empty string, a missing '=', an
// empty attribute type, a leading comma, a line break and a byte that is not UTF-8 are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BaseDn,
    testing::Values(DnCase{"three_parts", "ou=phonebook,dc=example,dc=org", true},
                    DnCase{"one_part", "dc=org", true},
                    DnCase{"cyrillic_value", "ou=Справочник,dc=example", true},
                    DnCase{"escaped_comma", "ou=a\\,b,dc=example", true},
                    DnCase{"empty", "", false}, DnCase{"no_attribute", "phonebook", false},
                    DnCase{"no_attribute_type", "=x", false},
                    DnCase{"leading_comma", ",ou=x", false}, DnCase{"line_break", "ou=a\nb", false},
                    DnCase{"not_utf8", "ou=\xC8", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace telbase
