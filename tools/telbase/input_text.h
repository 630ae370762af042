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

// How a file's bytes read best, judged from its first kEncodingEvidence non-ASCII
// characters (or the bytes that form none): enough to tell, and cheap for a file of any
// size. Valid UTF-8 is UTF-8. Text in code page 1251 is almost never valid UTF-8, and
// only by chance holds a byte pair that looks like a UTF-8 character, so bytes of which
// most non-ASCII ones do not form UTF-8 are 1251. Bytes of which most do are UTF-8 with
// faults, left for the reader to report where they are, rather than misread as a whole;
// so are faults past the bytes judged.
enum class TextGuess { Utf8, Cp1251, DamagedUtf8 };
inline constexpr std::size_t kEncodingEvidence = 4096;
TextGuess guessTextEncoding(std::string_view bytes);

// The UTF-8 text of a single character, for messages ("'ẞ' (U+1E9E)").
std::string describeCharacter(char32_t codePoint);

} // namespace telbase
