#pragma once

// The case of ASCII letters alone, for names that are ASCII by their format (field names,
// keywords, code page names): any other byte is left as it is.

#include <cstddef>
#include <string_view>

namespace ascii {

inline constexpr int kCaseDistance = 'a' - 'A';

inline constexpr char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - kCaseDistance) : c;
}
inline constexpr char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + kCaseDistance) : c;
}

// True when the texts are equal but for the case of ASCII letters.
inline constexpr bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The text without the blanks and tabs around it.
inline constexpr std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace ascii
