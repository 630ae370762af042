// Many users of one table file on a real disk: writers that wait for each other a moment,
// importers and writers killed at moments spread over their whole run, two programs that
// create one table at once, and a pack that keeps the table reachable for everyone.

#include "dbengine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dbf.h"
#include "dbf_format.h"
#include "dbf_tools.h"
#include "engine_fixture.h"
#include "tinydbf.h"

using namespace dbetest;
using namespace tinydbf;
using Clock = std::chrono::steady_clock;

namespace {

void createDirectory(const std::string &path)
{
    TestEngine engine;
    auto descs = directoryDescs();
    ASSERT_EQ(dbe_table_create(engine, path.c_str(), descs.data(), int(descs.size()), DBE_LDID_1251,
                               DBE_CREATE_OVERWRITE),
              DBE_OK)
        << engine.errmsg();
}

// ---- Writers wait for each other a moment; an edit lock does not wait. ----

struct LockCase
{
    const char *name;
    // What the other user takes, and for how long it keeps it.
    std::function<dbe::Status(dbe::DbfFile &)> hold;
    int heldMs;
    // What this user then asks for, and what it must get.
    std::function<dbe::Status(dbe::DbfFile &)> ask;
    int code;
    const char *message;
    bool waits; // whether it must wait rather than answer at once
};

const LockCase kLockCases[] = {
    {"append_waits_for_an_append", [](dbe::DbfFile &f) { return f.lockHeader(); }, 150,
     [](dbe::DbfFile &f) { return f.lockHeader(); }, DBE_OK, "", true},
    {"append_gives_up_after_the_wait", [](dbe::DbfFile &f) { return f.lockHeader(); }, 2500,
     [](dbe::DbfFile &f) { return f.lockHeader(); }, DBE_LOCKED, "Table is locked by another user.",
     true},
    {"edit_of_a_record_in_edit_fails_at_once", [](dbe::DbfFile &f) { return f.lockRecord(1); },
     1500, [](dbe::DbfFile &f) { return f.lockRecord(1); }, DBE_LOCKED,
     "Record locked by another user.", false},
    {"edit_waits_for_a_pack", [](dbe::DbfFile &f) { return f.lockAll(); }, 150,
     [](dbe::DbfFile &f) { return f.lockRecord(1); }, DBE_OK, "", true},
    {"pack_waits_for_an_append", [](dbe::DbfFile &f) { return f.lockHeader(); }, 150,
     [](dbe::DbfFile &f) { return f.lockAll(); }, DBE_OK, "", true},
    {"pack_refused_at_once_while_a_record_is_edited",
     [](dbe::DbfFile &f) { return f.lockRecord(2); }, 1500,
     [](dbe::DbfFile &f) { return f.lockAll(); }, DBE_LOCKED, "Table is locked by another user.",
     false},
};

class LockWaitTest : public ::testing::TestWithParam<LockCase>
{
};

TEST_P(LockWaitTest, WaitsAMomentOrAnswersAtOnce)
{
    const LockCase &c = GetParam();
    dbe::DbfFile::setLockWaitMs(1000);
    TempDir dir;
    const std::string path = dir.file("t.dbf");
    DbfLayout layout;
    layout.fields = {{"NAME", 'C', 10}};
    layout.records = {" A", " B"};
    writeFile(path, build(layout));
    std::unique_ptr<dbe::DbfFile> other, mine;
    ASSERT_TRUE(dbe::DbfFile::open(path, true, other));
    ASSERT_TRUE(dbe::DbfFile::open(path, true, mine));
    ASSERT_TRUE(c.hold(*other));
    // The other user lets go after heldMs (its open file, and so its locks, go).
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.heldMs));
        other.reset();
    });
    const Clock::time_point start = Clock::now();
    const dbe::Status s = c.ask(*mine);
    const auto waited = Clock::now() - start;
    release.join();
    dbe::DbfFile::setLockWaitMs(300);

    EXPECT_EQ(s.code(), c.code);
    if (c.code != DBE_OK) {
        ASSERT_FALSE(s.lines().empty());
        EXPECT_EQ(s.lines()[0], c.message);
    }
    // Whether it waited is the behaviour under test, not how fast anything is.
    if (c.waits)
        EXPECT_GE(waited, std::chrono::milliseconds(100));
    else
        EXPECT_LT(waited, std::chrono::milliseconds(100));
}

