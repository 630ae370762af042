#pragma once

// Windows Cyrillic, code page 1251: the text of the directory table, of the settings file
// and of everything that crosses the engine's API. Its characters, its letters' case and
// its conversion to and from UTF-8 are written here once; the layers above add only their
// own face (QString in common, the positions of faults in telbase's input).
//
// Byte 0x98, which the code page leaves unassigned, stands for U+0098 both ways, so every
// byte survives a round trip through Unicode.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace win1251 {

// The bytes from kFirstLetter on are А..я in alphabetical order, without Ё and ё.
inline constexpr std::uint8_t kFirstLetter = 0xC0;
inline constexpr char16_t kFirstLetterCode = 0x0410;
inline constexpr int kLetterRun = 64;

// The code points of the bytes 0x80..0xFF; the lower half is ASCII.
inline constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0xC0: А..я
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The code point of a byte.
inline constexpr char16_t toUnicode(std::uint8_t b)
{
    return b < 0x80 ? char16_t(b) : kHighHalf[b - 0x80];
}

// The byte of a code point, or -1 when the code page has none.
inline constexpr int fromUnicode(char32_t cp)
{
    if (cp < 0x80)
        return int(cp);
    // А..я is one run, the commonest case by far.
    if (cp >= kFirstLetterCode && cp < char32_t(kFirstLetterCode + kLetterRun))
        return int(kFirstLetter + (cp - kFirstLetterCode));
    for (int i = 0; i < kFirstLetter - 0x80; ++i) {
        if (kHighHalf[std::size_t(i)] == cp)
            return 0x80 + i;
    }
    return -1;
}

// ---- Letter case ----------------------------------------------------------------------
// Latin A..Z, Russian А..Я and the code page's other Cyrillic letters (Ё, Ђ, Ѓ, Љ, Њ, Ќ,
// Ћ, Џ, Ў, Ј, Ґ, Є, Ї, І, Ѕ) have a lower-case form; every other byte is its own.

namespace detail {

// The Cyrillic letters outside the runs А..Я and а..я, as (upper, lower) pairs.
inline constexpr std::pair<std::uint8_t, std::uint8_t> kOtherLetters[] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
    {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
    {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
};
inline constexpr int kCaseDistance = 0x20; // 'a' - 'A', and а - А

constexpr std::array<std::uint8_t, 256> caseTable(bool toLower)
{
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[std::size_t(b)] = std::uint8_t(b);
    auto pair = [&](int upper, int lower) {
        if (toLower)
            t[std::size_t(upper)] = std::uint8_t(lower);
        else
            t[std::size_t(lower)] = std::uint8_t(upper);
    };
    for (int b = 'A'; b <= 'Z'; ++b)
        pair(b, b + kCaseDistance);
    for (int b = kFirstLetter; b < kFirstLetter + kLetterRun / 2; ++b)
        pair(b, b + kCaseDistance);
    for (const auto &[upper, lower] : kOtherLetters)
        pair(upper, lower);
    return t;
}

} // namespace detail

// Byte -> its lower-case byte, and -> its upper-case byte.
inline constexpr std::array<std::uint8_t, 256> kLower = detail::caseTable(true);
inline constexpr std::array<std::uint8_t, 256> kUpper = detail::caseTable(false);

inline constexpr std::uint8_t lower(std::uint8_t b)
{
    return kLower[b];
}
inline constexpr std::uint8_t upper(std::uint8_t b)
{
    return kUpper[b];
}

// ---- UTF-8 ----------------------------------------------------------------------------

// A text's UTF-8 form needs at most this many bytes per byte of 1251 text...
inline constexpr std::size_t kUtf8PerByte = 3;
// ...and writeUtf8 this many more at the end of its output.
inline constexpr std::size_t kUtf8WriteSlack = 1;

// Writes the UTF-8 form of a text at dst and returns where it ends. dst has room for
// kUtf8PerByte bytes per byte of text and kUtf8WriteSlack more. Fast: one table look-up
// and one fixed-size copy per byte.
char *writeUtf8(char *dst, std::string_view text);
// Appends the UTF-8 form of a text to out.
void appendUtf8(std::string_view text, std::string &out);
// The UTF-8 form of a text; every byte has one.
std::string toUtf8(std::string_view text);

// The 1251 form of a UTF-8 text; false, out unchanged, when the text is not well-formed
// UTF-8 or holds a character the code page lacks. NUL converts like any other character.
bool fromUtf8(std::string_view utf8, std::string &out);

} // namespace win1251
