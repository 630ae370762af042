/*
 * Chooses the byte tables and code page numbers behind a table's text conversions, and converts
 * text between 1251 and a file's code page. Single-byte tables are picked by code page, with one
 * shared identity table for every code page but 866, so a caller can spot the no-op case by
 * pointer. Language driver bytes and .cpg text are each turned into a code page number, with 0
 * meaning none this engine reads. UTF-8 takes its own paths: text from 1251 goes through
 * win1251::toUtf8, and UTF-8 field bytes are rewritten as 1251 in their own buffer.
 */
#include "codepage.h"

#include <array>
#include <string>

#include "ascii.h"
#include "dbf_format.h"
#include "dos866.h"
#include "utf8.h"
#include "win1251.h"

namespace dbe {

namespace {

// Built at compile time. Its data pointer also serves as the marker that isIdentityTable looks
// for.
constexpr std::array<uint8_t, 256> kIdentity = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = uint8_t(i);
    return t;
}();

} // namespace

const uint8_t *toCp1251Table(int codePage)
{
    return codePage == kCodePage866 ? dos866::kToWin1251.data() : kIdentity.data();
}

bool isIdentityTable(const uint8_t *table)
{
    // Compares addresses, not contents, so only the pointer handed out by these functions counts
    // as identity.
    return table == kIdentity.data();
}

const uint8_t *fromCp1251Table(int codePage)
{
    return codePage == kCodePage866 ? dos866::kFromWin1251.data() : kIdentity.data();
}

int codePageOfLanguageDriver(uint8_t ldid)
{
    switch (ldid) {
    case dbf::kLdid1251:
        return kCodePage1251;
    case dbf::kLdid866:
    case dbf::kLdid866Alt:
        return kCodePage866;
    default:
        return 0;
    }
}

int codePageNamedByLanguageDriver(uint8_t ldid)
{
    // A driver byte this engine reads is answered first. The list below is searched, linearly,
    // only for other bytes, and a byte not in it gives 0.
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
        name += ascii::upper(c);
        // A name of more than 32 significant characters names nothing here. Stopping early also
        // limits the work on a large file.
        if (name.size() > 32)
            return 0;
    }
    if (name == "UTF8" || name == "65001" || name == "CP65001")
        return kCodePageUtf8;
    // A prefix that says the family, then the number.
    static constexpr std::string_view kPrefixes[] = {"WINDOWS", "ANSI", "WIN", "CP",
                                                     "IBM",     "OEM",  "DOS"};
    std::string_view number = name;
    // Only the first matching prefix is removed, so order matters: "WINDOWS" is tried before
    // "WIN", so "Windows-1251" leaves "1251" and not "DOWS1251".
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
        out = win1251::toUtf8(in);
        return true;
    }
    const uint8_t *table = fromCp1251Table(codePage);
    std::string result;
    result.reserve(in.size());
    for (char c : in) {
        uint8_t b = static_cast<uint8_t>(c);
        uint8_t m = table[b];
        // A 0 for a non-zero byte marks a character the target cannot hold. result is built
        // separately, so out is untouched on this failure.
        if (m == 0 && b != 0)
            return false;
        result.push_back(char(m));
    }
    out = std::move(result);
    return true;
}

size_t utf8To1251InPlace(uint8_t *text, size_t length)
{
    size_t i = 0;
    // The leading ASCII run needs no change, so writing starts at its end.
    while (i < length && text[i] < 0x80)
        ++i;
    // w never gets ahead of i, because each step reads at least one byte and writes exactly one.
    size_t w = i, replaced = 0;
    while (i < length) {
        if (text[i] < 0x80) {
            text[w++] = text[i++];
            continue;
        }
        char32_t cp;
        const size_t n = utf8::decode(text, length, i, cp);
        // n == 0 means decode found no well-formed character at i.
        const int b = n ? win1251::fromUnicode(cp) : -1;
        if (b < 0)
            ++replaced;
        text[w++] = b < 0 ? uint8_t('?') : uint8_t(b);
        if (n) {
            i += n;
            continue;
        }
        // The rest of a broken sequence is skipped with its lead, one '?' for all of it.
        ++i;
        while (i < length && (text[i] & 0xC0) == 0x80)
            ++i;
    }
    // Example: two Cyrillic letters take four UTF-8 bytes and become two 1251 bytes. The two bytes
    // left over are set to blanks, so the field keeps its length.
    for (; w < length; ++w)
        text[w] = ' ';
    return replaced;
}

} // namespace dbe
