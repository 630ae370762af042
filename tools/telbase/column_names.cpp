/*
 * Maps the names a CSV header may use for a table's columns to field indices. The constructor
 * stores each field's own name and, for a field that matches a directory definition, that
 * definition's viewer and editor titles as well, all in one comparable code page 1251 form. field
 * brings a header cell into the same form and returns the index stored with the first equal entry.
 */
#include "column_names.h"

#include <algorithm>
#include <cstdint>

#include "directory_table.h"
#include "input_text.h"
#include "win1251.h"

namespace telbase {

namespace {

constexpr char kNoBreakSpace1251 = '\xA0';

bool isBlank(char c)
{
    // 0xA0 is the no-break space in code page 1251 and counts as a blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == kNoBreakSpace1251;
}

// The form in which two names compare: one blank for each run of blanks, none around,
// lower case.
std::string comparable(std::string_view cp1251)
{
    std::string out;
    bool blank = false;
    for (const char c : cp1251) {
        if (isBlank(c)) {
            // A run of blanks is recorded only once something has been written, and the single
            // space is added only in front of the next character, so blanks at either end vanish:
            // "  Foo \t Bar " becomes "foo bar".
            blank = !out.empty();
            continue;
        }
        if (blank)
            out.push_back(' ');
        blank = false;
        out.push_back(char(win1251::lower(std::uint8_t(c))));
    }
    return out;
}

std::string fromUtf8(std::string_view utf8)
{
    std::string out;
    // A name the code page cannot hold names no field; what converted is enough to say so.
    appendUtf8AsCp1251(utf8, out);
    return out;
}

} // namespace

ColumnNames::ColumnNames(const std::vector<dbe_field_desc> &fields)
{
    for (std::size_t f = 0; f < fields.size(); ++f) {
        // A field's own name is stored before its titles, and entries keep the order of the
        // fields.
        m_names.emplace_back(comparable(fields[f].name), int(f));
        for (std::size_t d = 0; d < directory_table::kFields.size(); ++d) {
            if (comparable(fields[f].name) != comparable(directory_table::kFields[d].name))
                continue;
            const directory_table::FieldDefinition &definition = directory_table::kFields[d];
            // The titles are UTF-8 and are converted to 1251 first, so they compare in the same
            // form as the field names.
            m_names.emplace_back(comparable(fromUtf8(definition.viewerTitle)), int(f));
            m_names.emplace_back(comparable(fromUtf8(definition.editorTitle)), int(f));
        }
    }
}

int ColumnNames::field(std::string_view cell, bool utf8) const
{
    std::string cp1251;
    if (utf8) {
        // A cell with characters that code page 1251 cannot hold names no field.
        if (appendUtf8AsCp1251(cell, cp1251).kind != Cp1251Failure::None)
            return -1;
    } else {
        cp1251.assign(cell);
    }
    const std::string name = comparable(cp1251);
    const auto it = std::find_if(m_names.begin(), m_names.end(),
                                 [&](const auto &entry) { return entry.first == name; });
    // When two fields share a comparable name, the entry stored first decides which index is
    // returned.
    return it == m_names.end() ? -1 : it->second;
}

} // namespace telbase