INSTANTIATE_TEST_SUITE_P(Cases, LockWaitTest, ::testing::ValuesIn(kLockCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Killed at any moment: every import whole or absent, every save kept. ----

// The text of every field of an entry, made from its stamp, so a torn entry shows.
std::vector<std::string> entryFor(const std::string &stamp, int version)
{
    return {stamp,
            "Dept " + stamp,
            "v" + std::to_string(version),
            std::to_string(version % 100000),
            "",
            "",
            stamp};
}

// Reports each save that the engine confirmed as a line on `fd`: "i <import>" when the
// import's rows are all in, "a <stamp>" and "u <stamp> <version>" for the writer's saves.
void report(int fd, const std::string &line)
{
    const std::string l = line + "\n";
    (void)!write(fd, l.data(), l.size());
}

int importer(const std::string &path, int round, int fd)
{
    TestEngine e;
    dbe_table *t = nullptr;
    if (dbe_table_open(e, path.c_str(), &t) != DBE_OK)
        return 2;
    for (int import = 0;; ++import) {
        constexpr int kRows = 4000;
        std::vector<std::string> cells;
        cells.reserve(size_t(kRows) * 7);
        for (int k = 0; k < kRows; ++k) {
            for (std::string &v : entryFor("I" + std::to_string(round) + "." +
                                               std::to_string(import) + "." + std::to_string(k),
                                           0))
                cells.push_back(std::move(v));
        }
        std::vector<const char *> values;
        for (const std::string &c : cells)
            values.push_back(c.c_str());
        const int rc = dbe_table_append(t, values.data(), kRows, nullptr);
        if (rc == DBE_OK)
            report(fd, "i " + std::to_string(import));
        else if (rc != DBE_LOCKED)
            return 3;
    }
}

int writer(const std::string &path, int round, int fd)
{
    TestEngine e;
    dbe_table *t = nullptr;
    if (dbe_table_open(e, path.c_str(), &t) != DBE_OK)
        return 2;
    std::vector<std::pair<uint32_t, std::string>> mine; // record number, stamp
    std::map<std::string, int> versions;
    for (int n = 0;; ++n) {
        if (n % 3 != 2 || mine.empty()) {
            const std::string stamp = "W" + std::to_string(round) + "." + std::to_string(n);
            std::vector<std::string> cells = entryFor(stamp, 0);
            const char *values[7];
            for (int f = 0; f < 7; ++f)
                values[f] = cells[size_t(f)].c_str();
            uint32_t recno = 0;
            const int rc = dbe_table_append(t, values, 1, &recno);
            if (rc == DBE_OK) {
                mine.emplace_back(recno, stamp);
                versions[stamp] = 0;
                report(fd, "a " + stamp);
            } else if (rc != DBE_LOCKED) {
                return 3;
            }
        } else {
            const auto &[recno, stamp] = mine[size_t(n) % mine.size()];
            const int version = versions[stamp] + 1;
            std::vector<std::string> cells = entryFor(stamp, version);
            const char *values[7];
            for (int f = 0; f < 7; ++f)
                values[f] = cells[size_t(f)].c_str();
            const int rc = dbe_table_update(t, recno, values);
            if (rc == DBE_OK) {
                versions[stamp] = version;
                report(fd, "u " + stamp + " " + std::to_string(version));
            } else if (rc != DBE_LOCKED) {
                return 4;
            }
        }
    }
}

std::string readAll(int fd)
{
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    return out;
}

// What a reader finds: each entry by its stamp, with its version; torn or doubled ones
// counted apart.
struct Found
{
    std::map<std::string, int> versions;
    int torn = 0;
    int doubled = 0;
};

Found readTable(const std::string &path)
{
    Found found;
    std::unique_ptr<dbe::DbfFile> f;
    EXPECT_TRUE(dbe::DbfFile::open(path, false, f));
    if (!f)
        return found;
    std::vector<uint8_t> buf;
    uint32_t got = 0;
    EXPECT_TRUE(f->readRecords(0, f->recordCount(), buf, got));
    std::string cell;
    for (uint32_t i = 0; i < got; ++i) {
        const uint8_t *rec = buf.data() + size_t(i) * f->recordLength();
        std::vector<std::string> cells;
        for (const dbe::FieldInfo &fi : f->fields()) {
            dbe::displayText(fi, rec + fi.offset, f->toCp1251(), cell);
            cells.push_back(cell);
        }
        const std::string &stamp = cells[0];
        const int version = cells[2].size() > 1 ? std::atoi(cells[2].c_str() + 1) : -1;
        if (cells != entryFor(stamp, version)) {
            ++found.torn;
            continue;
        }
        if (!found.versions.emplace(stamp, version).second)
            ++found.doubled;
    }
    return found;
}

TEST(Sharing, KilledImportersAndWritersLeaveEveryImportWholeAndEverySave)
{
    TempDir dir;
    const std::string path = dir.file("t.dbf");
    createDirectory(path);
    TestEngine engine;

    // How long a round runs before the kill: spread over the time of a few imports, one
    // moment in each of kMoments equal slices, at a random point of its slice.
    constexpr int kMoments = 16;
    const Clock::time_point t0 = Clock::now();
    {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        const pid_t probe = spawn([&] { return importer(path, -1, p[1]); });
        close(p[1]);
        std::string line;
        char c;
        int imports = 0;
        while (imports < 3 && read(p[0], &c, 1) == 1)
            imports += c == '\n';
        kill(probe, SIGKILL);
        waitExit(probe);
        close(p[0]);
        ASSERT_EQ(imports, 3);
    }
    const auto span = Clock::now() - t0;
    std::mt19937 rng(12345);

    std::map<std::string, int> saved;   // every stamp a save was confirmed for, with its version
    std::set<std::string> wholeImports; // "round.import" confirmed
    int interrupted = 0;                // rounds that left an interrupted append behind
    size_t importsFound = 0;            // imports in the table after the last round
    for (int moment = 0; moment < kMoments; ++moment) {
        const auto slice = span / kMoments;
        const auto at =
            slice * moment + std::chrono::duration_cast<Clock::duration>(
                                 slice * std::uniform_real_distribution<double>(0, 1)(rng));
        int pi[2], pw[2];
        ASSERT_EQ(pipe(pi), 0);
        ASSERT_EQ(pipe(pw), 0);
        const pid_t imp = spawn([&] { return importer(path, moment, pi[1]); });
        const pid_t wri = spawn([&] { return writer(path, moment, pw[1]); });
        close(pi[1]);
        close(pw[1]);
        std::this_thread::sleep_for(at);
        kill(imp, SIGKILL);
        kill(wri, SIGKILL);
        EXPECT_EQ(waitExit(imp), 100 + SIGKILL) << "the importer failed by itself";
        EXPECT_EQ(waitExit(wri), 100 + SIGKILL) << "the writer failed by itself";
        for (std::string line : {readAll(pi[0]), readAll(pw[0])}) {
            size_t pos = 0;
            while ((pos = line.find('\n')) != std::string::npos) {
                const std::string l = line.substr(0, pos);
                line.erase(0, pos + 1);
                if (l[0] == 'i')
                    wholeImports.insert(std::to_string(moment) + "." + l.substr(2));
                else if (l[0] == 'a')
                    saved[l.substr(2)] = 0;
                else
                    saved[l.substr(2, l.rfind(' ') - 2)] = std::atoi(l.c_str() + l.rfind(' ') + 1);
            }
        }
        for (int fd : {pi[0], pw[0]})
            close(fd);

        SCOPED_TRACE(
            "killed after " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at).count()) +
            " ms");
        // The table opens and reads whole; at most an interrupted append is left over.
        std::vector<std::string> lines;
        int problems = -1;
        auto sink = [](void *ctx, const char *line) {
            static_cast<std::vector<std::string> *>(ctx)->push_back(line);
        };
        ASSERT_EQ(dbe_table_check(engine, path.c_str(), 0, sink, &lines, &problems), DBE_OK);
        for (const std::string &l : lines)
            EXPECT_NE(l.find("an append that was interrupted"), std::string::npos) << l;
        if (problems > 0) {
            ++interrupted;
            ASSERT_EQ(dbe_table_check(engine, path.c_str(), 1, sink, &lines, &problems), DBE_OK);
            ASSERT_EQ(dbe_table_check(engine, path.c_str(), 0, sink, &lines, &problems), DBE_OK);
            EXPECT_EQ(problems, 0) << "after the repair";
        }

        const Found found = readTable(path);
        EXPECT_EQ(found.torn, 0);
        EXPECT_EQ(found.doubled, 0);
        // Every confirmed save is there, at its version or at the one under way.
        for (const auto &[stamp, version] : saved) {
            auto it = found.versions.find(stamp);
            ASSERT_NE(it, found.versions.end()) << stamp << " was saved and is lost";
            EXPECT_TRUE(it->second == version || it->second == version + 1) << stamp;
        }
        // Each import is there whole or not at all; a confirmed one whole.
        std::map<std::string, int> rowsOfImport;
        for (const auto &[stamp, version] : found.versions) {
            if (stamp[0] == 'I')
                ++rowsOfImport[stamp.substr(1, stamp.rfind('.') - 1)];
        }
        for (const auto &[import, rows] : rowsOfImport)
            EXPECT_EQ(rows, 4000) << "import " << import << " is in the table in part";
        for (const std::string &import : wholeImports)
            EXPECT_EQ(rowsOfImport.count(import), 1u) << "import " << import << " was confirmed";
        importsFound = rowsOfImport.size();
    }
    // What the sweep went through, for whoever reads the test's output.
    std::printf(
        "kill sweep: %d moments over %lld ms; %zu imports and %zu saves confirmed, "
        "%zu imports whole in the table, %d interrupted appends repaired\n",
        kMoments,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()),
        wholeImports.size(), saved.size(), importsFound, interrupted);
}

