#include "codepage.h"

#include <array>
#include <string>

#include "dbf_format.h"

namespace dbe {

namespace {

using Table = std::array<uint8_t, 256>;

Table identity()
{
    Table t{};
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i);
    return t;
}

// DOS 866 upper half, as 1251 bytes; '?' where 1251 has no such character (box drawing).
Table build866To1251()
{
    Table t = identity();
    for (int i = 0; i < 32; ++i) {
        t[0x80 + i] = uint8_t(0xC0 + i); // А..Я
        t[0xA0 + i] = uint8_t(0xE0 + i); // а..п, then р..я at 0xE0
    }
    for (int i = 0; i < 16; ++i)
        t[0xE0 + i] = uint8_t(0xF0 + i); // р..я
    for (int i = 0xB0; i <= 0xDF; ++i)
        t[i] = '?';
    const uint8_t rest[16] = {0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2,
                              0xB0, 0x95, 0xB7, '?',  0xB9, 0xA4, '?',  0xA0};
    for (int i = 0; i < 16; ++i)
        t[0xF0 + i] = rest[i];
    return t;
}

Table invert(const Table &to1251)
{
    Table t{};
    for (int i = 0; i < 128; ++i)
        t[i] = uint8_t(i);
    for (int i = 128; i < 256; ++i) {
        uint8_t c = to1251[i];
        if (c >= 128 && t[c] == 0)
            t[c] = uint8_t(i);
    }
    return t;
}

const Table kIdentity = identity();
const Table k866To1251 = build866To1251();
const Table k1251To866 = invert(k866To1251);

} // namespace

const uint8_t *toCp1251Table(int codePage)
{
    return codePage == kCodePage866 ? k866To1251.data() : kIdentity.data();
}

bool isIdentityTable(const uint8_t *table)
{
    return table == kIdentity.data();
}

const uint8_t *fromCp1251Table(int codePage)
{
    return codePage == kCodePage866 ? k1251To866.data() : kIdentity.data();
}

int codePageOfLanguageDriver(uint8_t ldid)
{
    switch (ldid) {
    case dbf::kLdid1251: return kCodePage1251;
    case dbf::kLdid866:
    case dbf::kLdid866Alt: return kCodePage866;
    default: return 0;
    }
}

int codePageNamedByLanguageDriver(uint8_t ldid)
{
    if (const int read = codePageOfLanguageDriver(ldid))
        return read;
    struct Named
    {
        uint8_t ldid;
        int codePage;
    };
    static constexpr Named kNamed[] = {
        {0x01, 437},  {0x02, 850},   {0x03, 1252},  {0x04, 10000}, {0x08, 865},  {0x09, 437},
        {0x0A, 850},  {0x0B, 437},   {0x0D, 437},   {0x0E, 850},   {0x0F, 437},  {0x10, 850},
        {0x11, 437},  {0x12, 850},   {0x13, 932},   {0x14, 850},   {0x15, 437},  {0x16, 850},
        {0x17, 865},  {0x18, 437},   {0x19, 437},   {0x1A, 850},   {0x1B, 437},  {0x1C, 863},
        {0x1D, 850},  {0x1F, 852},   {0x22, 852},   {0x23, 852},   {0x24, 860},  {0x25, 850},
        {0x37, 850},  {0x40, 852},   {0x4D, 936},   {0x4E, 949},   {0x4F, 950},  {0x50, 874},
        {0x57, 1252}, {0x58, 1252},  {0x59, 1252},  {0x64, 852},   {0x66, 865},  {0x67, 861},
        {0x6A, 737},  {0x6B, 857},   {0x6C, 863},   {0x78, 950},   {0x79, 949},  {0x7A, 936},
        {0x7B, 932},  {0x7C, 874},   {0x7D, 1255},  {0x7E, 1256},  {0x86, 737},  {0x87, 852},
        {0x88, 857},  {0x96, 10007}, {0x97, 10029}, {0x98, 10006}, {0xC8, 1250}, {0xCA, 1254},
        {0xCB, 1253}, {0xCC, 1257}};
    for (const Named &n : kNamed) {
        if (n.ldid == ldid)
            return n.codePage;
    }
    return 0;
}

bool isReadCodePage(int codePage)
{
    return codePage == kCodePage1251 || codePage == kCodePage866 || codePage == kCodePageUtf8;
}

uint8_t languageDriverOfCodePage(int codePage)
{
    return codePage == kCodePage866 ? dbf::kLdid866 : dbf::kLdid1251;
}

