#pragma once

// The engine's one grammar for numbers written as text: in statements, in parameter text,
// in the N and F fields of a table. The same in every locale (a host may have set one with
// a decimal comma), and narrower than the C library's: no exponents, no hexadecimal, no
// "nan" or "inf".
//
//   number := [blanks] [ '+' | '-' ] digits [ '.' [digits] ] [blanks]
//           | [blanks] [ '+' | '-' ] '.' digits [blanks]
//
// Blanks are spaces (and, in a field, NULs); the sign stands right before the digits.

#include <cstdint>
#include <string>
#include <string_view>

namespace dbe {

// The value of a number written by the grammar above, rounded to the nearest double; false
// (value untouched) for anything else, "" and blanks included.
bool parseNumberText(std::string_view text, double &value);

// A number as the shortest text of at most `precision` significant digits that reads back
// by the grammar above where it can: "12.5", "-3", "0.0001"; a magnitude too large or too
// small for that is written with an exponent ("1e+20").
std::string numberText(double value, int precision = 15);

// A whole number scaled down by 10^decimals, written with exactly that many decimals
// ("123456", 4 -> "12.3456"). For fixed-point fields (currency).
std::string scaledIntegerText(int64_t value, int decimals);

} // namespace dbe
