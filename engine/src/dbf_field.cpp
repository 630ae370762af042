/*
 * Converts between the bytes of one field inside a record and the values the engine works with:
 * numbers for comparing, display text, and the bytes written for a caller's value. valueKind
 * decides whether a field compares as text, as a number or not at all, and storedNumber then
 * yields the number, falling back to parseNumberKind for ASCII numerics. displayText picks a form
 * by type letter; C, unknown types and binary types of an unexpected width go through
 * displayTextLength and copyDisplayText. encodeValue runs the other way and checks type, width and
 * decimals before touching dest, so every failure leaves dest as it was.
 */
#include "dbf_field.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ascii.h"
#include "codepage.h"
#include "dbf_errors.h"
#include "dbf_format.h"
#include "number_text.h"

namespace dbe {

namespace {

bool isBlank(uint8_t c)
{
    // NUL counts as a blank beside the space, so NUL padding is trimmed like space padding.
    return c == ' ' || c == 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number as text: sign, integer digits (no leading zeros), fraction digits.
struct Decimal
{
    bool negative = false;
    std::string integer;
    std::string fraction;
};

// Accepts only an optional sign, digits and an optional '.' with digits, with no blanks (callers
// trim first). One digit on either side of the point is enough: "5." and ".5" pass, while "." and
// "-" fail. The result is normalized: "-007.500" gives negative, integer "7" and fraction "5". out
// must start empty, since digits are appended to it.
bool parseDecimal(std::string_view s, Decimal &out)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        out.negative = s[i] == '-';
        ++i;
    }
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        out.integer.push_back(s[i]);
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            out.fraction.push_back(s[i]);
            ++i;
            ++digits;
        }
    }
    // A leftover character (a second '.', an exponent, an inner blank) or no digit at all rejects
    // the text.
    if (i != s.size() || digits == 0)
        return false;
    size_t lead = out.integer.find_first_not_of('0');
    // All zeros leave the integer part empty, so "000.5" gives integer "" and fraction "5".
    out.integer = lead == std::string::npos ? std::string() : out.integer.substr(lead);
    while (!out.fraction.empty() && out.fraction.back() == '0')
        out.fraction.pop_back();
    if (out.integer.empty() && out.fraction.empty())
        out.negative = false; // "-0" is zero
    return true;
}

// True only for eight ASCII digits, YYYYMMDD, naming a real proleptic Gregorian day. Year 0000,
// month 00 or 13, and day 00 fail. February gets 29 days only in a year divisible by 4 but not by
// 100, or divisible by 400.
bool validDate(std::string_view s)
{
    if (s.size() != 8)
        return false;
    for (char c : s) {
        if (!isDigit(c))
            return false;
    }
    // stoi cannot throw here: each part is all digits and at most four long.
    int year = std::stoi(std::string(s.substr(0, 4)));
    int month = std::stoi(std::string(s.substr(4, 2)));
    int day = std::stoi(std::string(s.substr(6, 2)));
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int max = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= max;
}

} // namespace

// Trims blanks and NULs from both ends, then reads a sign, integer digits and optional decimals. A
// whole number that fits in 64 bits is summed exactly and converted to double once. A number with
// decimals, or one too long, is handed whole, sign included, to parseNumberText. A trailing point
// with no decimals stays exact: "5." gives 5. value is written only when Value is returned.
NumberKind parseNumberKind(const uint8_t *bytes, int len, double &value)
{
    int b = 0, e = len;
    while (b < e && isBlank(bytes[b]))
        ++b;
    while (e > b && isBlank(bytes[e - 1]))
        --e;
    if (b == e)
        return NumberKind::Empty;
    // A field filled entirely with '*' is dBASE's overflow mark, and counts as no value.
    bool stars = true;
    for (int i = b; i < e; ++i)
        stars = stars && bytes[i] == '*';
    if (stars)
        return NumberKind::Empty;
    int i = b;
    bool negative = false;
    if (bytes[i] == '+' || bytes[i] == '-') {
        negative = bytes[i] == '-';
        ++i;
    }
    // Whole numbers are accumulated here, exactly; a fraction or a number too long for 64
    // bits is converted by the engine's number grammar, rounded once.
    int64_t whole = 0;
    int digits = 0;
    bool exact = true;
    while (i < e && bytes[i] >= '0' && bytes[i] <= '9') {
        // The guard keeps whole * 10 + 9 within int64. Once it trips, later digits only mark the
        // number as inexact, and parseNumberText reads the text again.
        if (whole > (INT64_MAX - 9) / 10)
            exact = false;
        else
            whole = whole * 10 + (bytes[i] - '0');
        ++i;
        ++digits;
    }
    if (i < e && bytes[i] == '.') {
        ++i;
        while (i < e && bytes[i] >= '0' && bytes[i] <= '9') {
            exact = false;
            ++i;
            ++digits;
        }
    }
    // Rejects leftovers such as an inner blank, a second sign or a letter, as well as a lone sign
    // or a lone '.'.
    if (i != e || digits == 0)
        return NumberKind::Invalid;
    if (exact) {
        value = negative ? -double(whole) : double(whole);
        return NumberKind::Value;
    }
    double v = 0;
    // The text passed runs from b to e: the sign is included and the outer blanks are not.
    if (!parseNumberText(std::string_view(reinterpret_cast<const char *>(bytes + b), size_t(e - b)),
                         v))
        return NumberKind::Invalid;
    value = v;
    return NumberKind::Value;
}

