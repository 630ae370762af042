#include "lockholder.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "builtengine.h"
#include "dbengine.h"

namespace {

// What the process answers through the pipe once it has tried, and what ends it.
constexpr char kLocked = 'y';
constexpr char kNotLocked = 'n';
constexpr char kStop = 's';

// In the process: opens the table and locks the record through the module's own functions.
bool lockThroughTheModule(const std::string &module, const std::string &path, std::uint32_t recno)
{
    void *lib = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    auto open = reinterpret_cast<int (*)(dbe_engine **)>(::dlsym(lib, "dbe_open"));
    auto openTable = reinterpret_cast<int (*)(dbe_engine *, const char *, dbe_table **)>(
        ::dlsym(lib, "dbe_table_open"));
    auto lock =
        reinterpret_cast<int (*)(dbe_table *, std::uint32_t)>(::dlsym(lib, "dbe_table_lock"));
    dbe_engine *engine = nullptr;
    dbe_table *table = nullptr;
    return open && openTable && lock && open(&engine) == DBE_OK &&
           openTable(engine, path.c_str(), &table) == DBE_OK && lock(table, recno) == DBE_OK;
}

} // namespace

RecordLockHolder::RecordLockHolder(const std::string &path, std::uint32_t recno)
{
    // Everything the process needs is made before the fork.
    const std::string module =
        (builtEngineFolder() + QStringLiteral("libdbengine.so")).toStdString();
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0)
        return;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_child = ::fork();
    if (m_child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const char answer = lockThroughTheModule(module, path, recno) ? kLocked : kNotLocked;
        (void)!::write(ready[1], &answer, 1);
        char stop;
        (void)!::read(release[0], &stop, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char answer = kNotLocked;
    if (m_child > 0)
        (void)!::read(ready[0], &answer, 1);
    ::close(ready[0]);
    m_locked = answer == kLocked;
}

RecordLockHolder::~RecordLockHolder()
{
    release();
}

void RecordLockHolder::release()
{
    if (m_release >= 0) {
        // A byte, not the pipe's end: a process started later holds this end too.
        (void)!::write(m_release, &kStop, 1);
        ::close(m_release);
        m_release = -1;
    }
    if (m_child > 0)
        ::waitpid(m_child, nullptr, 0);
    m_child = -1;
    m_locked = false;
}
