#pragma once

// DOS Cyrillic, code page 866, as some older tables store their text: its upper half
// against the 1251 bytes of the same characters. ASCII is the same in both.

#include <array>
#include <cstdint>

namespace dos866 {

namespace detail {

constexpr std::array<std::uint8_t, 256> toWin1251()
{
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[std::size_t(i)] = std::uint8_t(i);
    for (int i = 0; i < 32; ++i) {
        t[std::size_t(0x80 + i)] = std::uint8_t(0xC0 + i); // А..Я
        t[std::size_t(0xA0 + i)] = std::uint8_t(0xE0 + i); // а..п, then pseudographics
    }
    for (int i = 0; i < 16; ++i)
        t[std::size_t(0xE0 + i)] = std::uint8_t(0xF0 + i); // р..я
    for (int i = 0xB0; i <= 0xDF; ++i)
        t[std::size_t(i)] = '?'; // box drawing: 1251 has none
    // Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ nbsp
    constexpr std::uint8_t kLastRow[16] = {0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2,
                                           0xB0, 0x95, 0xB7, '?',  0xB9, 0xA4, '?',  0xA0};
    for (int i = 0; i < 16; ++i)
        t[std::size_t(0xF0 + i)] = kLastRow[i];
    return t;
}

constexpr std::array<std::uint8_t, 256> fromWin1251(const std::array<std::uint8_t, 256> &to)
{
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 128; ++i)
        t[std::size_t(i)] = std::uint8_t(i);
    for (int i = 128; i < 256; ++i) {
        const std::uint8_t c = to[std::size_t(i)];
        if (c >= 128 && t[c] == 0)
            t[c] = std::uint8_t(i);
    }
    return t;
}

} // namespace detail

// 866 byte -> 1251 byte; '?' where 1251 has no such character (box drawing).
inline constexpr std::array<std::uint8_t, 256> kToWin1251 = detail::toWin1251();
// 1251 byte -> 866 byte; 0 where 866 has no such character (byte 0 itself maps to 0).
inline constexpr std::array<std::uint8_t, 256> kFromWin1251 = detail::fromWin1251(kToWin1251);

} // namespace dos866
