// The mapping from a table entry to an LDAP entry: DN, object classes and attributes.

#include "ldap_entry.h"

#include <utility>

#include "ascii.h"
#include "messages.h"
#include "win1251.h"

namespace telbase {

namespace {

// 64-bit FNV-1a.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::size_t kHashDigits = 16;
constexpr char kNamesakeMark = '-';

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes)
{
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

// 1251 bytes with a meaning in a telephone number that a printable string cannot hold.
constexpr char kNoBreakSpace = '\xA0';
constexpr char kEnDash = '\x96';
constexpr char kEmDash = '\x97';

// The characters of a printable string (RFC 4517 3.2), which a telephone number is.
bool isPrintable(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("'()+,-./:? =").find(c) != std::string_view::npos;
}

// A number as a telephone number attribute holds it, or "" when it cannot.
std::string telephoneNumber(std::string_view cp1251)
{
    std::string number;
    for (const char c : trimBlanks(cp1251)) {
        const char mapped = c == kNoBreakSpace || c == '\t' ? ' '
                            : c == kEnDash || c == kEmDash  ? '-'
                                                            : c;
        if (!isPrintable(mapped))
            return {};
        number.push_back(mapped);
    }
    return number;
}

// The digits of a telephone number, as the server compares two of them.
std::string digitsOf(std::string_view number)
{
    std::string digits;
    for (const char c : number) {
        if (c != ' ' && c != '-')
            digits.push_back(c);
    }
    return digits;
}

std::string hex64(std::uint64_t value)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(kHashDigits, '0');
    for (int i = int(kHashDigits) - 1; i >= 0; --i, value >>= 4)
        text[std::size_t(i)] = kDigits[value & 0xF];
    return text;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The other names of our attributes in the stock schema (core, cosine, inetorgperson).
struct AttributeAlias
{
    std::string_view name;
    LdapAttribute attribute;
};
constexpr std::array<AttributeAlias, 6> kAliases = {{
    {"userid", LdapAttribute::Uid},
    {"commonName", LdapAttribute::Cn},
    {"surname", LdapAttribute::Sn},
    {"gn", LdapAttribute::GivenName},
    {"organizationalUnitName", LdapAttribute::Ou},
    {"mobileTelephoneNumber", LdapAttribute::Mobile},
}};

} // namespace

bool ldapAttributeOf(std::string_view name, LdapAttribute &attribute)
{
    for (std::size_t a = 0; a < kLdapAttributeNames.size(); ++a) {
        if (ascii::equalsNoCase(name, kLdapAttributeNames[a])) {
            attribute = LdapAttribute(a);
            return true;
        }
    }
    for (const AttributeAlias &alias : kAliases) {
        if (ascii::equalsNoCase(name, alias.name)) {
            attribute = alias.attribute;
            return true;
        }
    }
    return false;
}

bool isMappedUid(std::string_view uid)
{
    if (uid.size() < kHashDigits)
        return false;
    for (std::size_t i = 0; i < kHashDigits; ++i) {
        if (!isHexDigit(uid[i]))
            return false;
    }
    std::string_view rest = uid.substr(kHashDigits);
    if (rest.empty())
        return true;
    if (rest.front() != kNamesakeMark)
        return false;
    rest.remove_prefix(1);
    // A count from 2 on, without leading zeros, as map() writes it.
    if (rest.empty() || rest.size() > 10 || rest.front() == '0')
        return false;
    for (const char c : rest) {
        if (c < '0' || c > '9')
            return false;
    }
    return rest != "1";
}

LdapEntryMapper::LdapEntryMapper(std::string baseDn) : m_baseDn(std::move(baseDn)) {}

LdapEntry LdapEntryMapper::map(const EntryValues &entry, std::vector<std::string> &warnings)
{
    const std::string_view fio = trimBlanks(entry[FIO]);
    const std::string_view department = trimBlanks(entry[OTDEL]);
    std::uint64_t hash = fnv1a(kFnvOffset, fio);
    hash = fnv1a(hash, std::string_view("\0", 1)); // so that ("ab", "c") and ("a", "bc") differ
    hash = fnv1a(hash, department);

    LdapEntry out;
    out.uid = hex64(hash);
    if (const unsigned earlier = m_seen[hash]++; earlier > 0) {
        // Two appends, not "-" + the number: GCC 12 warns about the concatenation
        // (-Wrestrict) in an optimised build, wrongly.
        out.uid += kNamesakeMark;
        out.uid += std::to_string(earlier + 1);
    }
    out.dn = std::string(ldapAttributeName(LdapAttribute::Uid));
    out.dn += '=';
    out.dn += out.uid;
    out.dn += ',';
    out.dn += m_baseDn;

    using enum LdapAttribute;
    out[ObjectClass].assign(kLdapObjectClasses.begin(), kLdapObjectClasses.end());
    out[Uid].push_back(out.uid);
    const std::string name = win1251::toUtf8(displayName(entry));
    out[Cn].push_back(name);
    const std::optional<PersonName> parts = splitName(fio);
    out[Sn].push_back(parts ? win1251::toUtf8(parts->surname) : name);
    if (parts)
        out[GivenName].push_back(win1251::toUtf8(parts->given));
    if (!department.empty())
        out[Ou].push_back(win1251::toUtf8(department));
    if (const std::string_view title = trimBlanks(entry[DOLJ]); !title.empty())
        out[Title].push_back(win1251::toUtf8(title));
    if (const std::string_view room = trimBlanks(entry[KAB]); !room.empty())
        out[RoomNumber].push_back(win1251::toUtf8(room));

    // The server takes no value twice, and compares numbers without blanks and hyphens.
    std::vector<std::string> written;
    for (const directory_table::Field field : {NVNUTR, NGOROD}) {
        std::string number = telephoneNumber(entry[field]);
        if (number.empty())
            continue;
        std::string digits = digitsOf(number);
        bool twice = false;
        for (const std::string &w : written)
            twice |= w == digits;
        if (twice)
            continue;
        written.push_back(std::move(digits));
        out[TelephoneNumber].push_back(std::move(number));
    }
    if (const std::string_view mobile = trimBlanks(entry[NSOT]); !mobile.empty()) {
        std::string number = telephoneNumber(mobile);
        if (number.empty())
            warnings.push_back(msg::mobileLeftOut(name, win1251::toUtf8(mobile)));
        else
            out[Mobile].push_back(std::move(number));
    }
    return out;
}

} // namespace telbase
