/*
 * Turns rows of 1251 cells into CSV text in an OutputBuffer, either on the calling thread or on
 * one writing thread started by the constructor. The caller fills m_chunk through cell/endRow or
 * packedSpace/packedRows; once kChunkRows rows are in it, submit moves it onto m_queued, which
 * holds at most kMaxQueued chunks, and takes a cleared chunk from m_spare. run pops chunks in
 * order, writes them and hands them back to m_spare, so their buffers are reused. finish must come
 * last: it submits the remaining rows, closes the queue, joins the thread and only then flushes
 * the buffer.
 */
#include "csv_rows.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "csv.h"

namespace telbase {

CsvRowWriter::CsvRowWriter(OutputBuffer &out, Threading threading, CsvStyle style)
    : m_out(out), m_style(style)
{
    // Without a thread, submit writes each chunk on the caller's thread.
    if (threading == Threading::CallingThreadOnly)
        return;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No thread to be had: the rows are written on the calling thread instead.
    }
}

CsvRowWriter::~CsvRowWriter()
{
    finish();
}

void CsvRowWriter::submit()
{
    // Inline path: writes and clears the chunk immediately. Failure is checked after each chunk
    // because no writing thread sets m_failed.
    if (!m_thread.joinable()) {
        write(m_chunk);
        m_chunk.clear();
        if (m_out.failed())
            m_failed = true;
        return;
    }
    std::unique_lock lock(m_mutex);
    // Back-pressure: the caller waits while kMaxQueued chunks are still unwritten.
    m_changed.wait(lock, [&] { return m_queued.size() < kMaxQueued; });
    m_queued.push_back(std::move(m_chunk));
    // A spare chunk keeps the capacity of its bytes and rowCells. A new Chunk is used only when no
    // spare is available.
    if (!m_spare.empty()) {
        m_chunk = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        m_chunk = Chunk();
    }
    // Leaves the chunk empty whether it came from m_spare or was newly made.
    m_chunk.clear();
    lock.unlock();
    m_changed.notify_all();
}

bool CsvRowWriter::finish()
{
    // A second call, for example from the destructor, returns the stored result without doing the
    // work again.
    if (m_finished)
        return m_result;
    m_finished = true;
    // Submits the last rows, which are fewer than kChunkRows.
    if (!m_chunk.rowCells.empty())
        submit();
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that run's wait predicate sees it. run returns only once the
        // queue is also empty, so every queued chunk is handled before join.
        m_closed = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Flushed only after the join, so the buffer is never used by two threads at once.
    m_result = m_out.flush(); // sets errno when it fails
    // An out-of-memory in the writing thread turns a successful flush into a failure with errno
    // set to ENOMEM.
    if (m_result && m_outOfMemory) {
        m_result = false;
        errno = ENOMEM;
    }
    return m_result;
}

void CsvRowWriter::run()
{
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_closed || !m_queued.empty(); });
            if (m_queued.empty())
                return;
            chunk = std::move(m_queued.front());
            m_queued.pop_front();
        }
        // Wakes a submit that is waiting for room in the queue.
        m_changed.notify_all();
        // After a failure the chunks are still taken, so the caller never waits for room,
        // but no longer written: the output is incomplete anyway.
        try {
            if (!m_outOfMemory && !m_out.failed())
                write(chunk);
        } catch (const std::bad_alloc &) {
            m_outOfMemory = true;
        }
        if (m_outOfMemory || m_out.failed())
            m_failed = true;
        {
            std::lock_guard lock(m_mutex);
            chunk.clear();
            // No more than kMaxQueued spare chunks are kept. Chunks beyond that are freed when
            // they go out of scope.
            if (m_spare.size() < kMaxQueued)
                m_spare.push_back(std::move(chunk));
        }
    }
}

void CsvRowWriter::write(const Chunk &chunk)
{
    const char *cell = chunk.bytes.data();
    std::string &text = m_out.text();
    for (const std::uint32_t cells : chunk.rowCells) {
        // Room for the whole row at once, then each cell written straight into it.
        std::size_t rowBytes = 0;
        const char *end = cell;
        for (std::uint32_t c = 0; c < cells; ++c) {
            // The length takes two bytes, low byte first: 0x05 0x01 gives 5 + 256 = 261.
            const std::size_t n = std::uint8_t(end[0]) | std::size_t(std::uint8_t(end[1])) << 8;
            rowBytes += n;
            end += 2 + n;
        }
        const std::size_t at = text.size();
        // An upper bound for the row: the 1251 bytes at worst case, plus per cell its quotes,
        // slack and separator, plus CRLF. Two cells of 10 and 20 bytes reserve 93 + 2 * 4 + 2 =
        // 103 bytes. The second resize shrinks text to the bytes actually written.
        text.resize(at + csvCellRoom(rowBytes) + cells * (csvCellRoom(0) + 1) +
                    kCsvRecordEnd.size());
        char *dst = text.data() + at;
        for (std::uint32_t c = 0; c < cells; ++c) {
            if (c > 0)
                *dst++ = m_style.separator;
            const std::size_t n = std::uint8_t(cell[0]) | std::size_t(std::uint8_t(cell[1])) << 8;
            dst = writeCsvCell(dst, std::string_view(cell + 2, n), m_style);
            cell += 2 + n;
        }
        dst = std::copy(kCsvRecordEnd.begin(), kCsvRecordEnd.end(), dst);
        text.resize(std::size_t(dst - text.data()));
        m_out.written();
    }
}

} // namespace telbase
