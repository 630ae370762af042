#include "cursor_rows.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dbe {

namespace {

// Rows whose records follow each other are read up to this many bytes at once.
constexpr size_t kRunBytes = size_t(64) << 10;
// After this many rows read in turn the caller is taken to read on: its next rows are
// gathered in one pass, at most this many bytes of records, read at most kPassReadBytes
// at a time.
constexpr int64_t kStreamRows = 256;
constexpr size_t kGatherBytes = size_t(32) << 20;
constexpr size_t kPassReadBytes = size_t(4) << 20;

// Reads the records of rows [row, row + count) into the cursor's block, in record order
// through the file, each into its row's place. Returns how many rows from `row` on hold
// their record (fewer when the file was shortened meanwhile).
Status gather(dbe_cursor &cursor, int64_t row, size_t count, int64_t &filled)
{
    DbfFile &file = *cursor.table->file;
    const size_t length = file.recordLength();
    std::vector<std::pair<uint32_t, uint32_t>> wanted(count); // record number, slot
    for (size_t i = 0; i < count; ++i)
        wanted[i] = {cursor.rows[size_t(row) + i], uint32_t(i)};
    std::sort(wanted.begin(), wanted.end());
    cursor.block.resize(count * length);
    std::vector<bool> got(count, false);
    std::vector<uint8_t> part;
    const uint32_t perRead = uint32_t(std::max<size_t>(1, kPassReadBytes / length));
    for (size_t i = 0; i < count;) {
        // One read from this record to the last wanted one within reach.
        const uint32_t first = wanted[i].first;
        size_t last = i;
        while (last + 1 < count && wanted[last + 1].first - first < perRead)
            ++last;
        uint32_t read = 0;
        Status s = file.readRecords(first - 1, wanted[last].first - first + 1, part, read);
        if (!s)
            return s;
        for (; i <= last; ++i) {
            const uint32_t at = wanted[i].first - first;
            if (at < read) {
                std::copy_n(part.data() + size_t(at) * length, length,
                            cursor.block.data() + size_t(wanted[i].second) * length);
                got[wanted[i].second] = true;
            }
        }
    }
    filled = 0;
    while (size_t(filled) < count && got[size_t(filled)])
        ++filled;
    return Status::ok();
}

} // namespace

Status cursorRecord(dbe_cursor &cursor, int64_t row, const uint8_t *&record)
{
    DbfFile &file = *cursor.table->file;
    const size_t length = file.recordLength();
    const bool next = row == cursor.lastRow + 1;
    const bool inTurn = next || row == cursor.lastRow;
    cursor.streak = next ? cursor.streak + 1 : (inTurn ? cursor.streak : 0);
    cursor.lastRow = -1;
    if (!inTurn || row < cursor.blockRow || row >= cursor.blockRow + cursor.blockRows) {
        cursor.blockRows = 0;
        const uint32_t *recnos = cursor.rows.data() + row;
        const size_t left = cursor.rows.size() - size_t(row);
        const size_t maxRun = std::min(left, std::max<size_t>(1, kRunBytes / length));
        size_t run = 1;
        while (run < maxRun && recnos[run] == recnos[0] + run)
            ++run;
        Status s;
        int64_t got = 0;
        if (run > 1) {
            uint32_t read = 0;
            s = file.readRecords(recnos[0] - 1, uint32_t(run), cursor.block, read);
            got = read;
        } else if (cursor.streak >= kStreamRows) {
            s = gather(cursor, row, std::min(left, std::max<size_t>(1, kGatherBytes / length)),
                       got);
        }
        // Nothing brought along (a row alone, or a record the file no longer holds):
        // this one record read now, which tells what the file holds.
        if (s && got == 0) {
            s = file.readRecord(recnos[0], cursor.block);
            got = s ? 1 : 0;
        }
        if (!s)
            return s;
        file.decodeText(cursor.block.data(), size_t(got));
        cursor.blockRow = row;
        cursor.blockRows = got;
    }
    cursor.lastRow = row;
    record = cursor.block.data() + size_t(row - cursor.blockRow) * length;
    return Status::ok();
}

} // namespace dbe
