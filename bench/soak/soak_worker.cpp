// The soak's workers: editors and viewers on one shared table, each writing what it did to
// a log of its own, and the verifier that holds the logs against the table at the end.
//
//   soak_worker editor TABLE ID SECONDS LOG   appends, edits (locked while "typing"),
//                                             deletes its own entries
//   soak_worker viewer TABLE SECONDS LOG      lists the whole table again and again, as
//                                             the viewer does, and checks every entry whole
//   soak_worker csv FILE STAMP ROWS           an import file of ROWS entries
//   soak_worker verify TABLE LOG...           what was saved against what is there
//
// Every entry the soak writes carries its stamp in FIO and NSOT, and its version in DOLJ
// and KAB, so an entry half old and half new shows. A log line is written only after the
// engine confirmed the save.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dbengine.h"

namespace {

using Clock = std::chrono::steady_clock;

// The seven cells of an entry, in table order FIO, OTDEL, DOLJ, KAB, NVNUTR, NGOROD, NSOT, as the
// csv header lists them; the indices name the cells that carry a stamp or a version.
constexpr int kFields = 7;
constexpr int kFio = 0, kDolj = 2, kKab = 3, kNsot = 6;

// Everything a soak editor or importer writes for a stamp and version, so whole() can compare an
// entry as read cell for cell. Stamp "E3.7" with version 12 gives {"E3.7", "Dept E3.7", "v12",
// "12", "", "", "E3.7"}; KAB holds the version modulo 100000.
std::vector<std::string> entryFor(const std::string &stamp, int version)
{
    std::string dept = "Dept ", dolj = "v";
    dept += stamp;
    dolj += std::to_string(version);
    return {stamp, dept, dolj, std::to_string(version % 100000), "", "", stamp};
}

// Matches stamps made by editor ("E" + id) and csv ("I" + stamp) only when that id or stamp starts
// with a digit; anything else falls to the dataset and demo checks.
bool isSoakStamp(const std::string &fio)
{
    return fio.size() > 1 && (fio[0] == 'E' || fio[0] == 'I') && fio[1] >= '0' && fio[1] <= '9';
}

// An entry of a dataset editor (soak_dataset).
bool isDatasetStamp(const std::string &fio)
{
    return fio.size() > 1 && fio[0] == 'D' && fio[1] >= '0' && fio[1] <= '9';
}

// The mark a dataset editor gives the entry it chose: its name, department and numbers as
// the engine shows them (1251), hashed.
std::string markOf(const std::vector<std::string> &cells)
{
    // Hashes FIO, OTDEL, NVNUTR, NGOROD and NSOT with 64-bit FNV-1a, leaving out DOLJ, which holds
    // the mark, and KAB. Field order, the '|' separators and the bytes must match soak_dataset's
    // markOf, or every mark reads as wrong.
    const std::string who =
        cells[0] + '|' + cells[1] + '|' + cells[4] + '|' + cells[5] + '|' + cells[6];
    uint64_t h = 14695981039346656037ULL;
    for (char c : who) {
        h ^= uint8_t(c);
        h *= 1099511628211ULL;
    }
    // "m" and sixteen hex digits make 17 characters plus the terminator; verify uses that length
    // to tell a mark from other DOLJ text.
    char mark[20];
    std::snprintf(mark, sizeof mark, "m%016llx", static_cast<unsigned long long>(h));
    return mark;
}

// An entry as read is whole when every field agrees with its stamp and version.
bool whole(const std::vector<std::string> &cells, int &version)
{
    const std::string &dolj = cells[kDolj];
    // DOLJ must be "v" and digits; a one-character or other DOLJ yields -1, and entryFor then
    // expects "v-1", so the entry fails. "v12x" parses as 12 but differs from the expected "v12",
    // so it fails too.
    version = dolj.size() > 1 && dolj[0] == 'v' ? std::atoi(dolj.c_str() + 1) : -1;
    return cells == entryFor(cells[kFio], version);
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Timing of the calls that write: how many had to wait for another writer, the longest.
struct Waits
{
    // calls counts every timed write call, waited those slower than 5 ms, refused those answered
    // DBE_LOCKED.
    long calls = 0, waited = 0, refused = 0;
    double longestMs = 0;
    void add(Clock::duration d, bool refusedByLock)
    {
        ++calls;
        const double m = ms(d);
        // A call that takes this long has met another writer's lock.
        if (m > 5)
            ++waited;
        if (refusedByLock)
            ++refused;
        longestMs = std::max(longestMs, m);
    }
};

// The pointers point into the strings of cells, so cells must stay alive and unchanged through the
// engine call they are passed to.
std::vector<const char *> pointers(const std::vector<std::string> &cells)
{
    std::vector<const char *> v;
    for (const std::string &c : cells)
        v.push_back(c.c_str());
    return v;
}

// After a pack replaced the table: opens the new file and finds this editor's entries in
// it. A pack writes the live records in their order, numbered anew, while it holds every
// lock, and nothing is written into the old file after it; so an entry's new number is
// its rank among the old file's live records.
bool reopenAfterPack(dbe_engine *e, const std::string &table, dbe_table *&t,
                     std::vector<std::pair<uint32_t, std::string>> &mine)
{
    size_t count = 0;
    std::vector<uint32_t> live;
    // Starts with an empty buffer and grows it to the count last reported while the engine answers
    // DBE_RANGE, so a list that grows between two calls only costs another round.
    int rc = DBE_RANGE;
    while (rc == DBE_RANGE) {
        live.resize(count);
        rc = dbe_table_live_records(t, live.data(), live.size(), &count);
    }
    if (rc != DBE_OK)
        return false;
    live.resize(count);
    dbe_table *fresh = nullptr;
    // The new file is opened before the old handle is closed, so on failure t still names the old
    // table and mine is left as it was.
    if (dbe_table_open(e, table.c_str(), &fresh) != DBE_OK)
        return false;
    dbe_table_close(t);
    t = fresh;
    for (auto &entry : mine) {
        // lower_bound needs live in ascending record order. With live {2, 5, 9}, the entry at
        // record 5 ranks second and becomes record 2; one whose record is not live gets 0, which
        // the edit and delete branches skip.
        const auto it = std::lower_bound(live.begin(), live.end(), entry.first);
        entry.first = it != live.end() && *it == entry.first ? uint32_t(it - live.begin()) + 1 : 0;
    }
    return true;
}

bool replaced(dbe_engine *e)
{
    // A pack's replacement is told apart from other errors only by this word in the engine's
    // message.
    return std::strstr(dbe_errmsg(e), "replaced") != nullptr;
}

// Each round draws an action: 40 in 100 append (and every round while mine is empty), 50 edit one
// of its own entries, 10 delete one. It logs "a", "u" and "d" lines only on DBE_OK and ends with a
// "w" line for verify.
int editor(const std::string &table, const std::string &id, double seconds,
           const std::string &logPath)
{
    dbe_engine *e = nullptr;
    dbe_table *t = nullptr;
    if (dbe_open(&e) != DBE_OK || dbe_table_open(e, table.c_str(), &t) != DBE_OK) {
        std::fprintf(stderr, "editor %s: %s\n", id.c_str(), e ? dbe_errmsg(e) : "no engine");
        return 2;
    }
    std::FILE *log = std::fopen(logPath.c_str(), "w");
    if (!log)
        return 2;
    // Seeded from the id, so a given id draws the same sequence on every run.
    std::mt19937 rng(uint32_t(std::hash<std::string>()(id)));
    std::vector<std::pair<uint32_t, std::string>> mine;
    std::map<std::string, int> versions;
    Waits waits;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    int errors = 0;
    for (int n = 0; Clock::now() < end; ++n) {
        const int action = int(rng() % 10);
        // A call refused because a pack replaced the table is no error: the editor opens the
        // new table, as the programs do.
        auto refusedByPack = [&](int rc) {
            if (rc != DBE_ERROR || !replaced(e))
                return false;
            // Returns true even when the reopen fails, since that failure is already counted here;
            // the caller then counts nothing more.
            if (!reopenAfterPack(e, table, t, mine)) {
                ++errors;
                std::fprintf(stderr, "editor %s reopen: %s\n", id.c_str(), dbe_errmsg(e));
            }
            return true;
        };
        // An empty mine must append: the other branches take rng() % mine.size().
        if (action < 4 || mine.empty()) {
            const std::string stamp = "E" + id + "." + std::to_string(n);
            const auto cells = entryFor(stamp, 0);
            const auto values = pointers(cells);
            uint32_t recno = 0;
            const Clock::time_point t0 = Clock::now();
            const int rc = dbe_table_append(t, values.data(), 1, &recno);
            // DBE_LOCKED is counted as refused in waits and is not treated as an error below.
            waits.add(Clock::now() - t0, rc == DBE_LOCKED);
            if (rc == DBE_OK) {
                mine.emplace_back(recno, stamp);
                // Version 0 is what entryFor wrote; later edits count up from it.
                versions[stamp] = 0;
                std::fprintf(log, "a %s\n", stamp.c_str());
            } else if (rc != DBE_LOCKED && !refusedByPack(rc)) {
                ++errors;
                std::fprintf(stderr, "editor %s append: %s\n", id.c_str(), dbe_errmsg(e));
            }
        } else if (action < 9) {
            // An edit as in the editor: the entry locked while the user types, then saved.
            const size_t pick = rng() % mine.size();
            // A copy, so erasing from mine later cannot touch it. Record 0 marks an entry
            // reopenAfterPack could not find; it stays in mine but is never edited or deleted
            // again.
            const auto [recno, stamp] = mine[pick];
            if (recno == 0)
                continue;
            // A refused lock skips the round without counting; a replaced table is reopened first.
            if (const int locked = dbe_table_lock(t, recno); locked != DBE_OK) {
                refusedByPack(locked);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 5));
            // versions moves on only after a confirmed update, so a refused one is tried again
            // with the same number.
            const int version = versions[stamp] + 1;
            const auto cells = entryFor(stamp, version);
            const auto values = pointers(cells);
            const Clock::time_point t0 = Clock::now();
            const int rc = dbe_table_update(t, recno, values.data());
            waits.add(Clock::now() - t0, rc == DBE_LOCKED);
            // Unlocked before refusedByPack can swap t, so the unlock goes to the handle that took
            // the lock.
            dbe_table_unlock(t, recno);
            if (rc == DBE_OK) {
                versions[stamp] = version;
                std::fprintf(log, "u %s %d\n", stamp.c_str(), version);
            } else if (rc != DBE_LOCKED && !refusedByPack(rc)) {
                ++errors;
                std::fprintf(stderr, "editor %s update: %s\n", id.c_str(), dbe_errmsg(e));
            }
        } else {
            const size_t pick = rng() % mine.size();
            const auto [recno, stamp] = mine[pick];
            if (recno == 0)
                continue;
            const Clock::time_point t0 = Clock::now();
            const int rc = dbe_table_delete(t, recno);
            waits.add(Clock::now() - t0, rc == DBE_LOCKED);
            if (rc == DBE_OK) {
                std::fprintf(log, "d %s\n", stamp.c_str());
                mine.erase(mine.begin() + std::ptrdiff_t(pick));
            } else if (rc != DBE_LOCKED && !refusedByPack(rc)) {
                ++errors;
                std::fprintf(stderr, "editor %s delete: %s\n", id.c_str(), dbe_errmsg(e));
            }
        }
        std::fflush(log);
    }
    // Read back by verify's "w" case in this order: calls, waited, refused, longest ms, errors.
    std::fprintf(log, "w %ld %ld %ld %.1f %d\n", waits.calls, waits.waited, waits.refused,
                 waits.longestMs, errors);
    std::fclose(log);
    dbe_close(e);
    return errors == 0 ? 0 : 1;
}

// Lists the whole table sorted by FIO until the time is up and holds every soak entry of each list
// to whole(); a single "v" line at the end reports lists, rows, torn rows and failed reads.
int viewer(const std::string &table, double seconds, const std::string &logPath)
{
    dbe_engine *e = nullptr;
    if (dbe_open(&e) != DBE_OK)
        return 2;
    const std::string sql = "select * from '" + table + "'\nORDER BY FIO";
    long lists = 0, rows = 0, torn = 0, failed = 0;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    std::vector<std::string> cells(kFields);
    char buf[256];
    while (Clock::now() < end) {
        dbe_cursor *c = nullptr;
        if (dbe_query(e, sql.c_str(), nullptr, 0, &c) != DBE_OK) {
            ++failed;
            std::fprintf(stderr, "viewer: %s\n", dbe_errmsg(e));
            continue;
        }
        const int64_t n = dbe_cursor_row_count(c);
        for (int64_t r = 0; r < n; ++r) {
            for (int f = 0; f < kFields; ++f) {
                size_t len = 0;
                if (dbe_cursor_text(c, r, f, buf, sizeof buf, &len) != DBE_OK) {
                    ++failed;
                    buf[0] = 0;
                }
                cells[size_t(f)] = buf;
            }
            int version = 0;
            if (isSoakStamp(cells[kFio]) && !whole(cells, version))
                ++torn;
        }
        rows += n;
        ++lists;
        dbe_cursor_close(c);
    }
    // Opened only after the loop, so a viewer that dies before this leaves no "v" line and verify
    // adds nothing for it.
    std::FILE *log = std::fopen(logPath.c_str(), "w");
    if (!log)
        return 2;
    std::fprintf(log, "v %ld %ld %ld %ld\n", lists, rows, torn, failed);
    std::fclose(log);
    dbe_close(e);
    return torn == 0 && failed == 0 ? 0 : 1;
}

// Writes the header and ROWS entries as entryFor makes them at version 0, joined by commas without
// quoting; returns 2 when the stream has failed.
int csv(const std::string &path, const std::string &stamp, int rows)
{
    std::ofstream out(path, std::ios::binary);
    out << "FIO,OTDEL,DOLJ,KAB,NVNUTR,NGOROD,NSOT\n";
    for (int k = 0; k < rows; ++k) {
        // STAMP "7" with ROWS 3 gives I7.0, I7.1 and I7.2, which verify groups back under "7".
        const auto cells = entryFor("I" + stamp + "." + std::to_string(k), 0);
        for (int f = 0; f < kFields; ++f)
            out << (f ? "," : "") << cells[size_t(f)];
        out << '\n';
    }
    return out ? 0 : 2;
}

// Reads every log into what should be in the table, reads the table once, compares the two, prints
// summary lines and returns 0 only when every loss, mismatch and error count is zero.
int verify(const std::string &table, const std::vector<std::string> &logs)
{
    // What the logs say must be there: entry stamp -> version; -1 when deleted.
    std::map<std::string, int> expected;
    std::set<std::string> imports, failedImports; // import stamps, by outcome
    std::map<std::string, int> importRows;
    std::map<std::string, bool> datasetEntries; // stamp -> still there
    // locksLeft and demo stay -1 when no log has an "l" or "n" line; the checks below then let
    // both pass.
    long datasetMarks = 0, datasetRefused = 0, datasetErrors = 0, locksLeft = -1, demo = -1;
    Waits waits;
    long lists = 0, rowsRead = 0, tornSeen = 0, viewerFailures = 0, editorErrors = 0;
    // Logs are read in the order given; for a stamp seen more than once the last line wins, which
    // within one editor's log is its latest confirmed save.
    for (const std::string &path : logs) {
        std::ifstream in(path);
        std::string kind;
        while (in >> kind) {
            std::string stamp;
            if (kind == "a" || kind == "d") {
                in >> stamp;
                // Dataset entries are tracked only as present or deleted, since their contents
                // carry no version.
                if (isDatasetStamp(stamp))
                    datasetEntries[stamp] = kind == "a";
                else
                    expected[stamp] = kind == "a" ? 0 : -1;
            } else if (kind == "m") {
                continue;
            } else if (kind == "s") {
                long m, r, err;
                in >> m >> r >> err;
                datasetMarks += m;
                datasetRefused += r;
                datasetErrors += err;
            } else if (kind == "l") {
                in >> locksLeft;
            } else if (kind == "n") {
                in >> demo;
            } else if (kind == "u") {
                int v = 0;
                in >> stamp >> v;
                expected[stamp] = v;
            } else if (kind == "i" || kind == "x") {
                // "i" is a confirmed import and "x" a refused one; both give the stamp and its row
                // count.
                int rows = 0;
                in >> stamp >> rows;
                (kind == "i" ? imports : failedImports).insert(stamp);
                importRows[stamp] = rows;
            } else if (kind == "w") {
                long calls, waited, refused;
                double longest;
                int errors;
                in >> calls >> waited >> refused >> longest >> errors;
                waits.calls += calls;
                waits.waited += waited;
                waits.refused += refused;
                waits.longestMs = std::max(waits.longestMs, longest);
                editorErrors += errors;
            } else if (kind == "v") {
                long l, r, t, f;
                in >> l >> r >> t >> f;
                lists += l;
                rowsRead += r;
                tornSeen += t;
                viewerFailures += f;
            }
        }
    }

    dbe_engine *e = nullptr;
    dbe_cursor *c = nullptr;
    const std::string sql = "select * from '" + table + "'";
    if (dbe_open(&e) != DBE_OK || dbe_query(e, sql.c_str(), nullptr, 0, &c) != DBE_OK) {
        std::fprintf(stderr, "verify: %s\n", e ? dbe_errmsg(e) : "no engine");
        return 2;
    }
    std::map<std::string, int> found; // stamp -> version
    std::map<std::string, int> foundOfImport;
    std::map<std::string, int> foundOfDataset;
    long torn = 0, doubled = 0, wrongMarks = 0, marked = 0, others = 0;
    std::vector<std::string> cells(kFields);
    char buf[256];
    for (int64_t r = 0; r < dbe_cursor_row_count(c); ++r) {
        for (int f = 0; f < kFields; ++f) {
            size_t len = 0;
            dbe_cursor_text(c, r, f, buf, sizeof buf, &len);
            cells[size_t(f)] = buf;
        }
        if (!isSoakStamp(cells[kFio])) {
            if (isDatasetStamp(cells[kFio]))
                ++foundOfDataset[cells[kFio]];
            else
                ++others;
            // A 17-character DOLJ starting with "m" is a dataset mark. The soak never changes the
            // hashed fields of an entry it marks, so a mark that differs from the entry's own hash
            // was saved on another entry than the one chosen.
            if (cells[kDolj].size() == 17 && cells[kDolj][0] == 'm') {
                ++marked;
                wrongMarks += cells[kDolj] != markOf(cells);
            }
            continue;
        }
        int version = 0;
        // A torn entry is not put in found, so it also counts as lost unless its last log line was
        // a delete.
        if (!whole(cells, version)) {
            ++torn;
            continue;
        }
        if (!found.emplace(cells[kFio], version).second)
            ++doubled;
        if (cells[kFio][0] == 'I')
            ++foundOfImport[cells[kFio].substr(1, cells[kFio].rfind('.') - 1)];
    }
    dbe_cursor_close(c);
    dbe_close(e);

    long written = 0, lost = 0, stale = 0, undeleted = 0, partial = 0, landedAfterFailure = 0;
    for (const auto &[stamp, version] : expected) {
        auto it = found.find(stamp);
        // A deleted stamp must be absent; any other must be present with its last logged version,
        // else it is lost or stale.
        if (version < 0) {
            undeleted += it != found.end();
            continue;
        }
        ++written;
        if (it == found.end())
            ++lost;
        else if (it->second != version)
            ++stale;
    }
    long importedRows = 0;
    for (const std::string &s : imports) {
        importedRows += importRows[s];
        // Every confirmed import must have landed whole: exactly its logged row count.
        if (foundOfImport[s] != importRows[s])
            ++partial;
    }
    // A refused import must have left no row at all.
    for (const std::string &s : failedImports)
        landedAfterFailure += foundOfImport[s] != 0;
    long datasetLost = 0, datasetUndeleted = 0, datasetDoubled = 0;
    // An added dataset entry must appear exactly once; a deleted one not at all.
    for (const auto &[stamp, present] : datasetEntries) {
        const int n = foundOfDataset[stamp];
        if (present) {
            datasetLost += n == 0;
            datasetDoubled += n > 1;
        } else {
            datasetUndeleted += n != 0;
        }
    }
    // The demo count less the entries no soak worker stamped; checked only when an "n" line gave
    // the count.
    const long othersLost = demo < 0 ? 0 : demo - others;

    std::printf("editors: %ld saves confirmed, %ld entries kept by them, %ld calls met a lock "
                "(%ld refused after the wait), longest call %.1f ms, %ld errors\n",
                waits.calls - waits.refused, written, waits.waited, waits.refused, waits.longestMs,
                editorErrors);
    std::printf("importers: %zu imports confirmed (%ld entries), %zu refused\n", imports.size(),
                importedRows, failedImports.size());
    std::printf("viewers: %ld full lists read, %ld rows, %ld torn rows seen, %ld failed reads\n",
                lists, rowsRead, tornSeen, viewerFailures);
    std::printf("table: %zu soak entries found; lost %ld, stale %ld, deleted but present %ld, "
                "torn %ld, doubled %ld, imports in part %ld, refused imports that landed %ld\n",
                found.size(), lost, stale, undeleted, torn, doubled, partial, landedAfterFailure);
    if (!datasetEntries.empty() || datasetMarks > 0) {
        std::printf("dataset editors: %ld entries edited (marked), %ld actions refused (locked, "
                    "deleted, a pack), %ld errors; %ld marked entries in the table, %ld with "
                    "the wrong marker; locks left held %ld\n",
                    datasetMarks, datasetRefused, datasetErrors, marked, wrongMarks, locksLeft);
        std::printf("dataset entries: %zu added, lost %ld, deleted but present %ld, doubled "
                    "%ld; other entries lost %ld\n",
                    datasetEntries.size(), datasetLost, datasetUndeleted, datasetDoubled,
                    othersLost);
    }
    // locksLeft may also be -1, for a run without an "l" line.
    const bool sound = lost == 0 && stale == 0 && undeleted == 0 && torn == 0 && doubled == 0 &&
                       partial == 0 && landedAfterFailure == 0 && tornSeen == 0 &&
                       viewerFailures == 0 && editorErrors == 0 && wrongMarks == 0 &&
                       datasetErrors == 0 && locksLeft <= 0 && datasetLost == 0 &&
                       datasetUndeleted == 0 && datasetDoubled == 0 && othersLost == 0;
    std::printf("%s\n", sound ? "soak: sound" : "soak: FAULTS FOUND");
    return sound ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: soak_worker editor TABLE ID SECONDS LOG | viewer TABLE SECONDS LOG |\n"
                 "       csv FILE STAMP ROWS | verify TABLE LOG...\n");
    return 2;
}

} // namespace

// Dispatches on the word and the argument count; any other shape prints usage and exits 2. Numbers
// are read with atof and atoi, so text that is no number reads as 0.
int main(int argc, char **argv)
{
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 5 && a[0] == "editor")
        return editor(a[1], a[2], std::atof(a[3].c_str()), a[4]);
    if (a.size() == 4 && a[0] == "viewer")
        return viewer(a[1], std::atof(a[2].c_str()), a[3]);
    if (a.size() == 4 && a[0] == "csv")
        return csv(a[1], a[2], std::atoi(a[3].c_str()));
    if (a.size() >= 2 && a[0] == "verify")
        return verify(a[1], std::vector<std::string>(a.begin() + 2, a.end()));
    return usage();
}
