#include "ldif.h"

#include <array>

#include "input_text.h"
#include "messages.h"
#include "win1251.h"

namespace telbase {

namespace {

constexpr char kLineEnd = '\n';
constexpr std::size_t kMaxLineLength = 76; // as ldapsearch folds
constexpr std::string_view kFoldIndent = " ";
constexpr std::string_view kDnAttribute = "uid";
constexpr std::array<std::string_view, 4> kObjectClasses = {"top", "person", "organizationalPerson",
                                                            "inetOrgPerson"};

// 64-bit FNV-1a.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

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

// A value that LDIF can write as it is (RFC 2849 SAFE-STRING): ASCII without NUL, CR and
// LF, not beginning with a blank, ":" or "<"; nor, as the RFC advises, ending in a blank.
bool isSafeString(std::string_view value)
{
    if (value.empty())
        return true;
    if (value.front() == ' ' || value.front() == ':' || value.front() == '<' || value.back() == ' ')
        return false;
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0 || b == '\r' || b == '\n' || b >= 0x80)
            return false;
    }
    return true;
}

// Appends one line, folded at kMaxLineLength (every value folded is ASCII: base64 or a
// safe string).
void appendLine(std::string &out, std::string_view line)
{
    std::size_t room = kMaxLineLength;
    while (line.size() > room) {
        out.append(line.substr(0, room));
        out.push_back(kLineEnd);
        out.append(kFoldIndent);
        line.remove_prefix(room);
        room = kMaxLineLength - kFoldIndent.size();
    }
    out.append(line);
    out.push_back(kLineEnd);
}

// "name: value", or "name:: base64" for a value that is not a safe string. utf8 is the
// value in UTF-8.
void appendAttribute(std::string &out, std::string_view name, std::string_view utf8)
{
    std::string line(name);
    if (isSafeString(utf8)) {
        line += ": ";
        line += utf8;
    } else {
        line += ":: ";
        line += base64(utf8);
    }
    appendLine(out, line);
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
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[std::size_t(i)] = kDigits[value & 0xF];
    return text;
}

} // namespace

std::string base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16 |
                                std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                std::uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        for (const int shift : {18, 12, 6, 0})
            out.push_back(kAlphabet[(n >> shift) & 0x3F]);
    }
    if (const std::size_t left = bytes.size() - i; left > 0) {
        std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (left == 2)
            n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out.push_back(kAlphabet[(n >> 18) & 0x3F]);
        out.push_back(kAlphabet[(n >> 12) & 0x3F]);
        out.push_back(left == 2 ? kAlphabet[(n >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

bool plausibleDn(std::string_view dn)
{
    std::string cp1251;
    // Any UTF-8 will do for the server; only its form is checked, so a character 1251
    // lacks is no fault here.
    const Cp1251Failure failure = appendUtf8AsCp1251(dn, cp1251);
    if (failure.kind == Cp1251Failure::InvalidUtf8)
        return false;
    for (const char c : dn) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    const std::size_t eq = dn.find('=');
    return eq != std::string_view::npos && eq > 0 && dn.find(',') > eq;
}

LdifWriter::LdifWriter(std::string baseDn) : m_baseDn(std::move(baseDn)) {}

void LdifWriter::appendVersion(std::string &out) const
{
    appendLine(out, "version: 1");
}

void LdifWriter::appendEntry(std::string &out, const EntryValues &entry,
                             std::vector<std::string> &warnings)
{
    const std::string_view fio = trimBlanks(entry[FIO]);
    const std::string_view department = trimBlanks(entry[OTDEL]);
    std::uint64_t hash = fnv1a(kFnvOffset, fio);
    hash = fnv1a(hash, std::string_view("\0", 1)); // so that ("ab", "c") and ("a", "bc") differ
    hash = fnv1a(hash, department);
    std::string id = hex64(hash);
    if (const unsigned earlier = m_seen[hash]++; earlier > 0) {
        // Two appends, not "-" + the number: GCC 12 warns about the concatenation
        // (-Wrestrict) in an optimised build, wrongly.
        id += '-';
        id += std::to_string(earlier + 1);
    }

    const std::string name = win1251::toUtf8(displayName(entry));
    out.push_back(kLineEnd);
    appendAttribute(out, "dn", std::string(kDnAttribute) + "=" + id + "," + m_baseDn);
    for (const std::string_view objectClass : kObjectClasses)
        appendAttribute(out, "objectClass", objectClass);
    appendAttribute(out, kDnAttribute, id);
    appendAttribute(out, "cn", name);
    const std::optional<PersonName> parts = splitName(fio);
    appendAttribute(out, "sn", parts ? win1251::toUtf8(parts->surname) : name);
    if (parts)
        appendAttribute(out, "givenName", win1251::toUtf8(parts->given));
    if (!department.empty())
        appendAttribute(out, "ou", win1251::toUtf8(department));
    if (const std::string_view title = trimBlanks(entry[DOLJ]); !title.empty())
        appendAttribute(out, "title", win1251::toUtf8(title));
    if (const std::string_view room = trimBlanks(entry[KAB]); !room.empty())
        appendAttribute(out, "roomNumber", win1251::toUtf8(room));

    // The server takes no value twice, and compares numbers without blanks and hyphens.
    std::vector<std::string> written;
    for (const directory_table::Field field : {NVNUTR, NGOROD}) {
        const std::string number = telephoneNumber(entry[field]);
        if (number.empty())
            continue;
        const std::string digits = digitsOf(number);
        bool twice = false;
        for (const std::string &w : written)
            twice |= w == digits;
        if (twice)
            continue;
        written.push_back(digits);
        appendAttribute(out, "telephoneNumber", number);
    }
    if (const std::string_view mobile = trimBlanks(entry[NSOT]); !mobile.empty()) {
        const std::string number = telephoneNumber(mobile);
        if (number.empty())
            warnings.push_back(msg::mobileLeftOut(name, win1251::toUtf8(mobile)));
        else
            appendAttribute(out, "mobile", number);
    }
}

} // namespace telbase
