#pragma once

// A directory entry as an LDAP entry: the one mapping from a table entry to a DN and
// attributes, which the LDIF export writes and ldap-sync sends to a server.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "directory_entry.h"

namespace telbase {

// The attributes the mapping writes, in the order it writes them. An entry under the base
// may hold others (added by hand on the server); those are not the directory's.
enum class LdapAttribute : std::size_t {
    ObjectClass,
    Uid,
    Cn,
    Sn,
    GivenName,
    Ou,
    Title,
    RoomNumber,
    TelephoneNumber,
    Mobile,
};
inline constexpr std::size_t kLdapAttributeCount = 10;
// Their names, as the stock schema spells them, by LdapAttribute.
inline constexpr std::array<std::string_view, kLdapAttributeCount> kLdapAttributeNames = {
    "objectClass",     "uid",   "cn", "sn", "givenName", "ou", "title", "roomNumber",
    "telephoneNumber", "mobile"};
inline constexpr std::string_view ldapAttributeName(LdapAttribute a)
{
    return kLdapAttributeNames[std::size_t(a)];
}
// The object classes of every entry: inetOrgPerson and the classes beneath it.
inline constexpr std::array<std::string_view, 4> kLdapObjectClasses = {
    "top", "person", "organizationalPerson", "inetOrgPerson"};
inline constexpr std::string_view kLdapEntryClass = "inetOrgPerson";

// An entry's values of each attribute above, in UTF-8; an empty list where the entry has
// none of that attribute.
using LdapValues = std::array<std::vector<std::string>, kLdapAttributeCount>;

struct LdapEntry
{
    std::string uid; // its name under the base: the value of its first RDN, uid=
    std::string dn;  // uid=<uid>,<base DN>
    LdapValues values;

    const std::vector<std::string> &operator[](LdapAttribute a) const
    {
        return values[std::size_t(a)];
    }
    std::vector<std::string> &operator[](LdapAttribute a) { return values[std::size_t(a)]; }
};

// One change to an entry's attribute: "replace" with the new values (with none, the
// attribute goes; RFC 4511 4.6), or "add" of values it lacks.
struct LdapModification
{
    enum class Kind { Add, Replace };
    Kind kind = Kind::Replace;
    LdapAttribute attribute = LdapAttribute::Cn;
    std::vector<std::string> values; // UTF-8

    bool operator==(const LdapModification &) const = default;
};

// The attributes (RFC 2849 AttributeDescription without options) that the server may call
// by another of their names in the stock schema: which of ours a name is, if any. Letter
// case does not count. false for any other name.
bool ldapAttributeOf(std::string_view name, LdapAttribute &attribute);

// Maps the entries of one table, in record order, to LDAP entries under a base DN:
//
//   objectClass      top, person, organizationalPerson, inetOrgPerson
//   uid              the entry's name under the base: see below
//   cn               the full name (else the name displayName() gives)
//   sn               the surname when splitName() can split the full name, else cn
//   givenName        the given name, when the full name splits
//   ou               the department
//   title            the position
//   roomNumber       the room
//   telephoneNumber  the internal number, then the city number: both are the person's
//                    work numbers, and phones and clients list every value of this
//                    attribute (the stock schema has none for an extension)
//   mobile           the mobile number
//
// The DN is uid=<16 hex digits>,<base DN>: a 64-bit FNV-1a hash of the full name and the
// department (1251, without blanks around them). Entries that share both get "-2", "-3",
// ... after the hash in record order. So every entry has its own DN, and a DN stays the
// same across runs over the table as long as the name and the department stay, whatever
// else changes and however the table is reordered or packed.
//
// The telephone attributes hold a printable string only (RFC 4517): a no-break space
// counts as a space and a dash as a hyphen; a mobile number with any other character a
// telephone number cannot hold is left out, with a warning. Two work numbers with the
// same digits are one value.
class LdapEntryMapper
{
public:
    // baseDn is UTF-8, as given on the command line.
    explicit LdapEntryMapper(std::string baseDn);

    // The LDAP entry of the next table entry. The entry must have a name to show
    // (displayName() not empty); entries the caller leaves out take no part in the
    // numbering of namesakes. A value left out adds its reason (UTF-8) to warnings.
    LdapEntry map(const EntryValues &entry, std::vector<std::string> &warnings);

private:
    std::string m_baseDn;
    std::unordered_map<std::uint64_t, unsigned> m_seen; // hash, entries with it so far
};

// Whether a uid value has the form the mapping gives: 16 hex digits, then nothing or "-"
// and a number from 2 on. Hex digits in either letter case, as the server matches uid.
bool isMappedUid(std::string_view uid);

} // namespace telbase
