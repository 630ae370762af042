#pragma once

// An engine started for a test and closed at its end, the directory table's fields in the
// widths these tests use, and other processes for tests of sharing.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "dbengine.h"
#include "tinydbf.h"

namespace dbetest {

// The directory table's seven fields with KAB and NGOROD a digit narrower than the table
// tool creates them (N(5), N(10)): the layout the engine's tests give their exact bytes for.
inline std::vector<tinydbf::FieldDef> compactDirectoryFields()
{
    return {{"FIO", 'C', 60},   {"OTDEL", 'C', 60},  {"DOLJ", 'C', 50}, {"KAB", 'N', 5},
            {"NVNUTR", 'N', 6}, {"NGOROD", 'N', 10}, {"NSOT", 'C', 20}};
}

// compactDirectoryFields() as the C API takes them.
inline std::vector<dbe_field_desc> directoryDescs()
{
    std::vector<dbe_field_desc> out;
    for (const tinydbf::FieldDef &f : compactDirectoryFields()) {
        dbe_field_desc d{};
        std::strncpy(d.name, f.name.c_str(), sizeof d.name - 1);
        d.type = f.type;
        d.length = f.length;
        d.decimals = f.decimals;
        out.push_back(d);
    }
    return out;
}

// Runs body in a child process; the child's exit code is body's result.
inline pid_t spawn(const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
        }
        _exit(rc);
    }
    return pid;
}

// The exit code of a child, or 100 + the signal that ended it.
inline int waitExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class TestEngine
{
public:
    TestEngine() { dbe_open(&m_engine); }
    ~TestEngine() { dbe_close(m_engine); }
    TestEngine(const TestEngine &) = delete;
    TestEngine &operator=(const TestEngine &) = delete;

    dbe_engine *get() const { return m_engine; }
    operator dbe_engine *() const { return m_engine; }
    std::string errmsg() const { return dbe_errmsg(m_engine); }

private:
    dbe_engine *m_engine = nullptr;
};

} // namespace dbetest
