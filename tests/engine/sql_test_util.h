#pragma once

// Helpers for the statement tests: Russian text written as UTF-8 in the test and turned
// into 1251, and records of tiny directory tables written from rows of such values.

#include <cstdint>
#include <string>
#include <vector>

#include "codepage.h"
#include "engine_fixture.h"
#include "tinydbf.h"

namespace dbetest {

// UTF-8 -> 1251 for ASCII and the Russian letters (А..я, Ё, ё), all the tests need.
inline std::string cp1251(const std::string &utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = uint8_t(utf8[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        const unsigned cp = ((c & 0x1Fu) << 6) | (uint8_t(utf8[i + 1]) & 0x3Fu);
        i += 2;
        if (cp >= 0x410 && cp <= 0x44F)
            out += char(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            out += char(0xA8);
        else if (cp == 0x451)
            out += char(0xB8);
        else
            out += '?';
    }
    return out;
}

// One record from values written as UTF-8 in the test, stored in the file's code page.
inline std::string textRecord(const std::vector<tinydbf::FieldDef> &fields,
                              const std::vector<std::string> &values, bool deleted = false,
                              int codePage = dbe::kCodePage1251)
{
    std::vector<std::string> stored;
    for (const std::string &value : values) {
        std::string v = cp1251(value);
        if (codePage != dbe::kCodePage1251) {
            std::string converted;
            dbe::fromCp1251(codePage, v, converted);
            v = converted;
        }
        stored.push_back(v);
    }
    return tinydbf::record(fields, stored, deleted);
}

} // namespace dbetest