bool parseNumber(const uint8_t *bytes, int len, double &value)
{
    // Empty and Invalid both come out as false, so callers that need to tell them apart use
    // parseNumberKind.
    return parseNumberKind(bytes, len, value) == NumberKind::Value;
}

namespace {

bool isFoxDouble(const FieldInfo &f)
{
    // B is a FoxPro double only at width 8. At other widths it holds a dBASE binary memo's block
    // number.
    return f.type == dbf::kTypeDouble && f.length == dbf::kDoubleLength;
}

int64_t readLe64(const uint8_t *p)
{
    // The low 32 bits come first, at p, and the high 32 bits at p + 4. The 64 bits are then taken
    // as signed, so a currency value can be negative.
    return int64_t(uint64_t(dbf::readLe32(p)) | uint64_t(dbf::readLe32(p + 4)) << 32);
}

// Civil date of a Julian day number (proleptic Gregorian).
void civilOfJulian(int64_t jd, int &year, int &month, int &day)
{
    // Days since 1970-01-01, then the civil-from-days algorithm.
    int64_t z = jd - dbf::kJulianDayOf1970 + 719468;
    // era is the 400-year Gregorian cycle of 146097 days. Subtracting 146096 from a negative z
    // makes the division round down instead of toward zero.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    // The algorithm counts months from March (mp 0 is March) so that February ends its year. mp 10
    // and 11 are therefore January and February of the next civil year, hence the year + 1 below.
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// A T field's parts; false for an empty one.
bool dateTimeParts(const uint8_t *bytes, int parts[6])
{
    const int32_t jd = int32_t(dbf::readLe32(bytes));
    const int32_t ms = int32_t(dbf::readLe32(bytes + 4));
    // A day of 0 or less is the empty value, which is stored as both words 0.
    if (jd <= 0)
        return false;
    civilOfJulian(jd, parts[0], parts[1], parts[2]);
    // Negative milliseconds count as midnight, and hours wrap at 24. For example, 45296789 ms
    // gives 45296 s, which is 12:34:56.
    const int32_t seconds = std::max(0, ms) / 1000;
    parts[3] = seconds / 3600 % 24;
    parts[4] = seconds / 60 % 60;
    parts[5] = seconds % 60;
    return true;
}

} // namespace

ValueKind valueKind(const FieldInfo &field)
{
    switch (field.type) {
    case 'N':
    case 'F':
    case dbf::kTypeCurrency:
    case dbf::kTypeDateTime:
        return ValueKind::Number;
    case dbf::kTypeInteger:
        return field.length == 4 ? ValueKind::Number : ValueKind::Text;
    case dbf::kTypeDouble:
        return isFoxDouble(field) ? ValueKind::Number : ValueKind::None;
    case dbf::kTypeMemo:
    case dbf::kTypeNullFlags:
    case 'G':
    case 'P':
    case 'W':
        return ValueKind::None;
    default:
        return ValueKind::Text;
    }
}

// Each binary type is read only at its expected width; at any other width the result is false.
// Currency divides the stored int64 by 10000, so 12345 gives 1.2345. T becomes the digits
// YYYYMMDDhhmmss, so 12:34:56 on a day ends the number in ...123456.
bool storedNumber(const FieldInfo &field, const uint8_t *bytes, double &value)
{
    switch (field.type) {
    case dbf::kTypeInteger:
        if (field.length != 4)
            return false;
        value = double(int32_t(dbf::readLe32(bytes)));
        return true;
    case dbf::kTypeCurrency:
        if (field.length != dbf::kDoubleLength)
            return false;
        value = double(readLe64(bytes)) / 10000.0;
        return true;
    case dbf::kTypeDouble: {
        if (!isFoxDouble(field))
            return false;
        double v;
        std::memcpy(&v, bytes, sizeof v);
        if (v != v)
            return false; // not a number: no value to compare
        value = v;
        return true;
    }
    case dbf::kTypeDateTime: {
        int p[6];
        if (field.length != dbf::kDateTimeLength || !dateTimeParts(bytes, p))
            return false;
        value = ((((p[0] * 100.0 + p[1]) * 100 + p[2]) * 100 + p[3]) * 100 + p[4]) * 100 + p[5];
        return true;
    }
    default:
        // N, F and other ASCII types are parsed as text. All blanks or all '*' give false.
        return parseNumber(bytes, field.length, value);
    }
}

void displayText(const FieldInfo &field, const uint8_t *bytes, const uint8_t *toCp1251,
                 std::string &out)
{
    // Cleared first, so each early return below leaves "".
    out.clear();
    const int len = field.length;
    switch (field.type) {
    case 'N':
    case 'F': {
        const std::string_view shown = numberDisplayText(bytes, len);
        out.assign(shown.data(), shown.size());
        return;
    }
    case 'L': {
        // Any other byte, including '?' and a blank, shows as "".
        switch (bytes[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            out.assign(1, 'T');
            break;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            out.assign(1, 'F');
            break;
        default:
            break;
        }
        return;
    }
    case 'D': {
        if (len != dbf::kDateLength)
            break;
        bool digits = true, zeros = true;
        for (int i = 0; i < len; ++i) {
            digits = digits && bytes[i] >= '0' && bytes[i] <= '9';
            zeros = zeros && bytes[i] == '0';
        }
        // A date shows only when all eight bytes are digits and not all '0'. Blanks, "00000000" or
        // any stray byte give "".
        if (digits && !zeros)
            out.assign(reinterpret_cast<const char *>(bytes), size_t(len));
        return;
    }
    case 'I':
    case '+': {
        // A type that breaks out at an unexpected width is shown below as its raw bytes, like C
        // text.
        if (len != 4)
            break;
        int32_t v = int32_t(dbf::readLe32(bytes));
        out = std::to_string(v);
        return;
    }
    case dbf::kTypeCurrency:
        if (len != dbf::kDoubleLength)
            break;
        // The int64 is shown with four implied decimals.
        out = scaledIntegerText(readLe64(bytes), dbf::kCurrencyDecimals);
        return;
    case dbf::kTypeDouble: {
        double v;
        // B at any width other than 8 is a memo block number, shown below as text.
        if (!isFoxDouble(field))
            break;
        // A NaN double shows as "".
        if (storedNumber(field, bytes, v))
            out = numberText(v);
        return;
    }
    case dbf::kTypeDateTime: {
        int p[6];
        if (len != dbf::kDateTimeLength)
            break;
        if (dateTimeParts(bytes, p)) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d %02d:%02d:%02d", p[0], p[1], p[2], p[3],
                          p[4], p[5]);
            out = buf;
        }
        return;
    }
    case dbf::kTypeNullFlags:
        return;
    default:
        break;
    }
    // C and other text types: the stored text without trailing blanks or NULs.
    out.resize(displayTextLength(bytes, len));
    copyDisplayText(bytes, out.size(), toCp1251, out.data());
}

