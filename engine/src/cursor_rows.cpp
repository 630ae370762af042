#include "cursor_rows.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "sql_scan.h"

namespace dbe {

namespace {

// Rows whose records follow each other are read up to this many bytes at once.
constexpr size_t kRunBytes = size_t(64) << 10;
// After this many rows read in turn the caller is taken to read on: its next rows are
// gathered in one pass, at most this many bytes of records, read at most kPassReadBytes
// at a time.
constexpr int64_t kStreamRows = 256;
constexpr size_t kGatherBytes = size_t(64) << 20;
constexpr size_t kPassReadBytes = size_t(1) << 20;
// Passes over at least this many bytes of records are read by two threads.
constexpr size_t kParallelGatherBytes = size_t(4) << 20;

// Sorts (record number, slot) pairs by record number: a radix sort, 11 bits a pass, as
// many passes as the highest number needs (two for a million records). A comparison sort
// of the hundred thousand pairs of a pass costs several times as much.
void sortByRecord(std::vector<std::pair<uint32_t, uint32_t>> &pairs)
{
    constexpr unsigned kBits = 11;
    constexpr size_t kBuckets = size_t(1) << kBits;
    uint32_t highest = 0;
    for (const auto &p : pairs)
        highest = std::max(highest, p.first);
    std::vector<std::pair<uint32_t, uint32_t>> other(pairs.size());
    for (unsigned shift = 0; shift < 32 && (highest >> shift) != 0; shift += kBits) {
        size_t start[kBuckets] = {};
        for (const auto &p : pairs)
            ++start[(p.first >> shift) & (kBuckets - 1)];
        size_t at = 0;
        for (size_t &b : start)
            at += std::exchange(b, at);
        for (const auto &p : pairs)
            other[start[(p.first >> shift) & (kBuckets - 1)]++] = p;
        pairs.swap(other);
    }
}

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
    sortByRecord(wanted);
    cursor.block.resize(count * length);
    std::vector<uint8_t> got(count, 0); // bytes, not bits: two threads set them
    const uint32_t perRead = uint32_t(std::max<size_t>(1, kPassReadBytes / length));
    // Reads the records of wanted[from, to) in one sweep, into their slots. Nothing may
    // escape it: it runs on a thread of its own.
    auto sweep = [&](size_t from, size_t to) -> Status {
        try {
            std::vector<uint8_t> part;
            for (size_t i = from; i < to;) {
                // One read from this record to the last wanted one within reach.
                const uint32_t first = wanted[i].first;
                size_t last = i;
                while (last + 1 < to && wanted[last + 1].first - first < perRead)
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
                        got[wanted[i].second] = 1;
                    }
                }
            }
            return Status::ok();
        } catch (const std::bad_alloc &) {
            return sqlerr::noMemory();
        }
    };
    // A large pass in two halves of the file at once (readRecords only reads, and each
    // half fills its own slots): copying from the page cache is most of a pass's time.
    Status s0, s1;
    if (count * length >= kParallelGatherBytes) {
        const size_t mid = count / 2;
        runBeside([&] { s1 = sweep(mid, count); }, [&] { s0 = sweep(0, mid); });
    } else {
        s0 = sweep(0, count);
    }
    if (!s0)
        return s0;
    if (!s1)
        return s1;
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
