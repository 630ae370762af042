#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbengine.h"
#include "dbengine_handles.h"
#include "directory_entry.h"

namespace telbase {

// The live entries of a table in record order. A statement's result gives them fastest
// (the engine scans the file in large blocks, and a select without an order keeps
// record order); a table whose path a statement cannot name is read record by record.
class EntryReader
{
public:
    // The table open on the engine, and its path in 1251 as it was opened. Both must
    // outlive the reader.
    EntryReader(dbe_engine *engine, dbe_table *table, std::string path1251);

    // Runs the statement when there is one to run: DBE_OK or the engine's failure.
    int start();
    // How many entries there are to read (after start()).
    std::size_t total() const;
    // Moves to the next entry: DBE_OK, DBE_NOTFOUND at the end, or a failure.
    int next();
    // The current entry's text of a field, as dbe_cursor_text and dbe_table_text give it.
    int text(int field, std::vector<char> &buf, std::size_t &len);

private:
    dbe_engine *m_engine;
    dbe_table *m_table;
    std::string m_path;
    DbeCursorPtr m_cursor;
    std::int64_t m_rows = 0;
    std::int64_t m_row = -1;
    std::uint32_t m_recno = 0;
};

// Where each field of the directory is among a table's fields, by directory_table::Field.
using DirectoryColumns = std::array<int, directory_table::kFieldCount>;

// Finds the directory's fields among a table's, named in any letter case: nullptr when
// the table has them all, else the name of the first it lacks.
const char *findDirectoryColumns(const std::vector<dbe_field_desc> &fields,
                                 DirectoryColumns &columns);

// The current entry's values of the directory's fields, as EntryReader::text gives them;
// cell is room for one cell's text (kCellBufferSize). DBE_OK or the engine's failure.
int readDirectoryEntry(EntryReader &entries, const DirectoryColumns &columns,
                       std::vector<char> &cell, EntryValues &entry);

} // namespace telbase
