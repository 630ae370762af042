// telbase pack: removes the deleted entries of a table for good, keeping the original.

#include <cstdint>

#include "commands.h"
#include "engine_session.h"
#include "messages.h"
#include "progress.h"

namespace telbase {

int commandPack(const CommandLine &line, const Console &console)
{
    TableCommand command;
    if (const int status = command.begin(line, console); status != kExitOk)
        return status;

    // The counts come from the pack itself, of the table as it was under its locks.
    std::uint32_t kept = 0, removed = 0;
    int rc;
    {
        Progress progress(console, msg::kPacking);
        WholeFileReport report(command.engine.get(), console, progress);
        rc = dbe_table_pack(command.engine.get(), command.path1251.c_str(), &kept, &removed);
    }
    if (rc == DBE_LOCKED) {
        printEngineError(console, command.engine.get(), rc);
        printError(console, msg::tableInUse(command.path));
        return kExitFailure;
    }
    if (rc != DBE_OK) {
        printEngineError(console, command.engine.get(), rc);
        return kExitFailure;
    }
    printLine(console,
              msg::packDone(kept, removed, backupPathOf(command.engine.get(), command.path1251)));
    return kExitOk;
}

} // namespace telbase
