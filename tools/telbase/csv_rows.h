#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "csv.h"
#include "output_buffer.h"

namespace telbase {

// Writes rows of 1251 cells as CSV lines in a CSV style (UTF-8 and commas unless told
// otherwise). The calling thread hands over each row's cells (or a batch of rows) as it
// reads them; a second thread converts and writes the rows handed over
// before, so reading a large result and writing it overlap. The cells' source (a cursor)
// is therefore only ever used from the calling thread. When no thread can be started, or
// when asked, the rows are written on the calling thread as they are handed over.
class CsvRowWriter
{
public:
    enum class Threading { SecondThread, CallingThreadOnly };

    // `out` must outlive the writer; nothing else may use it until finish() returns.
    explicit CsvRowWriter(OutputBuffer &out, Threading threading = Threading::SecondThread,
                          CsvStyle style = {});
    ~CsvRowWriter(); // finish(), result ignored
    CsvRowWriter(const CsvRowWriter &) = delete;
    CsvRowWriter &operator=(const CsvRowWriter &) = delete;

    // The next cell of the current row (copied). At most 65535 bytes.
    void cell(std::string_view text)
    {
        const std::size_t n = text.size();
        char *dst = packedSpace(2 + n);
        dst[0] = char(n & 0xFF);
        dst[1] = char(n >> 8);
        text.copy(dst + 2, n);
        m_chunk.used += 2 + n;
        ++m_rowCells;
    }
    // Ends the current row. Blocks while the writing thread is far behind.
    void endRow()
    {
        m_chunk.rowCells.push_back(std::exchange(m_rowCells, 0));
        if (m_chunk.rowCells.size() >= kChunkRows)
            submit();
    }
    // Room for `bytes` bytes of rows in dbe_cursor_rows' packed form (each cell two bytes of
    // length, low byte first, then its bytes), to be filled by the caller and then handed
    // over with packedRows. Valid until the next call on the writer.
    char *packedSpace(std::size_t bytes)
    {
        if (m_chunk.bytes.size() < m_chunk.used + bytes)
            m_chunk.bytes.resize(m_chunk.used + bytes);
        return m_chunk.bytes.data() + m_chunk.used;
    }
    // Hands over `rows` whole rows of `cellsPerRow` cells each, `bytes` bytes of them,
    // written at packedSpace. Blocks while the writing thread is far behind.
    void packedRows(std::size_t bytes, std::size_t rows, std::uint32_t cellsPerRow)
    {
        m_chunk.used += bytes;
        m_chunk.rowCells.insert(m_chunk.rowCells.end(), rows, cellsPerRow);
        if (m_chunk.rowCells.size() >= kChunkRows)
            submit();
    }
    // True once writing has failed: the caller may stop reading, finish() reports it.
    bool failed() const { return m_failed.load(std::memory_order_relaxed); }
    // Writes every row ended so far and flushes `out`. False when any write failed, or
    // memory ran out for converting the rows (errno tells why: ENOMEM for the latter).
    bool finish();

private:
    static constexpr std::size_t kChunkRows = 4096;
    static constexpr std::size_t kMaxQueued = 4;

    // Rows as dbe_cursor_rows writes them.
    struct Chunk
    {
        std::string bytes; // the cells, each its length in two bytes and its
                           // bytes; only the first `used` are rows
        std::size_t used = 0;
        std::vector<std::uint32_t> rowCells; // how many cells each row has
        void clear()
        {
            used = 0; // bytes keeps its size: it is written over, never read beyond used
            rowCells.clear();
        }
    };

    void submit();
    void run();
    void write(const Chunk &chunk);

    OutputBuffer &m_out;
    const CsvStyle m_style;
    Chunk m_chunk;
    std::uint32_t m_rowCells = 0; // cells of the current row so far
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_queued; // oldest first
    std::vector<Chunk> m_spare; // written chunks kept for their capacity
    bool m_closed = false;
    std::atomic<bool> m_failed{false};
    bool m_outOfMemory = false; // the writing thread's, read after it has ended
    bool m_finished = false;
    bool m_result = true;
    std::thread m_thread;
};

} // namespace telbase
