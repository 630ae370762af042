#include "number_text.h"

#include <charconv>

namespace dbe {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isBlank(char c)
{
    return c == ' ' || c == '\0';
}

} // namespace

bool parseNumberText(std::string_view text, double &value)
{
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    std::string_view t = text.substr(b, e - b);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // Checked here first: from_chars alone would take "inf", "nan" and a number's head.
    size_t i = 0, digits = 0;
    while (i < t.size() && isDigit(t[i]))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i]))
            ++i, ++digits;
    }
    if (digits == 0 || i != t.size())
        return false;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    // Out of range (more than 300 digits) is the one failure left; such a text is no value.
    if (ec != std::errc() || end != t.data() + t.size())
        return false;
    value = negative ? -v : v;
    return true;
}

std::string numberText(double value, int precision)
{
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string scaledIntegerText(int64_t value, int decimals)
{
    const bool negative = value < 0;
    // In unsigned arithmetic, so the most negative value has a magnitude too.
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
    std::string digits(buf, end);
    if (digits.size() <= size_t(decimals))
        digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
    std::string out = negative ? "-" : "";
    out.append(digits, 0, digits.size() - size_t(decimals));
    if (decimals > 0) {
        out += '.';
        out.append(digits, digits.size() - size_t(decimals), std::string::npos);
    }
    return out;
}

} // namespace dbe