// ---- A record rewritten in place while others read it. ----

TEST(Sharing, ARecordRewrittenInPlaceIsReadOldOrNewNeverHalfOfEach)
{
    // Record 19 of the directory table crosses the first page boundary of the file, so a
    // write of it is two copies in the system, the widest window a reader can meet.
    constexpr uint32_t kRecord = 19;
    TempDir dir;
    const std::string path = dir.file("t.dbf");
    createDirectory(path);
    {
        TestEngine e;
        dbe_table *t = nullptr;
        ASSERT_EQ(dbe_table_open(e, path.c_str(), &t), DBE_OK);
        const auto cells = entryFor("E0", 0);
        const char *values[7];
        for (int f = 0; f < 7; ++f)
            values[f] = cells[size_t(f)].c_str();
        for (uint32_t r = 0; r < kRecord; ++r)
            ASSERT_EQ(dbe_table_append(t, values, 1, nullptr), DBE_OK);
        dbe_table_close(t);
    }
    // The writer makes every byte of the record change at each save.
    const pid_t writer = spawn([&] {
        TestEngine e;
        dbe_table *t = nullptr;
        if (dbe_table_open(e, path.c_str(), &t) != DBE_OK)
            return 2;
        for (int v = 1;; ++v) {
            const auto cells = entryFor(v % 2 ? "AAAAAAAAAAAAAAAAAAAA" : "BBBBBBBBBBBBBBBBBBBB", v);
            const char *values[7];
            for (int f = 0; f < 7; ++f)
                values[f] = cells[size_t(f)].c_str();
            if (dbe_table_update(t, kRecord, values) != DBE_OK)
                return 3;
        }
    });
    // Two readers: one reads every row of a statement's result, as the viewer does; one
    // reads the record by number, as the editor's table does.
    auto whole = [](const std::vector<std::string> &cells) {
        const int version = cells[2].size() > 1 ? std::atoi(cells[2].c_str() + 1) : -1;
        return cells == entryFor(cells[0], version);
    };
    std::vector<pid_t> readers;
    readers.push_back(spawn([&] {
        TestEngine e;
        const std::string sql = "select * from '" + path + "'";
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1500);
        char buf[128];
        while (Clock::now() < end) {
            dbe_cursor *c = nullptr;
            if (dbe_query(e, sql.c_str(), nullptr, 0, &c) != DBE_OK)
                return 4;
            for (int64_t row = 0; row < dbe_cursor_row_count(c); ++row) {
                std::vector<std::string> cells;
                for (int f = 0; f < 7; ++f) {
                    if (dbe_cursor_text(c, row, f, buf, sizeof buf, nullptr) != DBE_OK)
                        return 4;
                    cells.emplace_back(buf);
                }
                if (!whole(cells))
                    return 10;
            }
            dbe_cursor_close(c);
        }
        return 0;
    }));
    readers.push_back(spawn([&] {
        std::unique_ptr<dbe::DbfFile> f;
        if (!dbe::DbfFile::open(path, false, f))
            return 2;
        std::vector<uint8_t> rec;
        std::string cell;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1500);
        while (Clock::now() < end) {
            if (!f->readRecord(kRecord, rec))
                return 4;
            std::vector<std::string> cells;
            for (const dbe::FieldInfo &fi : f->fields()) {
                dbe::displayText(fi, rec.data() + fi.offset, f->toCp1251(), cell);
                cells.push_back(cell);
            }
            if (!whole(cells))
                return 10;
        }
        return 0;
    }));
    for (pid_t r : readers)
        EXPECT_EQ(waitExit(r), 0) << "10: a record read half old, half new";
    kill(writer, SIGKILL);
    waitExit(writer);
}

