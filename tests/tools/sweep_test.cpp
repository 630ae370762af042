// Every command that changes a table, run as a whole process and stopped by the system
// itself: killed (SIGKILL) at each system call that changes the disk, and failed at each
// sync, write (also on a full disk), rename, link and flush of the folder, with strace
// doing the stopping. After each run the table must be the one before or the one after
// the command, a failure must say which when it is the one after, and the next run of the
// command must leave nothing beside the table.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dbengine.h"
#include "dbf.h"
#include "dbf_tools.h"
#include "tinydbf.h"

namespace {

using tinydbf::TempDir;

const std::string kStrace = "/usr/bin/strace";

// The system calls that change what is on the disk. (open with O_CREAT makes an empty
// file, which the next of these covers; telbase's own messages go to a terminal or a
// pipe, not to the table.)
const std::vector<std::string> kChanges = {
    "pwrite64", "ftruncate", "fdatasync", "fsync",    "rename", "renameat", "renameat2",
    "link",     "linkat",    "unlink",    "unlinkat", "fchmod", "fchown",   "fsetxattr"};

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spill(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct Outcome
{
    int status = -1; // exit status, or 128 + the signal
    std::string err;
};

// Runs a program (through strace with `straceArgs` when they are given) in `dir`.
Outcome run(const std::string &dir, const std::vector<std::string> &straceArgs,
            const std::vector<std::string> &program)
{
    std::vector<std::string> args;
    if (!straceArgs.empty()) {
        args = {kStrace, "-f", "-qq"};
        args.insert(args.end(), straceArgs.begin(), straceArgs.end());
    }
    args.insert(args.end(), program.begin(), program.end());
    const std::string errPath = dir + "/.run.err";
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null < 0 || err < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        // The leak check stops the program's threads with ptrace, which strace holds.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = slurp(errPath);
    std::filesystem::remove(errPath);
    return r;
}

// How often the program makes each of the calls that change the disk.
std::map<std::string, int> countChanges(const std::string &dir,
                                        const std::vector<std::string> &program)
{
    std::string list;
    for (const std::string &c : kChanges)
        list += (list.empty() ? "" : ",") + c;
    const std::string trace = dir + "/.trace";
    const Outcome r = run(dir, {"-o", trace, "-e", "trace=" + list}, program);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, int> counts;
    std::istringstream lines(slurp(trace));
    std::filesystem::remove(trace);
    for (std::string line; std::getline(lines, line);) {
        size_t i = line.find_first_not_of("0123456789 ");
        const size_t paren = line.find('(', i);
        if (i == std::string::npos || paren == std::string::npos)
            continue;
        const std::string name = line.substr(i, paren - i);
        if (std::find(kChanges.begin(), kChanges.end(), name) != kChanges.end())
            ++counts[name];
    }
    return counts;
}

// The records that a table counts, each as its bytes; "<none>" when it cannot be opened.
std::vector<std::string> recordsOf(const std::string &path)
{
    std::unique_ptr<dbe::DbfFile> t;
    if (!dbe::DbfFile::open(path, false, t))
        return {"<none>"};
    std::vector<uint8_t> buf;
    uint32_t got = 0;
    if (!t->readRecords(0, t->recordCount(), buf, got))
        return {"<unreadable>"};
    std::vector<std::string> out;
    for (uint32_t i = 0; i < got; ++i)
        out.emplace_back(buf.begin() + std::ptrdiff_t(i) * t->recordLength(),
                         buf.begin() + std::ptrdiff_t(i + 1) * t->recordLength());
    return out;
}

// One command over a table, with the table before it and how the two states are told
// apart: by the file's bytes (a command that replaces the file) or by its records (one
// that writes into it, whose stopped appends may leave uncounted bytes behind).
struct Command
{
    const char *name;
    std::vector<std::string> program; // run in the table's folder
    std::string before;               // T.dbf's bytes; empty: no table yet
    bool byRecords;
};

struct State
{
    bool exists = false;
    std::string bytes;
    std::vector<std::string> records;
};

State stateOf(const std::string &path)
{
    State s;
    s.exists = std::filesystem::exists(path);
    if (s.exists) {
        s.bytes = slurp(path);
        s.records = recordsOf(path);
    }
    return s;
}

bool same(const Command &c, const State &a, const State &b)
{
    if (a.exists != b.exists)
        return false;
    return !a.exists || (c.byRecords ? a.records == b.records : a.bytes == b.bytes);
}

// The names in the folder besides the table, its backup and the command's input.
std::vector<std::string> strays(const std::string &dir)
{
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n != "T.dbf" && n != "T.dbf.bak" && n != "in.csv")
            out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class Sweep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kStrace.c_str(), X_OK) != 0)
            GTEST_SKIP() << "strace is not installed";
        m_folder = m_dir.path().string();
        // A directory table of five entries, the second deleted.
        ASSERT_EQ(run(m_folder, {}, {TELBASE_EXE, "create", "T.dbf"}).status, 0);
        spill(m_folder + "/in.csv", "FIO,KAB\nАнна,1\nБорис,2\nВера,3\nГлеб,4\nДина,5\n");
        ASSERT_EQ(run(m_folder, {}, {TELBASE_EXE, "import", "T.dbf", "in.csv"}).status, 0);
        ASSERT_EQ(run(m_folder, {}, {SAVE_ENTRY_EXE, "T.dbf", "3", "Вера Новая"}).status, 0);
        dbe_engine *engine = nullptr;
        ASSERT_EQ(dbe_open(&engine), DBE_OK);
        dbe_table *table = nullptr;
        ASSERT_EQ(dbe_table_open(engine, (m_folder + "/T.dbf").c_str(), &table), DBE_OK);
        ASSERT_EQ(dbe_table_delete(table, 2), DBE_OK);
        dbe_close(engine);
        m_table = slurp(m_folder + "/T.dbf");
        // The same, stopped in an import: the last two records past the header's count.
        m_interrupted = m_table;
        m_interrupted[tinydbf::kOffRecordCount] = 3;
    }

    std::vector<Command> commands() const
    {
        const std::string t = TELBASE_EXE;
        return {
            {"create over the table", {t, "create", "T.dbf", "--force"}, m_table, false},
            {"create", {t, "create", "T.dbf"}, "", false},
            {"repair", {t, "check", "T.dbf", "--repair"}, m_interrupted, false},
            {"pack", {t, "pack", "T.dbf"}, m_table, false},
            {"import", {t, "import", "T.dbf", "in.csv"}, m_table, true},
            {"update", {SAVE_ENTRY_EXE, "T.dbf", "4", "Глеб Второй"}, m_table, true},
        };
    }

    // The folder as the command finds it.
    void reset(const Command &c)
    {
        for (const auto &e : std::filesystem::directory_iterator(m_folder)) {
            if (e.path().filename() != "in.csv")
                std::filesystem::remove(e.path());
        }
        if (!c.before.empty())
            spill(m_folder + "/T.dbf", c.before);
    }

    // What a check finds beside what the table is: remarks, and for a stopped append
    // the records it left past the count, which are no part of the table.
    void expectNothingBroken(const Command &c)
    {
        if (!std::filesystem::exists(m_folder + "/T.dbf"))
            return;
        int problems = 0;
        std::vector<std::string> lines;
        ASSERT_TRUE(dbe::checkTable(
            dbe::FileSystem::posix(), m_folder + "/T.dbf", false,
            [&](const std::string &l) { lines.push_back(l); }, problems));
        for (const std::string &l : lines) {
            const bool remark = l.rfind("Remark:", 0) == 0;
            const bool stoppedAppend =
                c.byRecords && (l.find("an append that was interrupted") != std::string::npos ||
                                l.find("end-of-file mark") != std::string::npos);
            EXPECT_TRUE(
                remark || stoppedAppend ||
                (std::string(c.name) == "repair" && l.find("interrupted") != std::string::npos))
                << l;
        }
    }

    TempDir m_dir;
    std::string m_folder, m_table, m_interrupted;
};

