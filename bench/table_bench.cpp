// Table storage speed over generated directory tables of 10 000 to 1 000 000 entries:
// opening for editing, scanning every record in blocks, the live-record index, appends,
// saves and imports (each on the disk before it returns).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "dbengine.h"
#include "dbf.h"
#include "dbf_table.h"
#include "dbf_tools.h"

namespace {

// Builds the seven field descriptors once. Their lengths add up to 211 bytes of data, and a record
// also has a leading delete-flag byte.
const std::vector<dbe::FieldInfo> &directoryFields()
{
    // A function-local static is initialised once, and that initialisation is thread-safe, so
    // every caller gets a reference to the same vector.
    static const std::vector<dbe::FieldInfo> fields = [] {
        std::vector<dbe::FieldInfo> f(7);
        const char *names[7] = {"FIO", "OTDEL", "DOLJ", "KAB", "NVNUTR", "NGOROD", "NSOT"};
        const char types[7] = {'C', 'C', 'C', 'N', 'N', 'N', 'C'};
        const int lengths[7] = {60, 60, 50, 5, 6, 10, 20};
        for (int i = 0; i < 7; ++i) {
            f[size_t(i)].name = names[i];
            f[size_t(i)].type = types[i];
            f[size_t(i)].length = lengths[i];
        }
        return f;
    }();
    return fields;
}

// A table of n entries (every tenth deleted), made once per size and removed at exit.
const std::string &tableOf(int64_t n)
{
    // Each size is generated at most once per process. Cleanup is constructed after made, so it is
    // destroyed first, while the map it walks still exists.
    static std::map<int64_t, std::string> made;
    static struct Cleanup
    {
        ~Cleanup()
        {
            for (auto &[size, path] : made)
                std::filesystem::remove(path);
        }
    } cleanup;
    auto it = made.find(n);
    if (it != made.end())
        return it->second;
    // The process id in the name keeps concurrent runs from writing the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("bench-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".dbf"))
            .string();
    dbe::FileSystem &fs = dbe::FileSystem::posix();
    // Every benchmark depends on this table, so a failure aborts the whole run rather than timing
    // nothing.
    if (!dbe::createTable(fs, path, directoryFields(), 0xC9, true))
        std::abort();
    std::unique_ptr<dbe::DbfFile> t;
    // The file is opened for writing and the header lock is taken before the batched appends
    // below.
    if (!dbe::DbfFile::open(fs, path, true, t) || !t->lockHeader())
        std::abort();
    const size_t rl = t->recordLength();
    // Rows are built in one reusable buffer and written 10 000 at a time, so a table of 1 000 000
    // entries takes 100 appendRecords calls.
    const uint32_t batch = 10000;
    std::vector<uint8_t> rows(batch * rl);
    for (int64_t done = 0; done < n; done += batch) {
        const uint32_t count = uint32_t(std::min<int64_t>(batch, n - done));
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t *r = rows.data() + i * rl;
            // Blank-filling first leaves every field that is not written below as spaces.
            std::memset(r, ' ', rl);
            const int64_t k = done + i;
            // The first byte is the delete flag. With k % 10 == 9, entries 9, 19, 29 and so on are
            // marked '*', so the 10 000 table has 9 000 live entries.
            r[0] = k % 10 == 9 ? '*' : ' ';
            char fio[61];
            // For k = 42 this writes "Person 000000042", 16 characters. It is copied without its
            // terminating null into FIO, which starts at offset 1.
            std::snprintf(fio, sizeof fio, "Person %09lld", static_cast<long long>(k));
            std::memcpy(r + 1, fio, std::strlen(fio));
            char num[7];
            // k % 1000000 keeps the number within six digits. It is right-aligned in six
            // characters, and the memcpy below drops the terminating null.
            std::snprintf(num, sizeof num, "%6lld", static_cast<long long>(k % 1000000));
            // Offset 176 is 1 + 60 + 60 + 50 + 5, the start of NVNUTR, which is six bytes wide.
            std::memcpy(r + 1 + 170 + 5, num, 6);
        }
        uint32_t first = 0;
        if (!t->appendRecords(rows.data(), count, first))
            std::abort();
    }
    // Nodes of std::map never move, so the returned reference stays valid across later calls for
    // other sizes.
    return made[n] = path;
}

