#pragma once

// UTF-8, the encoding of file names on the disk, of CSV files and of the terminal, one
// character at a time. Well-formed means as Unicode has it: the shortest form, no
// surrogate, nothing past U+10FFFF. Every reader and writer of UTF-8 in the system goes
// through these two functions.

#include <cstddef>
#include <cstdint>
#include <string>

namespace utf8 {

inline constexpr char32_t kLastCodePoint = 0x10FFFF;
inline constexpr char32_t kFirstSurrogate = 0xD800;
inline constexpr char32_t kLastSurrogate = 0xDFFF;

// The length (1 to 4) of the well-formed character that starts at text[i] of n bytes, its
// code point in cp; 0 when the bytes there are not one (a stray continuation byte, a
// character cut short, an overlong form, a surrogate, a value past Unicode).
inline constexpr std::size_t decode(const unsigned char *text, std::size_t n, std::size_t i,
                                    char32_t &cp)
{
    const unsigned char lead = text[i];
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t length;
    char32_t least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (length > n - i)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((text[i + k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (text[i + k] & 0x3F);
    }
    if (cp < least || cp > kLastCodePoint || (cp >= kFirstSurrogate && cp <= kLastSurrogate))
        return 0;
    return length;
}

// Writes the UTF-8 form of a code point (at most kLastCodePoint) at dst, which has room
// for 4 bytes, and returns how many it wrote.
inline constexpr std::size_t encode(char32_t cp, char *dst)
{
    if (cp < 0x80) {
        dst[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        dst[0] = char(0xC0 | (cp >> 6));
        dst[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        dst[0] = char(0xE0 | (cp >> 12));
        dst[1] = char(0x80 | ((cp >> 6) & 0x3F));
        dst[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    dst[0] = char(0xF0 | (cp >> 18));
    dst[1] = char(0x80 | ((cp >> 12) & 0x3F));
    dst[2] = char(0x80 | ((cp >> 6) & 0x3F));
    dst[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// Appends the UTF-8 form of a code point to out.
inline void append(std::string &out, char32_t cp)
{
    char bytes[4];
    out.append(bytes, encode(cp, bytes));
}

} // namespace utf8