TEST_F(Sweep, AKillAtAnyChangeLeavesTheTableBeforeOrAfter)
{
    std::string summary;
    int runs = 0;
    for (const Command &c : commands()) {
        SCOPED_TRACE(c.name);
        reset(c);
        const State before = stateOf(m_folder + "/T.dbf");
        const std::map<std::string, int> counts = countChanges(m_folder, c.program);
        const State after = stateOf(m_folder + "/T.dbf");
        ASSERT_FALSE(same(c, before, after));
        int points = 0;
        for (const auto &[call, count] : counts) {
            for (int at = 1; at <= count; ++at) {
                SCOPED_TRACE("killed at " + call + " " + std::to_string(at) + " of " +
                             std::to_string(count));
                reset(c);
                const Outcome r =
                    run(m_folder,
                        {"-o", "/dev/null", "-e", "trace=" + call, "-e",
                         "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(at)},
                        c.program);
                ++points;
                EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
                const State found = stateOf(m_folder + "/T.dbf");
                EXPECT_TRUE(same(c, found, before) || same(c, found, after));
                expectNothingBroken(c);
                // The command run again finishes the work and leaves nothing beside it (a
                // create that made the table has nothing left to do).
                if (same(c, found, before) || (!c.byRecords && !c.before.empty())) {
                    const Outcome again = run(m_folder, {}, c.program);
                    EXPECT_EQ(again.status, 0) << again.err;
                    EXPECT_TRUE(same(c, stateOf(m_folder + "/T.dbf"), after));
                }
                EXPECT_EQ(strays(m_folder), std::vector<std::string>{});
            }
        }
        runs += points;
        summary += std::string(summary.empty() ? "" : ", ") + c.name + " " + std::to_string(points);
    }
    std::printf("kill sweep (strace, SIGKILL at every call that changes the disk): %d runs "
                "(%s)\n",
                runs, summary.c_str());
}

TEST_F(Sweep, AFailedCallLeavesTheTableBeforeOrSaysItIsAfter)
{
    struct Fault
    {
        const char *name;
        std::vector<std::string> calls;
        const char *error;
    };
    const Fault faults[] = {
        {"sync", {"fdatasync"}, "EIO"},
        {"write", {"pwrite64"}, "EIO"},
        {"write on a full disk", {"pwrite64"}, "ENOSPC"},
        {"rename", {"rename", "renameat", "renameat2"}, "EIO"},
        {"link", {"link", "linkat"}, "EPERM"},
        {"flush of the folder", {"fsync"}, "EIO"},
        {"access rights", {"fchown", "fchmod"}, "EPERM"},
    };
    std::map<std::string, int> byFault;
    int runs = 0;
    for (const Command &c : commands()) {
        SCOPED_TRACE(c.name);
        reset(c);
        const State before = stateOf(m_folder + "/T.dbf");
        const std::map<std::string, int> counts = countChanges(m_folder, c.program);
        const State after = stateOf(m_folder + "/T.dbf");
        for (const Fault &f : faults) {
            for (const std::string &call : f.calls) {
                const auto counted = counts.find(call);
                for (int at = 1; counted != counts.end() && at <= counted->second; ++at) {
                    SCOPED_TRACE(std::string(f.name) + ": " + call + " " + std::to_string(at));
                    reset(c);
                    const Outcome r = run(
                        m_folder,
                        {"-o", "/dev/null", "-e", "trace=" + call, "-e",
                         "inject=" + call + ":error=" + f.error + ":when=" + std::to_string(at)},
                        c.program);
                    ++runs;
                    ++byFault[f.name];
                    const State found = stateOf(m_folder + "/T.dbf");
                    EXPECT_EQ(r.err.find(".T.dbf."), std::string::npos)
                        << "names a file made on the way: " << r.err;
                    if (r.status == 0) {
                        EXPECT_TRUE(same(c, found, after));
                    } else {
                        EXPECT_EQ(r.status, 1) << r.err;
                        if (r.err.find("but a power loss may yet undo it") != std::string::npos)
                            EXPECT_TRUE(same(c, found, after)) << r.err;
                        else
                            EXPECT_TRUE(same(c, found, before)) << r.err;
                        if (std::string(c.name) == "update") {
                            EXPECT_NE(r.err.find("Nothing was saved: the entry is as it was."),
                                      std::string::npos)
                                << r.err;
                        }
                    }
                    expectNothingBroken(c);
                    EXPECT_EQ(strays(m_folder), std::vector<std::string>{});
                }
            }
        }
    }
    std::string summary;
    for (const auto &[name, n] : byFault)
        summary += (summary.empty() ? "" : ", ") + name + " " + std::to_string(n);
    std::printf("error injection (strace): %d failed calls (%s)\n", runs, summary.c_str());
}

} // namespace