std::string_view numberDisplayText(const uint8_t *bytes, int len)
{
    // Trims blanks and NULs at both ends and returns a view into bytes, so it is valid only while
    // the record buffer is. stars starts false for an all-blank field, but b == e already gives an
    // empty view there. An all-'*' overflow also gives an empty view.
    int b = 0, e = len;
    while (b < e && isBlank(bytes[b]))
        ++b;
    while (e > b && isBlank(bytes[e - 1]))
        --e;
    bool stars = b < e;
    for (int i = b; i < e; ++i)
        stars = stars && bytes[i] == '*';
    if (stars)
        return {};
    return {reinterpret_cast<const char *>(bytes + b), size_t(e - b)};
}

size_t displayTextLength(const uint8_t *bytes, int len)
{
    int e = len;
    // Eight at a time first: a text field is mostly padding. OR-ing in blanks leaves a
    // word of blanks only where every byte was a blank or a NUL.
    constexpr uint64_t kBlanks = 0x2020202020202020ULL;
    // Scans whole words backwards from the end, and stops at the first word holding a byte other
    // than a blank or a NUL. For example, 'A' (0x41) | 0x20 is 0x61, which stops the scan. memcpy
    // reads each word without needing alignment. The byte loop then finds the exact end within the
    // word that stopped the scan.
    for (uint64_t word; e >= 8; e -= 8) {
        std::memcpy(&word, bytes + e - 8, 8);
        if ((word | kBlanks) != kBlanks)
            break;
    }
    while (e > 0 && isBlank(bytes[e - 1]))
        --e;
    return size_t(e);
}

