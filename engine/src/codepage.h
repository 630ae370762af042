#pragma once

// Code pages of table text. Text crosses the C API in Windows Cyrillic 1251; a table file
// stores it in its own code page, told by its language driver byte or a .cpg file beside it.
// The single-byte code pages are converted a byte at a time through tables; UTF-8 text is
// converted into 1251 before anything else reads it (utf8To1251InPlace).

#include <cstdint>
#include <string>
#include <string_view>

namespace dbe {

constexpr int kCodePage1251 = 1251;
constexpr int kCodePage866 = 866;
constexpr int kCodePageUtf8 = 65001;

// 256-entry tables (static storage) mapping a byte of the given code page to 1251 and
// back: 866's are dos866's, any other code page maps as 1251 (identity), and so does UTF-8:
// its text has been turned into 1251 before these tables see it. In the table from 1251, a
// byte that the target code page cannot hold maps to 0 (byte 0 itself maps to 0).
const uint8_t *toCp1251Table(int codePage);
const uint8_t *fromCp1251Table(int codePage);
// True when `table` (one of the above) maps every byte to itself.
bool isIdentityTable(const uint8_t *table);

// The code page a language driver byte names, or 0 when the byte names none we know.
int codePageOfLanguageDriver(uint8_t ldid);
// The code page a language driver byte stands for in the dBASE and FoxPro lists, whether or
// not this engine reads it (0x57 is 1252, 0x03 is 1252, 0x01 is 437, ...); 0 when unknown.
int codePageNamedByLanguageDriver(uint8_t ldid);
// The code page named by the text of a .cpg file, as other tools spell it: "UTF-8", "utf8",
// "65001"; "1251", "CP1251", "Windows-1251", "ANSI 1251"; "866", "CP866", "IBM866",
// "OEM 866". 0 when it names none we read (another code page, or no text at all).
int codePageOfCpgText(std::string_view text);

// Converts 1251 text into the code page (UTF-8 takes up to three bytes a character); false
// (out unchanged) when a character cannot be stored there.
bool fromCp1251(int codePage, std::string_view in, std::string &out);

// Converts UTF-8 text of `length` bytes in place into 1251 and pads it with blanks to its
// length (1251 never needs more bytes than UTF-8). A character 1251 lacks, and a byte that
// is not part of well-formed UTF-8 (a character cut at the field's end), become '?'.
// Returns how many characters became '?' that way. NUL bytes stay as they are.
size_t utf8To1251InPlace(uint8_t *text, size_t length);

} // namespace dbe
