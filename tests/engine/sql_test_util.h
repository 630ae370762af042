#pragma once

// Helpers for the statement tests: Russian text written as UTF-8 in the test and turned
// into 1251, and records of tiny directory tables written from rows of such values.

#include <cstdint>
#include <string>
#include <vector>

#include "codepage.h"
#include "cp1251text.h"
#include "engine_fixture.h"
#include "tinydbf.h"

namespace dbetest {

using testtext::cp1251;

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