// Writes exactly n bytes to dst. A NUL becomes a blank before any translation, so it never indexes
// the table.
void copyDisplayText(const uint8_t *bytes, size_t n, const uint8_t *toCp1251, char *dst)
{
    // Through a plain pointer (not a string's operator[], whose stores could for all the
    // compiler knows change the string itself), so it copies many at a time.
    if (isIdentityTable(toCp1251)) {
        for (size_t i = 0; i < n; ++i)
            dst[i] = char(bytes[i] == 0 ? uint8_t(' ') : bytes[i]);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        dst[i] = char(bytes[i] == 0 ? uint8_t(' ') : toCp1251[bytes[i]]);
}

// Every check comes before the first write to dest.
Status encodeValue(const FieldInfo &field, std::string_view value, int codePage, uint8_t *dest)
{
    const int len = field.length;
    switch (field.type) {
    case 'C': {
        // A first check on the caller's text, at one byte per character.
        if (value.size() > size_t(len))
            return dbferr::tooLong(field.name, value.size(), len);
        std::string stored;
        if (!fromCp1251(codePage, value, stored))
            return dbferr::notInCodePage(field.name, codePage);
        // Checked again after conversion, because a page such as UTF-8 stores a Cyrillic letter in
        // two bytes. A value that fits as characters can still overflow as bytes.
        if (stored.size() > size_t(len))
            return dbferr::tooLongInUtf8(field.name, stored.size(), len);
        // C text is left-aligned and padded with blanks to the full width.
        std::memset(dest, ' ', size_t(len));
        std::memcpy(dest, stored.data(), stored.size());
        return Status::ok();
    }
    case 'N':
    case 'F': {
        std::string_view text = ascii::trim(value);
        if (text.empty()) {
            // An all-blank numeric field reads back as Empty.
            std::memset(dest, ' ', size_t(len));
            return Status::ok();
        }
        Decimal d;
        if (!parseDecimal(text, d))
            return dbferr::notNumber(field.name, std::string(text));
        // Extra decimals are refused, not rounded: "1.25" fails for one decimal. "1.50" passes,
        // because its trailing zero was dropped.
        if (int(d.fraction.size()) > field.decimals)
            return dbferr::tooManyDecimals(field.name, std::string(text), field.decimals);
        std::string out;
        if (d.negative)
            out.push_back('-');
        // Rebuilt in a canonical form with exactly field.decimals decimals. For example, "-.5"
        // into N(7,2) becomes "-0.50" and is stored right-aligned as "  -0.50".
        out += d.integer.empty() ? "0" : d.integer;
        if (field.decimals > 0) {
            out.push_back('.');
            out += d.fraction;
            out.append(size_t(field.decimals) - d.fraction.size(), '0');
        }
        // The width check counts the sign, the leading "0" and the point.
        if (out.size() > size_t(len))
            return dbferr::numberTooWide(field.name, std::string(text), len, field.decimals);
        std::memset(dest, ' ', size_t(len));
        std::memcpy(dest + (len - int(out.size())), out.data(), out.size());
        return Status::ok();
    }
    case 'L': {
        std::string_view text = ascii::trim(value);
        uint8_t c;
        if (text.empty()) {
            // A blank is stored for the empty value. Like '?', it reads back through displayText
            // as "".
            c = ' ';
        } else if (text.size() != 1) {
            return dbferr::notLogical(field.name, std::string(text));
        } else {
            switch (text[0]) {
            case 'T':
            case 't':
            case 'Y':
            case 'y':
                c = 'T';
                break;
            case 'F':
            case 'f':
            case 'N':
            case 'n':
                c = 'F';
                break;
            case '?':
                c = '?';
                break;
            default:
                return dbferr::notLogical(field.name, std::string(text));
            }
        }
        std::memset(dest, ' ', size_t(len));
        dest[0] = c;
        return Status::ok();
    }
    case 'D': {
        std::string_view text = ascii::trim(value);
        if (text.empty()) {
            std::memset(dest, ' ', size_t(len));
            return Status::ok();
        }
        // A date is written only into an eight-wide field, and only as exactly eight digits.
        if (len != dbf::kDateLength || !validDate(text))
            return dbferr::notDate(field.name, std::string(text));
        std::memcpy(dest, text.data(), size_t(dbf::kDateLength));
        return Status::ok();
    }
    default: {
        // Any other type accepts only an empty value.
        if (!ascii::trim(value).empty())
            return dbferr::typeNotWritable(field.name, field.type);
        // Having any of the flag's bits set is enough to refuse.
        if (field.flags & dbf::kFlagAutoIncrement)
            return dbferr::autoIncrement(field.name);
        // The empty value of a type written in binary is zeros; of the others, blanks.
        const bool binary = field.type == dbf::kTypeInteger || field.type == dbf::kTypeCurrency ||
                            isFoxDouble(field) || field.type == dbf::kTypeDateTime ||
                            field.type == dbf::kTypeNullFlags ||
                            field.length == dbf::kBinaryMemoLength;
        // Width 4 is zeroed for any type not tested above. This covers a memo's int32 block
        // number, where 0 means none.
        std::memset(dest, binary ? 0 : ' ', size_t(len));
        return Status::ok();
    }
    }
}

} // namespace dbe
