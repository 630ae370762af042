#include "ldif.h"

#include <utility>

#include "input_text.h"

namespace telbase {

namespace {

constexpr char kLineEnd = '\n';
constexpr std::size_t kMaxLineLength = 76; // as ldapsearch folds
constexpr std::string_view kFoldIndent = " ";
constexpr std::string_view kModificationEnd = "-"; // ends one attribute's change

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

LdifWriter::LdifWriter(std::string baseDn) : m_mapper(std::move(baseDn)) {}

void LdifWriter::appendVersion(std::string &out) const
{
    appendLdifVersion(out);
}

void LdifWriter::appendEntry(std::string &out, const EntryValues &entry,
                             std::vector<std::string> &warnings)
{
    const LdapEntry ldap = m_mapper.map(entry, warnings);
    out.push_back(kLineEnd);
    appendAttribute(out, "dn", ldap.dn);
    appendLdifAttributes(out, ldap);
}

void appendLdifAttributes(std::string &out, const LdapEntry &entry)
{
    for (std::size_t a = 0; a < kLdapAttributeCount; ++a) {
        for (const std::string &value : entry.values[a])
            appendAttribute(out, kLdapAttributeNames[a], value);
    }
}

void appendLdifVersion(std::string &out)
{
    appendLine(out, "version: 1");
}

void appendLdifAdd(std::string &out, const LdapEntry &entry)
{
    out.push_back(kLineEnd);
    appendAttribute(out, "dn", entry.dn);
    appendLine(out, "changetype: add");
    appendLdifAttributes(out, entry);
}

void appendLdifModify(std::string &out, std::string_view dn,
                      const std::vector<LdapModification> &modifications)
{
    out.push_back(kLineEnd);
    appendAttribute(out, "dn", dn);
    appendLine(out, "changetype: modify");
    for (const LdapModification &m : modifications) {
        const std::string_view name = ldapAttributeName(m.attribute);
        appendAttribute(out, m.kind == LdapModification::Kind::Add ? "add" : "replace", name);
        for (const std::string &value : m.values)
            appendAttribute(out, name, value);
        appendLine(out, kModificationEnd);
    }
}

void appendLdifDelete(std::string &out, std::string_view dn)
{
    out.push_back(kLineEnd);
    appendAttribute(out, "dn", dn);
    appendLine(out, "changetype: delete");
}

} // namespace telbase