int codePageOfCpgText(std::string_view text)
{
    // Letters in capitals, without blanks, '-' or '_' between them: "utf-8" and "UTF8"
    // alike, "ANSI 1251" as "ANSI1251". A byte-order mark before it is no part of the name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string name;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '-' || c == '_')
            continue;
        name += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (name.size() > 32)
            return 0;
    }
    if (name == "UTF8" || name == "65001" || name == "CP65001")
        return kCodePageUtf8;
    // A prefix that says the family, then the number.
    static constexpr std::string_view kPrefixes[] = {"WINDOWS", "ANSI", "WIN", "CP",
                                                     "IBM",     "OEM",  "DOS"};
    std::string_view number = name;
    for (std::string_view prefix : kPrefixes) {
        if (number.substr(0, prefix.size()) == prefix) {
            number.remove_prefix(prefix.size());
            break;
        }
    }
    if (number == "1251")
        return kCodePage1251;
    if (number == "866")
        return kCodePage866;
    return 0;
}

bool fromCp1251(int codePage, std::string_view in, std::string &out)
{
    if (codePage == kCodePageUtf8) {
        out = utf8FromCp1251(in);
        return true;
    }
    const uint8_t *table = fromCp1251Table(codePage);
    std::string result;
    result.reserve(in.size());
    for (char c : in) {
        uint8_t b = static_cast<uint8_t>(c);
        uint8_t m = table[b];
        if (m == 0 && b != 0)
            return false;
        result.push_back(char(m));
    }
    out = std::move(result);
    return true;
}

namespace {

// Code points of the 1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kUpperHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

constexpr uint8_t kFirstLetter = 0xC0; // А
constexpr char16_t kFirstLetterCode = 0x0410;

char16_t codeOf1251(uint8_t b)
{
    if (b < 0x80)
        return b;
    return b >= kFirstLetter ? char16_t(kFirstLetterCode + (b - kFirstLetter)) : kUpperHalf[b - 0x80];
}

// The 1251 byte of a code point, or -1 when 1251 has none.
int byteOf1251(char32_t cp)
{
    if (cp < 0x80)
        return int(cp);
    if (cp >= kFirstLetterCode && cp < char32_t(kFirstLetterCode + 64))
        return int(kFirstLetter + (cp - kFirstLetterCode));
    for (int i = 0; i < 64; ++i) {
        if (kUpperHalf[i] == cp)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

std::string utf8FromCp1251(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        const char16_t cp = codeOf1251(uint8_t(ch));
        if (cp < 0x80) {
            out += ch;
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool isUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = uint8_t(text[i]);
        size_t extra = 0;
        char32_t cp = 0;
        if (lead < 0x80)
            extra = 0;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1, cp = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, cp = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, cp = lead & 0x07;
        else
            return false;
        if (i + extra >= text.size() && extra > 0)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

bool cp1251FromUtf8(std::string_view text, std::string &out)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = uint8_t(text[i]);
        size_t extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else {
            return false; // a stray continuation byte, or beyond the 1251 range anyway
        }
        if (i + extra >= text.size() && extra > 0)
            return false; // cut short
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800))
            return false;
        const int b = byteOf1251(cp);
        if (b < 0)
            return false;
        result += char(b);
        i += extra + 1;
    }
    out = std::move(result);
    return true;
}

size_t utf8To1251InPlace(uint8_t *text, size_t length)
{
    size_t i = 0;
    while (i < length && text[i] < 0x80)
        ++i;
    size_t w = i, replaced = 0;
    while (i < length) {
        const uint8_t lead = text[i];
        if (lead < 0x80) {
            text[w++] = lead;
            ++i;
            continue;
        }
        size_t extra = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1, cp = lead & 0x1F, least = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2, cp = lead & 0x0F, least = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3, cp = lead & 0x07, least = 0x10000;
        bool whole = extra > 0;
        for (size_t k = 1; whole && k <= extra; ++k) {
            if (i + k >= length || (text[i + k] & 0xC0) != 0x80)
                whole = false;
            else
                cp = (cp << 6) | (text[i + k] & 0x3F);
        }
        if (whole && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            whole = false;
        const int b = whole ? byteOf1251(cp) : -1;
        if (b < 0)
            ++replaced;
        text[w++] = b < 0 ? uint8_t('?') : uint8_t(b);
        i += whole ? extra + 1 : 1;
        // The rest of a broken sequence is skipped with its lead, one '?' for all of it.
        while (!whole && i < length && (text[i] & 0xC0) == 0x80)
            ++i;
    }
    for (; w < length; ++w)
        text[w] = ' ';
    return replaced;
}

} // namespace dbe
