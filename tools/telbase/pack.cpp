// telbase pack: removes the deleted entries of a table for good, keeping the original.

#include <cstdint>
#include <string_view>

#include "commands.h"
#include "engine_session.h"
#include "messages.h"
#include "progress.h"

namespace telbase {

namespace {

// The engine keeps the original beside the table under its name and this.
constexpr std::string_view kBackupSuffix = ".bak";

} // namespace

int commandPack(const CommandLine &line, const Console &console)
{
    TableCommand command;
    if (const int status = command.begin(line, console); status != kExitOk)
        return status;

    std::uint32_t total = 0, live = 0;
    {
        DbeTablePtr table = openTable(command.engine.get(), command.path1251, console);
        if (!table)
            return kExitFailure;
        int rc = dbe_table_refresh(table.get(), &total);
        if (rc == DBE_OK)
            rc = dbe_table_live_count(table.get(), &live);
        if (rc != DBE_OK) {
            printEngineError(console, command.engine.get(), rc);
            return kExitFailure;
        }
    }
    int rc;
    {
        Progress progress(console, msg::kPacking);
        WholeFileReport report(command.engine.get(), console, progress);
        rc = dbe_table_pack(command.engine.get(), command.path1251.c_str());
    }
    if (rc == DBE_LOCKED) {
        printEngineError(console, command.engine.get(), rc);
        printError(console, msg::packLocked(command.path));
        return kExitFailure;
    }
    if (rc != DBE_OK) {
        printEngineError(console, command.engine.get(), rc);
        return kExitFailure;
    }
    printLine(console,
              msg::packDone(live, total - live, command.path + std::string(kBackupSuffix)));
    return kExitOk;
}

} // namespace telbase