// ---- Two programs create one table at the same moment. ----

TEST(Sharing, OfTwoCreatesAtOnceOneMakesTheTableAndTheOtherIsToldItExists)
{
    TempDir dir;
    for (int round = 0; round < 20; ++round) {
        const std::string path = dir.file("t" + std::to_string(round) + ".dbf");
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> makers;
        for (int m = 0; m < 2; ++m) {
            makers.push_back(spawn([&] {
                close(go[1]); // so that the parent's close is the end of the pipe
                char c;
                if (read(go[0], &c, 1) != 0)
                    return 90;
                TestEngine e;
                auto descs = directoryDescs();
                return dbe_table_create(e, path.c_str(), descs.data(), int(descs.size()),
                                        DBE_LDID_1251, 0);
            }));
        }
        close(go[0]);
        close(go[1]); // both start now
        std::multiset<int> codes;
        for (pid_t p : makers)
            codes.insert(waitExit(p));
        EXPECT_EQ(codes, (std::multiset<int>{DBE_OK, DBE_EXISTS})) << round;
        TestEngine e;
        dbe_table *t = nullptr;
        ASSERT_EQ(dbe_table_open(e, path.c_str(), &t), DBE_OK) << e.errmsg();
        dbe_table_close(t);
        size_t files = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, size_t(round + 1)) << "no temporary file is left";
    }
}

