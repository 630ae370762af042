#pragma once

// Reading every record of a table: in blocks of a MB, a large table in two ranges at
// once, each on a thread of its own. The filter of a statement and the sort read tables so.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "dbf.h"
#include "sql_errors.h"
#include "status.h"

namespace dbe {

// For tests: when set, every helper thread fails to start, as when the system has none to
// give, and the work runs on the calling thread.
extern std::atomic<bool> refuseHelperThreads;

// Tables read in blocks of about this many bytes.
inline constexpr size_t kScanBlockBytes = size_t(1) << 20;
// Tables of at least this many records are read in two ranges at once.
inline constexpr uint32_t kParallelScanRecords = 131072;
inline constexpr unsigned kScanParts = 2;

// Runs `other` on a second thread while `mine` runs on this one, and returns when both
// are done. When no thread can be started (the system's limit, or no memory for one), runs
// both on this thread in turn: slower, but the statement still gets its answer.
template <typename Other, typename Mine> void runBeside(Other &&other, Mine &&mine)
{
    std::thread second;
    try {
        if (refuseHelperThreads.load(std::memory_order_relaxed))
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        second = std::thread(other);
    } catch (...) {
        other();
        mine();
        return;
    }
    mine();
    second.join();
}

// Calls fn(part, index from 0, record bytes) for each of the first `count` records. A
// large table is read in kScanParts ranges at once, each by its own thread (`part` tells
// which, from 0), so fn may only touch what belongs to its record or its part; ranges
// start at multiples of 64, so bits of a record bitmap never share a word across parts.
// `read` (may be null) gets how many records were read from the first one without a gap:
// fewer than count when the file was shortened meanwhile; what is gone is not listed.
template <typename Fn>
Status scanRecords(DbfFile &file, uint32_t count, Fn &&fn, uint32_t *read = nullptr)
{
    const uint32_t length = file.recordLength();
    const uint32_t perBlock = std::max<uint32_t>(1, uint32_t(kScanBlockBytes / length));
    auto scanRange = [&](unsigned part, uint32_t from, uint32_t to, uint32_t &end) {
        end = from;
        try {
            std::vector<uint8_t> buf;
            for (uint32_t first = from; first < to;) {
                const uint32_t want = std::min(perBlock, to - first);
                uint32_t got = 0;
                Status s = file.readRecords(first, want, buf, got);
                if (!s)
                    return s;
                file.decodeText(buf.data(), got);
                for (uint32_t i = 0; i < got; ++i)
                    fn(part, first + i, buf.data() + size_t(i) * length);
                first += got;
                end = first;
                if (got < want)
                    break;
            }
        } catch (const std::bad_alloc &) {
            return sqlerr::noMemory();
        }
        return Status::ok();
    };
    uint32_t end0 = 0, end1 = 0;
    if (count < kParallelScanRecords) {
        Status s = scanRange(0, 0, count, end0);
        if (read)
            *read = end0;
        return s;
    }
    // DbfFile::readRecords only reads the file (pread) and its own fields, so two
    // ranges may be read at once.
    static_assert(kScanParts == 2);
    const uint32_t split = (count / 2) & ~uint32_t(63);
    Status s0, s1;
    runBeside([&] { s1 = scanRange(1, split, count, end1); },
              [&] { s0 = scanRange(0, 0, split, end0); });
    if (!s0)
        return s0;
    if (!s1)
        return s1;
    if (read)
        *read = end0 < split ? end0 : end1;
    return Status::ok();
}

} // namespace dbe
