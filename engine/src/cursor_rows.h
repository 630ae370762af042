#pragma once

// How a cursor reads the records of its rows: when asked, from the file, never through a
// mapping (a mapped file that another program shortens faults the reader, and catching
// that would take a signal handler, which a module loaded into someone else's process has
// no business installing). What a read brings along serves only the rows read in turn
// after it, so a row asked for again later is read anew:
//
// - rows whose records follow each other in the file (a statement without ORDER BY) are
//   read a block at a time;
// - a caller that reads many rows in turn (an export of a sorted result) gets the records
//   of its next rows, a few tens of MB of them, gathered in one pass over the part of the
//   file that holds them, in large reads (a large pass by two threads, a half each); one
//   read per record would cost a call into the system per row;
// - a row asked for alone (a grid showing a page) is one read of its record.

#include <cstdint>

#include "sql_state.h"
#include "status.h"

namespace dbe {

// The record of row `row` (in range) of the cursor, text fields in 1251. Valid until the
// next call on the cursor. DBE_NOTFOUND when the file no longer holds it.
Status cursorRecord(dbe_cursor &cursor, int64_t row, const uint8_t *&record);

} // namespace dbe
