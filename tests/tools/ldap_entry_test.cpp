/*
 * Checks how table rows become LDAP entries. isMappedUid tells the uids the mapping produces from
 * other uids. ldapAttributeOf finds an attribute by any of its names. LdapEntryMapper::map turns a
 * seven-field row into a uid, a DN under the base, UTF-8 attribute values and warnings. The fields
 * are name, department, title, room, two work numbers and mobile. The mapper remembers the uids it
 * has handed out, so a second row with the same name and department gets a numbered uid.
 */
#include "ldap_entry.h"

#include <gtest/gtest.h>

#include "cp1251text.h"

namespace telbase {
namespace {

using testtext::cp1251;

// The uids the mapping gives, and look-alikes a person may have made by hand: only the
// former are the sync's to change.
struct UidCase
{
    const char *name;
    std::string uid;
    bool mapped;
};

class MappedUid : public ::testing::TestWithParam<UidCase>
{
};

TEST_P(MappedUid, IsTheMappingsFormOnly)
{
    // The uid is printed on failure, since the case name alone does not show its exact characters.
    EXPECT_EQ(isMappedUid(GetParam().uid), GetParam().mapped) << GetParam().uid;
}

// The accepted form is exactly 16 hex digits in either case, optionally followed by "-N" where N
// is 2 or more with no leading zero. "-1" is refused because the first holder of a name carries no
// suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, MappedUid,
    ::testing::Values(UidCase{"sixteen_hex_digits", "89d06eab3e35e00f", true},
                      UidCase{"upper_case_digits", "89D06EAB3E35E00F", true},
                      UidCase{"second_of_a_name", "89d06eab3e35e00f-2", true},
                      UidCase{"seventeenth_of_a_name", "89d06eab3e35e00f-17", true},
                      UidCase{"number_one", "89d06eab3e35e00f-1", false},
                      UidCase{"leading_zero", "89d06eab3e35e00f-02", false},
                      UidCase{"dash_without_a_number", "89d06eab3e35e00f-", false},
                      UidCase{"letter_after_the_number", "89d06eab3e35e00f-2x", false},
                      UidCase{"seventeen_digits", "89d06eab3e35e00f2", false},
                      UidCase{"fifteen_digits", "89d06eab3e35e00", false},
                      UidCase{"not_hexadecimal", "89d06eab3e35e00g", false},
                      UidCase{"made_by_hand", "jdoe", false}, UidCase{"empty", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LdapAttributeNames, AreFoundByAnyOfTheirNamesInAnyCase)
{
    // a starts as ObjectClass so each later match visibly changes it. "objectclass" at the end
    // then shows lower case is found too.
    LdapAttribute a = LdapAttribute::ObjectClass;
    EXPECT_TRUE(ldapAttributeOf("TelephoneNumber", a));
    EXPECT_EQ(a, LdapAttribute::TelephoneNumber);
    EXPECT_TRUE(ldapAttributeOf("surname", a));
    EXPECT_EQ(a, LdapAttribute::Sn);
    EXPECT_TRUE(ldapAttributeOf("mobileTelephoneNumber", a));
    EXPECT_EQ(a, LdapAttribute::Mobile);
    EXPECT_TRUE(ldapAttributeOf("objectclass", a));
    EXPECT_EQ(a, LdapAttribute::ObjectClass);
    // "mail" is not one of the known attributes. A name with an option such as ";lang-en" is not
    // matched either.
    EXPECT_FALSE(ldapAttributeOf("mail", a));
    EXPECT_FALSE(ldapAttributeOf("cn;lang-en", a));
}

// The entry an LDIF export writes and a sync sends: one mapping.
TEST(LdapEntryMapper, GivesTheDnAndTheAttributesOfAnEntry)
{
    LdapEntryMapper mapper("ou=phonebook,dc=example,dc=org");
    std::vector<std::string> warnings;
    // Row fields are 1251 bytes, hence cp1251(). The department has a leading blank and the mobile
    // number holds letters.
    const LdapEntry e = mapper.map({cp1251("Иванов Иван Иванович"), cp1251(" Склад"),
                                    cp1251("Кладовщик"), "12", "2001", "2001", cp1251("доб. 5")},
                                   warnings);
    // The department " Склад" here and "Склад" in the second row give the same base uid, so the
    // blank is trimmed before the uid is derived.
    EXPECT_EQ(e.uid, "89d06eab3e35e00f");
    EXPECT_EQ(e.dn, "uid=89d06eab3e35e00f,ou=phonebook,dc=example,dc=org");
    using V = std::vector<std::string>;
    using enum LdapAttribute;
    EXPECT_EQ(e[ObjectClass], (V{"top", "person", "organizationalPerson", "inetOrgPerson"}));
    EXPECT_EQ(e[Uid], V{"89d06eab3e35e00f"});
    EXPECT_EQ(e[Cn], V{"Иванов Иван Иванович"});
    // Sn and GivenName are the first and second words of the name.
    EXPECT_EQ(e[Sn], V{"Иванов"});
    EXPECT_EQ(e[GivenName], V{"Иван"});
    EXPECT_EQ(e[Ou], V{"Склад"});
    EXPECT_EQ(e[Title], V{"Кладовщик"});
    EXPECT_EQ(e[RoomNumber], V{"12"});
    EXPECT_EQ(e[TelephoneNumber], V{"2001"}); // the same number twice is one value
    EXPECT_TRUE(e[Mobile].empty());
    // The one warning comes from the mobile number, which is left out, as e[Mobile] being empty
    // shows.
    ASSERT_EQ(warnings.size(), 1u);

    // A namesake in the same department gets the next number.
    const LdapEntry second =
        mapper.map({cp1251("Иванов Иван Иванович"), cp1251("Склад"), "", "", "", "", ""}, warnings);
    // The same mapper object is reused. Its memory of the first uid is what gives this row the
    // "-2" suffix, so the order of map calls decides which row gets which uid.
    EXPECT_EQ(second.uid, "89d06eab3e35e00f-2");
    EXPECT_TRUE(isMappedUid(second.uid));
    EXPECT_TRUE(second[Title].empty());
}

} // namespace
} // namespace telbase
