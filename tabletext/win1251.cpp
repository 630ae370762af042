#include "win1251.h"

#include <cstring>

#include "utf8.h"

namespace win1251 {

namespace {

// The UTF-8 bytes of every byte, 1 to 3 of them, padded to 4 so that one fixed-size copy
// serves every byte.
struct Utf8Table
{
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};

    constexpr Utf8Table()
    {
        for (int b = 0; b < 256; ++b)
            length[std::size_t(b)] = std::uint8_t(
                utf8::encode(toUnicode(std::uint8_t(b)), bytes[std::size_t(b)].data()));
    }
};

constexpr Utf8Table kUtf8;

} // namespace

char *writeUtf8(char *dst, std::string_view text)
{
    // Without a branch on the length: names mix Cyrillic letters with blanks and digits,
    // and a branch per byte would be mispredicted all the time. The copies of four bytes
    // are why a caller leaves kUtf8WriteSlack.
    for (const char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        std::memcpy(dst, kUtf8.bytes[b].data(), 4);
        dst += kUtf8.length[b];
    }
    return dst;
}

void appendUtf8(std::string_view text, std::string &out)
{
    const std::size_t start = out.size();
    out.resize(start + text.size() * kUtf8PerByte + kUtf8WriteSlack);
    char *end = writeUtf8(out.data() + start, text);
    out.resize(std::size_t(end - out.data()));
}

std::string toUtf8(std::string_view text)
{
    std::string out;
    appendUtf8(text, out);
    return out;
}

bool fromUtf8(std::string_view utf8, std::string &out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const std::size_t n = utf8.size();
    std::string result;
    result.reserve(n);
    for (std::size_t i = 0; i < n;) {
        char32_t cp;
        const std::size_t length = utf8::decode(p, n, i, cp);
        const int b = length ? fromUnicode(cp) : -1;
        if (b < 0)
            return false;
        result.push_back(char(b));
        i += length;
    }
    out = std::move(result);
    return true;
}

} // namespace win1251
