/*
 * Reads the tool's input text in its two code pages. lineCodePages judges each line by whether its
 * bytes past ASCII decode as UTF-8, appendUtf8AsCp1251 converts UTF-8 to 1251 and stops at the
 * first character it cannot convert, and describeCharacter formats one character for messages.
 * Both scanners pass ASCII bytes at once and hand the rest to utf8::decode, where a length of 0
 * marks a byte that starts no character.
 */
#include "input_text.h"

#include <cstdio>

#include "utf8.h"
#include "win1251.h"

namespace telbase {

LineCodePages lineCodePages(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    LineCodePages pages;
    std::size_t line = 1;
    // Of the line being read: characters past ASCII, and bytes that form none.
    std::size_t characters = 0, faults = 0;
    // A line is judged only when it had bytes past ASCII; it is UTF-8 when characters outnumber
    // faults, so 3 characters and 1 fault is UTF-8, 1 and 1 is 1251. The counters then reset for
    // the next line.
    auto endLine = [&] {
        if (characters + faults > 0) {
            const bool valid = characters > faults;
            if (pages.firstLine == 0) {
                pages.firstLine = line;
                pages.firstIsUtf8 = valid;
            } else if (pages.otherLine == 0 && valid != pages.firstIsUtf8) {
                pages.otherLine = line;
            }
        }
        characters = faults = 0;
        ++line;
    };
    // The scan stops at the first line found in the other code page, since nothing after it
    // changes the result.
    for (std::size_t i = 0; i < n && pages.otherLine == 0;) {
        const unsigned char c = p[i];
        if (c == '\n' || c == '\r') {
            // CRLF is one break; a lone CR or LF is one each.
            i += c == '\r' && i + 1 < n && p[i + 1] == '\n' ? 2 : 1;
            endLine();
            continue;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t len = utf8::decode(p, n, i, cp);
        // A fault skips a single byte, so the next byte is tried as the start of a character.
        if (len == 0) {
            ++faults;
            ++i;
        } else {
            ++characters;
            i += len;
        }
    }
    // Judges a last line that has no break after it; after a final break the counters are empty
    // and this does nothing but count.
    if (pages.otherLine == 0)
        endLine();
    return pages;
}

Cp1251Failure appendUtf8AsCp1251(std::string_view utf8, std::string &out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            // NUL is reported as not in the code page, with code point 0 and its offset.
            if (c == 0)
                return {Cp1251Failure::NotInCodePage, i, 0};
            out.push_back(char(c));
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t len = utf8::decode(p, n, i, cp);
        // The offset is that of the first byte of the bad sequence; out keeps what was converted
        // before it.
        if (len == 0)
            return {Cp1251Failure::InvalidUtf8, i, 0};
        const int b = win1251::fromUnicode(cp);
        if (b < 0)
            return {Cp1251Failure::NotInCodePage, i, cp};
        out.push_back(char(b));
        i += len;
    }
    return {};
}

std::string describeCharacter(char32_t cp)
{
    std::string out;
    // Control characters are named by their number alone.
    if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) {
        out.push_back('\'');
        utf8::append(out, cp);
        out += "' ";
    }
    char code[16];
    // At least four hex digits; code points above U+FFFF show five or six.
    std::snprintf(code, sizeof code, "(U+%04X)", unsigned(cp));
    out += code;
    return out;
}

} // namespace telbase
