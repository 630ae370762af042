#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbengine.h"

namespace telbase {

// The names by which a CSV header may name a table's columns: each field's own name, and
// for the directory's seven fields also the column titles that the viewer and the editor
// show over them ("ФИО", "№ кабинета", "Кабинет", ...). A name matches in any letter case
// (Latin or Cyrillic), with blanks around it and any run of blanks or line breaks inside
// it taken as one blank.
class ColumnNames
{
public:
    explicit ColumnNames(const std::vector<dbe_field_desc> &fields);

    // The index in fields of the field that a header cell names, or -1 when none.
    // cell is UTF-8 (utf8 = true) or code page 1251.
    int field(std::string_view cell, bool utf8) const;

private:
    std::vector<std::pair<std::string, int>> m_names; // comparable 1251 form, field index
};

} // namespace telbase
