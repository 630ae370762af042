/*
 * Turns one CSV cell into the code page 1251 value the engine stores for a field, or into a
 * message saying why it cannot. convertCell sends number fields (types N and F) to convertNumber,
 * which checks sign, digits and fraction and rewrites the number in a short form, and every other
 * type to convertText, which converts UTF-8 input to 1251 and, for C fields, drops trailing blanks
 * and checks the length. Each returns an empty string on success with the value in out; out is
 * cleared first, and after a failure it may hold a partial or refused value.
 */
#include "field_values.h"

#include "ascii.h"
#include "input_text.h"
#include "messages.h"
#include "win1251.h"

namespace telbase {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number: optional sign, digits, and for decimals > 0 an optional fraction of at most
// that many digits. Written back without "+" and leading zeros, as the field stores it.
std::string convertNumber(const dbe_field_desc &field, std::string_view cell, bool utf8,
                          std::string &out)
{
    const std::string_view text = ascii::trim(cell);
    out.clear();
    // A blank or all-blank cell is accepted and stores an empty value.
    if (text.empty())
        return {};
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    std::string_view intPart = text.substr(intStart, i - intStart);
    std::string_view fraction;
    // The dot is read only when the field has decimals; with decimals 0 it stays unread, so "1.5"
    // fails the end-of-text check below.
    if (i < text.size() && text[i] == '.' && field.decimals > 0) {
        const std::size_t fracStart = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        fraction = text.substr(fracStart, i - fracStart);
    }
    // The whole text must be read, with at least one digit on either side of the dot, and no more
    // fraction digits than the field holds: "-" or "." alone fails, ".5" passes, and "1.234" fails
    // when decimals is 2.
    const bool wellFormed = i == text.size() && (!intPart.empty() || !fraction.empty()) &&
                            int(fraction.size()) <= field.decimals;
    if (!wellFormed) {
        // The message shows the cell untrimmed, converted to UTF-8 when it was read as 1251.
        const std::string shown = utf8 ? std::string(cell) : win1251::toUtf8(cell);
        if (field.decimals == 0)
            return msg::notWholeNumber(field.name, shown);
        return msg::notNumber(field.name, shown, field.decimals);
    }
    // Keeps one zero: "007" becomes "7", "000" becomes "0".
    while (intPart.size() > 1 && intPart.front() == '0')
        intPart.remove_prefix(1);
    // A number that is zero in every digit loses its sign: "-0.00" gives intPart "0" and fraction
    // "00", both all zeros, so it is written "0.00".
    const bool zero = intPart.find_first_not_of('0') == std::string_view::npos &&
                      fraction.find_first_not_of('0') == std::string_view::npos;
    if (negative && !zero)
        out.push_back('-');
    // An empty integer part is written as 0, so ".5" becomes "0.5".
    out.append(intPart.empty() ? std::string_view("0") : intPart);
    if (!fraction.empty()) {
        out.push_back('.');
        out.append(fraction);
    }
    // The field stores the number right-aligned, with all its decimals.
    const std::size_t intChars = out.size() - (fraction.empty() ? 0 : fraction.size() + 1);
    // The width counts every decimal the field has, even unwritten ones: with decimals 2, "-12.5"
    // gives out "-12.5", intChars 3 and width 3 + 3 = 6, which must not exceed field.length.
    const std::size_t width = intChars + (field.decimals > 0 ? std::size_t(field.decimals) + 1 : 0);
    if (width > std::size_t(field.length))
        return msg::numberTooWide(field.name, text, field.length);
    return {};
}

std::string convertText(const dbe_field_desc &field, std::string_view cell, bool utf8,
                        std::string &out)
{
    out.clear();
    if (utf8) {
        const Cp1251Failure failure = appendUtf8AsCp1251(cell, out);
        if (failure.kind == Cp1251Failure::InvalidUtf8)
            return msg::invalidUtf8(field.name);
        if (failure.kind == Cp1251Failure::NotInCodePage)
            return msg::notInCodePage(field.name, failure.codePoint);
    } else {
        // Without UTF-8 the bytes are taken as 1251 already; only NUL is refused, reported as code
        // point 0.
        if (cell.find('\0') != std::string_view::npos)
            return msg::notInCodePage(field.name, 0);
        out.assign(cell);
    }
    // Only C fields lose trailing blanks and have their length checked here; other text types keep
    // the value as converted.
    if (field.type == 'C') {
        // The field pads with blanks, so trailing blanks are not part of the value.
        std::size_t end = out.size();
        while (end > 0 && out[end - 1] == ' ')
            --end;
        out.resize(end);
        // The length is counted in 1251 bytes, one per character.
        if (out.size() > std::size_t(field.length))
            return msg::textTooLong(field.name, out.size(), field.length);
    }
    return {};
}

} // namespace

std::string convertCell(const dbe_field_desc &field, std::string_view cell, bool utf8,
                        std::string &out)
{
    if (field.type == 'N' || field.type == 'F') {
        // Digits and signs are the same bytes in UTF-8 and 1251; anything else is refused.
        return convertNumber(field, cell, utf8, out);
    }
    return convertText(field, cell, utf8, out);
}

} // namespace telbase
