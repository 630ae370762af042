#pragma once

// The encoding of field values inside a dBASE record: C text, N and F numbers in ASCII,
// L logicals, D dates, and the display text of each for the C API.

#include <cstdint>
#include <string>
#include <string_view>

#include "status.h"

namespace dbe {

struct FieldInfo
{
    std::string name;  // as stored (upper case by convention), without the NUL padding
    char type = 'C';   // type letter as stored
    int length = 0;    // width in the record, in bytes
    int decimals = 0;  // decimals of N and F, else 0
    int offset = 0;    // position in the record; byte 0 is the deleted flag, so >= 1
    uint8_t flags = 0; // Visual FoxPro's descriptor flags (system, nullable, autoincrement)
    // A nullable field's bit in the record's _NullFlags: the byte's place in the record and
    // the bit's mask; mask 0 when the field has none.
    int nullByte = 0;
    uint8_t nullMask = 0;
};

// How a stored value compares: as text, as a number (N, F, I, Y, a FoxPro double B, and T
// as the number YYYYMMDDhhmmss), or not at all (memos, the null flags).
enum class ValueKind { Text, Number, None };
ValueKind valueKind(const FieldInfo &field);

// The numeric value of a Number-kind field's bytes; false when it is empty or not a number.
bool storedNumber(const FieldInfo &field, const uint8_t *bytes, double &value);

enum class NumberKind { Empty, Value, Invalid };

// Reads a numeric field's bytes: all blanks (or NULs) -> Empty; leading and trailing
// blanks, a sign, digits, a '.' and decimals -> Value; a field overflowed with '*' ->
// Empty; anything else -> Invalid (value untouched).
NumberKind parseNumberKind(const uint8_t *bytes, int len, double &value);
// As above; false when the field is empty or not a number.
bool parseNumber(const uint8_t *bytes, int len, double &value);

// The display form of a stored value in 1251 (C without trailing blanks, N/F without
// surrounding blanks, "" for empty; L "T"/"F"/""; D "YYYYMMDD"/""; I a whole number;
// Y with four decimals; B (FoxPro) a number; T "YYYYMMDD hh:mm:ss"; _NullFlags ""; other
// types, memos' block numbers included, as text). `toCp1251` is the file's code page table.
void displayText(const FieldInfo &field, const uint8_t *bytes, const uint8_t *toCp1251,
                 std::string &out);
// The display form of an N or F field: a view into its bytes.
std::string_view numberDisplayText(const uint8_t *bytes, int len);
// The display form of a C field in two steps, for a caller that writes it into a buffer of
// its own: its length (the bytes without trailing blanks and NULs), then its text at dst,
// which has room for n bytes (NULs within as blanks, in 1251).
size_t displayTextLength(const uint8_t *bytes, int len);
void copyDisplayText(const uint8_t *bytes, size_t n, const uint8_t *toCp1251, char *dst);

// Encodes a 1251 value into `dest` (field.length bytes) in the file's code page. "" empties
// the field, for every type (a type this engine does not write gets its empty value; an
// autoincrement field is refused, as its number is the table's to give). Fails with
// DBE_RANGE (too long, too wide, too many decimals; too many bytes in UTF-8) or DBE_TYPE
// (not a number, logical or date; a character the code page lacks; a value for a type
// this engine does not write) naming the field; dest is then untouched.
Status encodeValue(const FieldInfo &field, std::string_view value, int codePage, uint8_t *dest);

} // namespace dbe
