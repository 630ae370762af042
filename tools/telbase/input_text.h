#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace telbase {

// The tool's own text is UTF-8 (CSV files, the command line, the terminal); the engine's
// is code page 1251. The conversions themselves are tabletext's (win1251.h); here is what
// the tool adds to read its input: where and why a text does not convert, and which of
// the two encodings a file is in.

// Where and why a UTF-8 text does not convert.
struct Cp1251Failure
{
    enum Kind { None, InvalidUtf8, NotInCodePage };
    Kind kind = None;
    std::size_t offset = 0; // byte offset in the UTF-8 input
    char32_t codePoint = 0; // the character, for NotInCodePage
};

// Appends the 1251 form of utf8 to out. Returns a failure (kind != None) at the first
// character that is not valid UTF-8 or that the code page cannot hold; NUL counts as one
// that it cannot hold, since the engine takes NUL-terminated text. out then holds the
// text up to that point.
Cp1251Failure appendUtf8AsCp1251(std::string_view utf8, std::string &out);

// Which code page each line of a file is in. A line whose bytes past ASCII form UTF-8
// characters is UTF-8; one of whose bytes most form none is code page 1251, whose Cyrillic
// text only by chance holds a pair that looks like a UTF-8 character. A line of which most
// form characters is UTF-8 with faults, for the reader to report where they are; a line of
// ASCII alone is either. Lines are counted
// from 1 as the CSV reader counts them (CRLF, LF or a lone CR ends one). A file whose
// lines are in both (a spreadsheet's 1251 rows pasted under UTF-8 ones, or the other way
// round) can be read right in neither: each part would turn into the other's nonsense.
struct LineCodePages
{
    std::size_t firstLine = 0; // the first line with text past ASCII; 0 when there is none
    bool firstIsUtf8 = true;   // that line's code page: UTF-8, else 1251
    std::size_t otherLine = 0; // the first line in the other code page; 0 when there is none
};
LineCodePages lineCodePages(std::string_view bytes);

// The UTF-8 text of a single character, for messages ("'ẞ' (U+1E9E)").
std::string describeCharacter(char32_t codePoint);

} // namespace telbase
