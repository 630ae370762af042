#pragma once

// Parameterised tests' names for cases given by a short text: GoogleTest takes only
// letters, digits and underscores, and ctest shows the name on each test's line.

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace testtext {

// Letters and digits stay as they are; every other character becomes a word ("Blank",
// "Minus", "LF", a byte outside ASCII its hexadecimal "xC8"), the pieces joined by
// underscores: "utf-8\n" is utf_Minus_8_LF, " 12" Blank_12, the empty text Empty.
inline std::string paramName(std::string_view text)
{
    if (text.empty())
        return "Empty";
    std::string out;
    bool inWord = false; // the last piece was a run of letters and digits
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80 && std::isalnum(c)) {
            if (!out.empty() && !inWord)
                out += '_';
            out += ch;
            inWord = true;
            continue;
        }
        std::string word;
        switch (c) {
        case ' ':
            word = "Blank";
            break;
        case '\t':
            word = "Tab";
            break;
        case '\n':
            word = "LF";
            break;
        case '\r':
            word = "CR";
            break;
        case '-':
            word = "Minus";
            break;
        case '+':
            word = "Plus";
            break;
        case '.':
            word = "Dot";
            break;
        case ',':
            word = "Comma";
            break;
        case ';':
            word = "Semicolon";
            break;
        case ':':
            word = "Colon";
            break;
        case '_':
            word = "Underscore";
            break;
        case '$':
            word = "Dollar";
            break;
        case '%':
            word = "Percent";
            break;
        case '\'':
            word = "Quote";
            break;
        case '"':
            word = "DoubleQuote";
            break;
        case '(':
            word = "Open";
            break;
        case ')':
            word = "Close";
            break;
        case '=':
            word = "Equals";
            break;
        case '*':
            word = "Star";
            break;
        case '/':
            word = "Slash";
            break;
        case '\\':
            word = "Backslash";
            break;
        case '!':
            word = "Bang";
            break;
        case '?':
            word = "Question";
            break;
        case '#':
            word = "Hash";
            break;
        case '@':
            word = "At";
            break;
        case '&':
            word = "Ampersand";
            break;
        case '<':
            word = "Less";
            break;
        case '>':
            word = "Greater";
            break;
        default: {
            char hex[4];
            std::snprintf(hex, sizeof hex, "x%02X", c);
            word = hex;
        }
        }
        if (!out.empty())
            out += '_';
        out += word;
        inWord = false;
    }
    return out;
}

// A phrase's words joined by underscores, everything but ASCII letters and digits dropped:
// "an empty table, allowed" is an_empty_table_allowed, "'0' is not a share" 0_is_not_a_share.
inline std::string phraseName(std::string_view phrase)
{
    std::string out;
    bool gap = false;
    for (const char ch : phrase) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80 && std::isalnum(c)) {
            if (gap && !out.empty())
                out += '_';
            out += ch;
            gap = false;
        } else {
            gap = true;
        }
    }
    return out.empty() ? "Empty" : out;
}

} // namespace testtext