// Open for editing: the header and the first screen of records.
void BM_OpenForEditing(benchmark::State &state)
{
    // The table is generated before the timed loop, so its creation is never part of the
    // measurement.
    const std::string &path = tableOf(state.range(0));
    std::vector<uint8_t> buf;
    for (auto _ : state) {
        std::unique_ptr<dbe::Table> t;
        if (!dbe::Table::open(dbe::FileSystem::posix(), path, t))
            state.SkipWithError("open failed");
        std::string text;
        // Reads field 0 of rows 1 to 30 on each fresh open.
        for (uint32_t r = 1; r <= 30; ++r)
            t->text(r, 0, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_OpenForEditing)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// What a statement's scan costs: every record read in blocks of about 4 MB.
void BM_ScanAllRecords(benchmark::State &state)
{
    const std::string &path = tableOf(state.range(0));
    std::unique_ptr<dbe::DbfFile> t;
    if (!dbe::DbfFile::open(path, false, t))
        state.SkipWithError("open failed");
    std::vector<uint8_t> buf;
    // With a record length of 212, for example, this gives 4194304 / 212 = 19784 records per read.
    const uint32_t block = uint32_t((4u << 20) / t->recordLength());
    for (auto _ : state) {
        uint64_t live = 0;
        // The last block may be short; got reports how many records were actually read.
        for (uint32_t first = 0; first < t->recordCount(); first += block) {
            uint32_t got = 0;
            t->readRecords(first, block, buf, got);
            for (uint32_t i = 0; i < got; ++i)
                live += buf[size_t(i) * t->recordLength()] != '*';
        }
        benchmark::DoNotOptimize(live);
    }
    // Reporting bytes lets the framework show the scan as throughput over the whole file.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t->recordCount()) *
                            t->recordLength());
}
BENCHMARK(BM_ScanAllRecords)->Arg(1000000)->Unit(benchmark::kMillisecond);

// First live count on a fresh open: builds the index of live records.
void BM_LiveCountCold(benchmark::State &state)
{
    const std::string &path = tableOf(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<dbe::Table> t;
        // A fresh open on every iteration makes every liveCount call build the index anew.
        dbe::Table::open(dbe::FileSystem::posix(), path, t);
        uint32_t n = 0;
        t->liveCount(n);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_LiveCountCold)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Moving to the n-th entry once the index is built (the grid scrolling).
void BM_NthWarm(benchmark::State &state)
{
    const std::string &path = tableOf(state.range(0));
    std::unique_ptr<dbe::Table> t;
    dbe::Table::open(dbe::FileSystem::posix(), path, t);
    uint32_t live = 0, recno = 0, n = 0;
    // Building the index before the loop leaves only the nth lookups inside the timed part.
    t->liveCount(live);
    for (auto _ : state) {
        t->nth(n, recno);
        // The steps scatter the lookups over the table. From 0 they go to 7919, 15838 and so on,
        // and with 900 000 live entries they wrap after 114 steps.
        n = (n + 7919) % live;
        benchmark::DoNotOptimize(recno);
    }
}
BENCHMARK(BM_NthWarm)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// One entry appended under the header lock, as the editor posts a new entry.
void BM_AppendOne(benchmark::State &state)
{
    // A private file keeps the appended entries out of the shared tables; it grows by one entry
    // per iteration.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench-append-" + std::to_string(getpid()) + ".dbf"))
                                 .string();
    dbe::createTable(dbe::FileSystem::posix(), path, directoryFields(), 0xC9, true);
    std::unique_ptr<dbe::Table> t;
    dbe::Table::open(dbe::FileSystem::posix(), path, t);
    // One value per field, in the order of directoryFields; NSOT is left empty.
    const char *values[7] = {"Ivanov", "IT", "Chief", "12", "345", "4951234567", ""};
    for (auto _ : state) {
        uint32_t first = 0;
        t->append(values, 1, first);
    }
    // The table is closed before its file is removed.
    t.reset();
    std::filesystem::remove(path);
}
BENCHMARK(BM_AppendOne)->Unit(benchmark::kMicrosecond);

// One stored entry saved again, as the editor posts a change: on the disk before it returns.
void BM_SaveOne(benchmark::State &state)
{
    // This reuses the shared 10 000 table, so its first live entry keeps being rewritten.
    const std::string &path = tableOf(10000);
    std::unique_ptr<dbe::Table> t;
    dbe::Table::open(dbe::FileSystem::posix(), path, t);
    uint32_t recno = 0;
    t->nth(0, recno);
    const char *values[2][7] = {{"Ivanov", "IT", "Chief", "12", "345", "4951234567", ""},
                                {"Petrov", "HR", "Clerk", "13", "346", "4951234568", ""}};
    int flip = 0;
    // flip ^= 1 gives 1, 0, 1 and so on, so the first save writes Petrov and every save after it
    // changes the stored text.
    for (auto _ : state)
        t->update(recno, values[flip ^= 1]);
}
BENCHMARK(BM_SaveOne)->Unit(benchmark::kMicrosecond);

// An import: n entries in one append, committed once.
void BM_Import(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench-import-" + std::to_string(getpid()) + ".dbf"))
                                 .string();
    // Seven cells per entry, stored row by row, so the cell for entry i and field f is at 7 * i +
    // f.
    std::vector<std::string> cells;
    for (size_t i = 0; i < n; ++i) {
        for (const char *v : {"Ivanov Ivan Ivanovich", "IT department", "Chief", "12", "345",
                              "4951234567", "+7 900 123-45-67"})
            cells.emplace_back(v);
    }
    // The pointers are taken only after cells is complete; growing the vector afterwards could
    // move the strings and leave their c_str pointers dangling.
    std::vector<const char *> values;
    for (const std::string &c : cells)
        values.push_back(c.c_str());
    for (auto _ : state) {
        // Recreating and reopening the table happens with timing paused, so only the append of n
        // entries is measured.
        state.PauseTiming();
        dbe::createTable(dbe::FileSystem::posix(), path, directoryFields(), 0xC9, true);
        std::unique_ptr<dbe::Table> t;
        dbe::Table::open(dbe::FileSystem::posix(), path, t);
        state.ResumeTiming();
        uint32_t first = 0;
        t->append(values.data(), n, first);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_Import)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
