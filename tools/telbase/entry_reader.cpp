/*
 * Reads a table's live entries either through a select statement's cursor or, when the path cannot
 * be quoted in a statement, record by record through the table handle. start() decides which: it
 * leaves m_cursor empty for such paths, and total(), next() and text() each branch on m_cursor.
 * next() must come before the first text(), since the cursor row starts at -1.
 * findDirectoryColumns and readDirectoryEntry map the directory's fields onto a table's columns by
 * name and read one entry through the reader.
 */
#include "entry_reader.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ascii.h"

namespace telbase {

namespace {

// A statement can name the table when its path needs no quoting. Statement and path are
// both 1251, so a Cyrillic path is named as it is.
bool plainPath(std::string_view path)
{
    // A single quote would end the quoted name and control bytes are refused; bytes 0x80 and up,
    // such as Cyrillic letters, pass.
    for (const char c : path) {
        if (c == '\'' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

} // namespace

EntryReader::EntryReader(dbe_engine *engine, dbe_table *table, std::string path1251)
    : m_engine(engine), m_table(table), m_path(std::move(path1251))
{
}

int EntryReader::start()
{
    // Not an error: m_cursor stays empty and the reader falls back to the table handle.
    if (!plainPath(m_path))
        return DBE_OK;
    const std::string statement = "select * from '" + m_path + "'";
    dbe_cursor *raw = nullptr;
    const int rc = dbe_query(m_engine, statement.c_str(), nullptr, 0, &raw);
    if (rc != DBE_OK)
        return rc;
    m_cursor = DbeCursorPtr(raw, dbe_cursor_close);
    // The row count is taken once; next() counts against it.
    m_rows = dbe_cursor_row_count(raw);
    return DBE_OK;
}

std::size_t EntryReader::total() const
{
    if (m_cursor)
        return std::size_t(m_rows);
    // Record-by-record mode asks the table for its live count; a failing call gives 0.
    std::uint32_t live = 0;
    return dbe_table_live_count(m_table, &live) == DBE_OK ? live : 0;
}

int EntryReader::next()
{
    // Cursor mode: m_row goes -1, 0, 1, ...; with 3 rows the fourth call gives DBE_NOTFOUND.
    if (m_cursor)
        return ++m_row < m_rows ? DBE_OK : DBE_NOTFOUND;
    // Table mode: seeks one step forward from the current record number and keeps where it landed.
    return dbe_table_seek(m_table, m_recno, +1, &m_recno);
}

int EntryReader::text(int field, std::vector<char> &buf, std::size_t &len)
{
    if (m_cursor)
        return dbe_cursor_text(m_cursor.get(), m_row, field, buf.data(), buf.size(), &len);
    return dbe_table_text(m_table, m_recno, field, buf.data(), buf.size(), &len);
}

const char *findDirectoryColumns(const std::vector<dbe_field_desc> &fields,
                                 DirectoryColumns &columns)
{
    // Matches names in any letter case; columns[d] becomes the table's position of directory field
    // d, so the table's fields may come in any order.
    for (std::size_t d = 0; d < directory_table::kFields.size(); ++d) {
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const dbe_field_desc &f) {
            return ascii::equalsNoCase(f.name, directory_table::kFields[d].name);
        });
        if (it == fields.end())
            return directory_table::kFields[d].name;
        columns[d] = int(it - fields.begin());
    }
    return nullptr;
}

int readDirectoryEntry(EntryReader &entries, const DirectoryColumns &columns,
                       std::vector<char> &cell, EntryValues &entry)
{
    // Stops at the first failing cell, so entry may then hold a mix of new and earlier values.
    for (std::size_t f = 0; f < entry.size(); ++f) {
        std::size_t len = 0;
        if (const int rc = entries.text(columns[f], cell, len); rc != DBE_OK)
            return rc;
        entry[f].assign(cell.data(), len);
    }
    return DBE_OK;
}

} // namespace telbase
