// telbase check: looks a table over and, with --repair, mends what it can.

#include "commands.h"
#include "engine_session.h"
#include "messages.h"
#include "progress.h"

namespace telbase {

int commandCheck(const CommandLine &line, const Console &console)
{
    TableCommand command;
    if (const int status = command.begin(line, console); status != kExitOk)
        return status;
    const bool repair = line.has("--repair");
    int problems = 0;
    int rc;
    {
        Progress progress(console, msg::kChecking);
        WholeFileReport report(command.engine.get(), console, progress);
        rc = dbe_table_check(command.engine.get(), command.path1251.c_str(), repair ? 1 : 0,
                             WholeFileReport::lineFn(), &report, &problems);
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
    if (problems == 0) {
        printLine(console, msg::checkSound(command.path));
        return kExitOk;
    }
    printLine(console, msg::checkProblems(problems, command.path));
    if (!repair)
        return kExitFailure;

    // The engine reports each mend, and the copy it kept; what it could not mend shows
    // in a second, silent look.
    int left = 0;
    rc =
        dbe_table_check(command.engine.get(), command.path1251.c_str(), 0, nullptr, nullptr, &left);
    if (rc != DBE_OK) {
        printEngineError(console, command.engine.get(), rc);
        return kExitFailure;
    }
    if (left == 0) {
        printLine(console, msg::checkSound(command.path));
        return kExitOk;
    }
    printLine(console, msg::repairLeft(left));
    return kExitFailure;
}

} // namespace telbase