// ---- Every command that replaces the table keeps it reachable for every user. ----

// A directory table of three entries, the second deleted, without its end-of-file mark (so
// that a repair has something to mend).
void makeDamagedTable(const std::string &path)
{
    createDirectory(path);
    TestEngine e;
    dbe_table *t = nullptr;
    ASSERT_EQ(dbe_table_open(e, path.c_str(), &t), DBE_OK);
    for (const char *name : {"A", "B", "C"}) {
        const char *values[7] = {name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        ASSERT_EQ(dbe_table_append(t, values, 1, nullptr), DBE_OK) << e.errmsg();
    }
    ASSERT_EQ(dbe_table_delete(t, 2), DBE_OK);
    dbe_table_close(t);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
}

struct ReplaceCase
{
    const char *name;
    std::function<int(dbe_engine *, const std::string &)> run;
    uint32_t entries; // what the table holds afterwards
};

const ReplaceCase kReplaceCases[] = {
    {"pack",
     [](dbe_engine *e, const std::string &path) {
         return dbe_table_pack(e, path.c_str(), nullptr, nullptr);
     },
     2},
    {"repair",
     [](dbe_engine *e, const std::string &path) {
         int problems = 0;
         return dbe_table_check(e, path.c_str(), 1, nullptr, nullptr, &problems);
     },
     3},
    {"create_over_it",
     [](dbe_engine *e, const std::string &path) {
         auto descs = directoryDescs();
         return dbe_table_create(e, path.c_str(), descs.data(), int(descs.size()), DBE_LDID_1251,
                                 DBE_CREATE_OVERWRITE);
     },
     0},
};

void PrintTo(const ReplaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class Replace : public ::testing::TestWithParam<ReplaceCase>
{
};

TEST_P(Replace, KeepsModeOwnerGroupAndAccessListAndALinkStaysALink)
{
    const ReplaceCase &c = GetParam();
    TempDir dir;
    const std::string real = dir.file("TelBase.dbf");
    makeDamagedTable(real);
    // Shared with a group alone, as a folder for a team is.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    const uid_t owner = root ? 4321 : geteuid();
    const gid_t group = root ? 4322 : getegid();
    ASSERT_EQ(chown(real.c_str(), owner, group), 0);
    const bool acl = root && std::system(("command -v setfacl >/dev/null && setfacl -m u:4323:rw " +
                                          real + " 2>/dev/null")
                                             .c_str()) == 0;
    struct stat was;
    ASSERT_EQ(stat(real.c_str(), &was), 0); // the group's bits show the access list's mask
    // Reached through a link, as a program folder may reach a shared table.
    const std::string link = dir.file("link.dbf");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

    TestEngine e;
    ASSERT_EQ(c.run(e, link), DBE_OK) << e.errmsg();

    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is still a link";
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, was.st_mode & 07777);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    if (acl) {
        const std::string listed = dir.file("acl.txt");
        ASSERT_EQ(std::system(("getfacl -p " + real + " > " + listed).c_str()), 0);
        const std::vector<uint8_t> bytes = readFile(listed);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find("user:4323:rw-"), std::string::npos) << text;
    }
    dbe_table *t = nullptr;
    ASSERT_EQ(dbe_table_open(e, link.c_str(), &t), DBE_OK);
    uint32_t count = 0;
    ASSERT_EQ(dbe_table_refresh(t, &count), DBE_OK);
    EXPECT_EQ(count, c.entries);
    dbe_table_close(t);
    // The original is kept beside the file itself, and the engine says where.
    EXPECT_TRUE(std::filesystem::exists(real + ".bak"));
    char backup[4096];
    ASSERT_EQ(dbe_table_backup_path(e, link.c_str(), backup, sizeof backup, nullptr), DBE_OK);
    EXPECT_EQ(std::string(backup), real + ".bak");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              4)
        << "the table, its backup, the link and the access list: nothing else";
}

