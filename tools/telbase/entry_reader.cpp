#include "entry_reader.h"

#include <string_view>
#include <utility>

namespace telbase {

namespace {

// A statement can name the table when its path needs no quoting. Statement and path are
// both 1251, so a Cyrillic path is named as it is.
bool plainPath(std::string_view path)
{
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
    if (!plainPath(m_path))
        return DBE_OK;
    const std::string statement = "select * from '" + m_path + "'";
    dbe_cursor *raw = nullptr;
    const int rc = dbe_query(m_engine, statement.c_str(), nullptr, 0, &raw);
    if (rc != DBE_OK)
        return rc;
    m_cursor = DbeCursorPtr(raw, dbe_cursor_close);
    m_rows = dbe_cursor_row_count(raw);
    return DBE_OK;
}

std::size_t EntryReader::total() const
{
    if (m_cursor)
        return std::size_t(m_rows);
    std::uint32_t live = 0;
    return dbe_table_live_count(m_table, &live) == DBE_OK ? live : 0;
}

int EntryReader::next()
{
    if (m_cursor)
        return ++m_row < m_rows ? DBE_OK : DBE_NOTFOUND;
    return dbe_table_seek(m_table, m_recno, +1, &m_recno);
}

int EntryReader::text(int field, std::vector<char> &buf, std::size_t &len)
{
    if (m_cursor)
        return dbe_cursor_text(m_cursor.get(), m_row, field, buf.data(), buf.size(), &len);
    return dbe_table_text(m_table, m_recno, field, buf.data(), buf.size(), &len);
}

} // namespace telbase
