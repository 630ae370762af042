#pragma once

// The 1251 form of a UTF-8 text that a test writes readably, by the conversion every layer
// uses (tabletext). A character that 1251 lacks fails the test that asked.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "win1251.h"

namespace testtext {

inline std::string cp1251(std::string_view utf8)
{
    std::string out;
    if (!win1251::fromUtf8(utf8, out))
        ADD_FAILURE() << "not a 1251 text: " << utf8;
    return out;
}

} // namespace testtext