INSTANTIATE_TEST_SUITE_P(Commands, Replace, ::testing::ValuesIn(kReplaceCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The disk as the engine sees it, watching every write into a file being made beside a
// table (its name starts with a dot): its access rights then, and a link refused on
// request, as a file system without links refuses it.
class WatchingFileSystem : public dbe::FileSystem
{
public:
    struct Seen
    {
        std::string path;
        dbe::FileStat stat;
    };
    std::vector<Seen> seen;
    bool noLinks = false;

    dbe::Status open(const std::string &path, dbe::OpenMode mode,
                     std::unique_ptr<dbe::File> &out) override
    {
        std::unique_ptr<dbe::File> file;
        dbe::Status s = posix().open(path, mode, file);
        if (s)
            out = std::make_unique<WatchedFile>(*this, std::move(file), path);
        return s;
    }
    dbe::Status stat(const std::string &path, dbe::FileStat &out) override
    {
        return posix().stat(path, out);
    }
    dbe::Status rename(const std::string &from, const std::string &to) override
    {
        return posix().rename(from, to);
    }
    dbe::Status publish(const std::string &from, const std::string &to) override
    {
        return posix().publish(from, to);
    }
    dbe::Status link(const std::string &from, const std::string &to) override
    {
        if (noLinks)
            return dbe::Status::error(DBE_IOERR, "Link failed: Operation not permitted.");
        return posix().link(from, to);
    }
    std::string realPath(const std::string &path) override { return posix().realPath(path); }
    dbe::Status remove(const std::string &path) override { return posix().remove(path); }
    dbe::Status list(const std::string &folder, std::vector<std::string> &names) override
    {
        return posix().list(folder, names);
    }
    dbe::Status syncFolder(const std::string &folder) override
    {
        return posix().syncFolder(folder);
    }
    bool canWrite(const std::string &path) override { return posix().canWrite(path); }

private:
    class WatchedFile : public dbe::File
    {
    public:
        WatchedFile(WatchingFileSystem &fs, std::unique_ptr<dbe::File> inner, std::string path)
            : m_fs(fs), m_inner(std::move(inner)), m_path(std::move(path))
        {
        }
        dbe::Status readAt(uint64_t offset, void *buf, size_t n, size_t &got) override
        {
            return m_inner->readAt(offset, buf, n, got);
        }
        dbe::Status writeAt(uint64_t offset, const void *buf, size_t n) override
        {
            if (std::filesystem::path(m_path).filename().string()[0] == '.') {
                dbe::FileStat st;
                EXPECT_TRUE(m_inner->stat(st));
                m_fs.seen.push_back({m_path, st});
            }
            return m_inner->writeAt(offset, buf, n);
        }
        dbe::Status truncate(uint64_t size) override { return m_inner->truncate(size); }
        dbe::Status sync() override { return m_inner->sync(); }
        dbe::Status stat(dbe::FileStat &out) override { return m_inner->stat(out); }
        dbe::Status copyAccessFrom(dbe::File &source) override
        {
            return m_inner->copyAccessFrom(*static_cast<WatchedFile &>(source).m_inner);
        }
        dbe::LockResult tryLock(uint64_t offset, uint64_t length, bool exclusive,
                                int *error) override
        {
            return m_inner->tryLock(offset, length, exclusive, error);
        }
        void unlock(uint64_t offset, uint64_t length) override { m_inner->unlock(offset, length); }
        bool lockedByOther(uint64_t offset, uint64_t length) override
        {
            return m_inner->lockedByOther(offset, length);
        }
        bool writable() const override { return m_inner->writable(); }

    private:
        WatchingFileSystem &m_fs;
        std::unique_ptr<dbe::File> m_inner;
        std::string m_path;
    };
};

TEST(Sharing, FilesMadeBesideATableHaveItsRightsFromTheirFirstByte)
{
    struct Case
    {
        const char *name;
        std::function<dbe::Status(dbe::FileSystem &, const std::string &)> run;
        bool noLinks; // the backup is then a copy, made beside the table as well
    };
    auto pack = [](dbe::FileSystem &fs, const std::string &path) {
        return dbe::packTable(fs, path);
    };
    auto repair = [](dbe::FileSystem &fs, const std::string &path) {
        int problems = 0;
        return dbe::checkTable(fs, path, true, nullptr, problems);
    };
    auto createOver = [](dbe::FileSystem &fs, const std::string &path) {
        const std::vector<dbe::FieldInfo> fields = {{"FIO", 'C', 60}};
        return dbe::createTable(fs, path, fields, 0xC9, true);
    };
    const Case cases[] = {{"pack", pack, false},
                          {"repair", repair, false},
                          {"create over the table", createOver, false},
                          {"pack without links", pack, true},
                          {"repair without links", repair, true}};
    const bool root = geteuid() == 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("T.dbf");
        makeDamagedTable(path);
        // Entries for the owner and a group alone.
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        if (root) {
            ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
        }
        struct stat table;
        ASSERT_EQ(stat(path.c_str(), &table), 0);
        WatchingFileSystem fs;
        fs.noLinks = c.noLinks;
        const dbe::Status s = c.run(fs, path);
        ASSERT_TRUE(s) << s.lines().front();
        std::set<std::string> made;
        for (const WatchingFileSystem::Seen &w : fs.seen) {
            made.insert(std::filesystem::path(w.path).filename().string());
            EXPECT_EQ(w.stat.mode, table.st_mode & 07777) << w.path;
            EXPECT_EQ(w.stat.uid, table.st_uid) << w.path;
            EXPECT_EQ(w.stat.gid, table.st_gid) << w.path;
        }
        EXPECT_EQ(made.size(), c.noLinks ? 2u : 1u) << "the new table, and the backup's copy";
        struct stat backup;
        ASSERT_EQ(stat((path + ".bak").c_str(), &backup), 0);
        EXPECT_EQ(backup.st_mode & 07777, 0640u);
    }
}

// ---- Create over a table meets an import and an editor, in processes of their own. ----

TEST(Sharing, CreateOverATableLosesNoImportAndWaitsForNoEditor)
{
    TempDir dir;
    const std::string path = dir.file("t.dbf");
    constexpr int kRows = 3000;
    auto import = [&](const std::string &stamp) {
        TestEngine e;
        dbe_table *t = nullptr;
        if (dbe_table_open(e, path.c_str(), &t) != DBE_OK)
            return 90;
        std::vector<std::string> cells;
        for (int k = 0; k < kRows; ++k) {
            for (std::string &v : entryFor(stamp + "." + std::to_string(k), 0))
                cells.push_back(std::move(v));
        }
        std::vector<const char *> values;
        for (const std::string &c : cells)
            values.push_back(c.c_str());
        return dbe_table_append(t, values.data(), kRows, nullptr);
    };
    auto createOver = [&] {
        TestEngine e;
        auto descs = directoryDescs();
        return dbe_table_create(e, path.c_str(), descs.data(), int(descs.size()), DBE_LDID_1251,
                                DBE_CREATE_OVERWRITE);
    };
    auto rowsOf = [](const std::string &file, const std::string &stamp) {
        int rows = 0;
        if (!std::filesystem::exists(file))
            return 0;
        for (const auto &[entry, version] : readTable(file).versions)
            rows += entry.compare(0, stamp.size() + 1, stamp + ".") == 0;
        return rows;
    };

    // How long an import takes, so that the creates are spread over the whole of one.
    createDirectory(path);
    const Clock::time_point t0 = Clock::now();
    ASSERT_EQ(import("probe"), DBE_OK);
    const auto span = Clock::now() - t0;
    std::mt19937 rng(2024);
    constexpr int kRounds = 12;
    std::map<int, int> outcomes; // the create's result, counted
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(path + ".bak");
        createDirectory(path);
        const std::string stamp = "R" + std::to_string(round);
        const auto slice = span * 5 / 4 / kRounds;
        const auto at =
            slice * round + std::chrono::duration_cast<Clock::duration>(
                                slice * std::uniform_real_distribution<double>(0, 1)(rng));
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        auto waitForGo = [&] {
            close(go[1]);
            char ch;
            return read(go[0], &ch, 1) == 0;
        };
        const pid_t importer = spawn([&] { return waitForGo() ? import(stamp) : 91; });
        const pid_t creator = spawn([&] {
            if (!waitForGo())
                return 91;
            std::this_thread::sleep_for(at);
            return createOver();
        });
        close(go[0]);
        close(go[1]);
        const int imported = waitExit(importer);
        const int created = waitExit(creator);
        ++outcomes[created];
        EXPECT_TRUE(created == DBE_OK || created == DBE_LOCKED) << created;
        EXPECT_EQ(imported, DBE_OK) << "an import follows a table that was replaced";
        // Every entry of the import is in the table or, when the create came after it, in
        // the table it replaced: whole, and once.
        const int inTable = rowsOf(path, stamp), inBackup = rowsOf(path + ".bak", stamp);
        EXPECT_TRUE((inTable == kRows && inBackup == 0) || (inTable == 0 && inBackup == kRows))
            << inTable << " in the table, " << inBackup << " in its backup";
        const Found found = readTable(path);
        EXPECT_EQ(found.torn, 0);
    }
    std::printf("create over a table while it is imported into: %d rounds, %d creates done, "
                "%d refused while the import held its lock\n",
                kRounds, outcomes[DBE_OK], outcomes[DBE_LOCKED]);

    // An editor in another process holds a record: the create is refused at once, and the
    // table stays as it is.
    createDirectory(path);
    ASSERT_EQ(import("E"), DBE_OK);
    const std::vector<uint8_t> before = readFile(path);
    std::filesystem::remove(path + ".bak");
    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t editor = spawn([&] {
        TestEngine e;
        dbe_table *t = nullptr;
        const char ok =
            dbe_table_open(e, path.c_str(), &t) == DBE_OK && dbe_table_lock(t, 7) == DBE_OK;
        (void)!write(locked[1], &ok, 1);
        char ch;
        (void)!read(release[0], &ch, 1);
        return 0;
    });
    char ok = 0;
    ASSERT_EQ(read(locked[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    {
        TestEngine e;
        auto descs = directoryDescs();
        EXPECT_EQ(dbe_table_create(e, path.c_str(), descs.data(), int(descs.size()), DBE_LDID_1251,
                                   DBE_CREATE_OVERWRITE),
                  DBE_LOCKED);
        EXPECT_EQ(e.errmsg(), "Table is locked by another user.");
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
    ASSERT_EQ(write(release[1], "x", 1), 1);
    EXPECT_EQ(waitExit(editor), 0);
    for (int fd : {locked[0], locked[1], release[0], release[1]})
        close(fd);
    EXPECT_EQ(createOver(), DBE_OK) << "once the editor is done";
}

// ---- Whatever lies at the table's path, opening it never waits. ----

TEST(Sharing, ANamedPipeAtTheTablesPathIsRefusedAtOnce)
{
    // Each call runs in a process of its own, so that one that would wait for ever can be
    // ended; it answers 0 when it got the failure expected.
    struct Case
    {
        const char *name;
        std::function<int(dbe_engine *, const std::string &)> run;
        int code;
    };
    auto answer = [](dbe_engine *e, int rc, int code) {
        if (rc != code)
            return 10 + rc;
        if (code != DBE_OK && !std::strstr(dbe_errmsg(e), "Not a regular file."))
            return 9;
        return 0;
    };
    const Case cases[] = {
        {"open",
         [](dbe_engine *e, const std::string &path) {
             dbe_table *t = nullptr;
             return dbe_table_open(e, path.c_str(), &t);
         },
         DBE_IOERR},
        {"query",
         [](dbe_engine *e, const std::string &path) {
             dbe_cursor *c = nullptr;
             return dbe_query(e, ("select * from '" + path + "'").c_str(), nullptr, 0, &c);
         },
         DBE_IOERR},
        {"check",
         [](dbe_engine *e, const std::string &path) {
             return dbe_table_check(e, path.c_str(), 0, nullptr, nullptr, nullptr);
         },
         DBE_IOERR},
        {"repair",
         [](dbe_engine *e, const std::string &path) {
             return dbe_table_check(e, path.c_str(), 1, nullptr, nullptr, nullptr);
         },
         DBE_IOERR},
        {"pack",
         [](dbe_engine *e, const std::string &path) {
             return dbe_table_pack(e, path.c_str(), nullptr, nullptr);
         },
         DBE_IOERR},
        {"create over it",
         [](dbe_engine *e, const std::string &path) {
             auto descs = directoryDescs();
             return dbe_table_create(e, path.c_str(), descs.data(), int(descs.size()),
                                     DBE_LDID_1251, DBE_CREATE_OVERWRITE);
         },
         DBE_IOERR},
        // A pipe where the code page's name would be is no code page, and no reason to wait.
        {"open, with a pipe for the .cpg",
         [](dbe_engine *e, const std::string &path) {
             const std::string table = path.substr(0, path.size() - 4) + "-t.dbf";
             createDirectory(table);
             mkfifo((path.substr(0, path.size() - 4) + "-t.cpg").c_str(), 0644);
             dbe_table *t = nullptr;
             return dbe_table_open(e, table.c_str(), &t);
         },
         DBE_OK},
    };
    TempDir dir;
    const std::string path = dir.file("T.dbf");
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    for (const Case &c : cases) {
        const pid_t child = spawn([&] {
            TestEngine e;
            return answer(e, c.run(e, path), c.code);
        });
        // Far more than any of them takes; only a call that waits reaches it.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << c.name << ": still waiting on the pipe";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.name << ": " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(path)) << "left as it was";
}

} // namespace
