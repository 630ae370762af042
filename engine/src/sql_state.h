#pragma once

// The statement layer's state per engine and its executor: a statement is parsed, its
// table taken from the cache of open tables (sql_table_cache.h), its condition bound, its
// records filtered in one scan (sql_scan.h) and ordered (sql_sort.h); the rows become a
// cursor, which lives here until it is closed.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "dbengine.h"
#include "sql_table_cache.h"
#include "status.h"

namespace dbe {

class SqlState
{
public:
    SqlState() = default;
    ~SqlState(); // closes every cursor still open
    SqlState(const SqlState &) = delete;
    SqlState &operator=(const SqlState &) = delete;

    // Runs a statement (see dbe_query). On success `out` is a new cursor registered here.
    Status query(dbe_engine *engine, const char *sql, const dbe_param *params, size_t paramCount,
                 dbe_cursor *&out);
    // Unregisters and frees a cursor of this state.
    void closeCursor(dbe_cursor *cursor);

private:
    TableCache m_tables;
    std::unordered_set<dbe_cursor *> m_cursors;
};

} // namespace dbe

// The read-only result of a statement: record numbers in the statement's order. Cells are
// read from the file when asked (cursor_rows.h tells how).
struct dbe_cursor
{
    dbe_engine *engine = nullptr;
    std::shared_ptr<dbe::SqlTable> table; // keeps the file open while the cursor lives
    std::vector<int> fields;              // the selected fields' indices in the table
    std::vector<uint32_t> rows;           // record numbers, from 1
    std::vector<uint8_t> block;           // the records of rows blockRow .. + blockRows - 1
    int64_t blockRow = 0;
    int64_t blockRows = 0; // 0: no block
    int64_t lastRow = -1;  // the row the last cell was read from
    int64_t streak = 0;    // rows read one after another up to lastRow
    std::string text;      // scratch for a cell's display text
};
