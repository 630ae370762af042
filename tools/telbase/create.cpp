// telbase create and demo: the commands that make a table, empty or filled with made-up
// entries.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "demo.h"
#include "engine_session.h"
#include "messages.h"
#include "progress.h"

namespace telbase {

namespace {

// Entry count for demo when no option gives one.
constexpr std::size_t kDefaultDemoEntries = 2000;
// Upper bound that parseCount accepts for a demo entry count.
constexpr std::size_t kMaxDemoEntries = 100'000'000;
// Entries generated and appended per dbe_table_append call; it also caps the size of the reused
// batch and pointer arrays.
constexpr std::size_t kDemoBatch = 65536;
// Appended to both forms of the path to name the table while it is being filled.
constexpr std::string_view kPartialSuffix = ".partial";

// Any successful stat counts as existing, whatever the kind of file.
bool fileExists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A whole number for --entries.
bool parseCount(std::string_view text, std::size_t max, std::size_t &value)
{
    // from_chars for an unsigned type rejects a sign and empty text, and reports
    // result_out_of_range on overflow; ptr == end rejects trailing text such as "12x", and
    // "100000001" fails the max check.
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value <= max;
}

} // namespace

int commandCreate(const CommandLine &line, const Console &console)
{
    TableCommand command;
    if (const int status = command.begin(line, console); status != kExitOk)
        return status;
    dbe_engine *engine = command.engine.get();
    // Both attempts use the same fields and language driver; only the flags differ.
    auto create = [&](int flags) {
        return dbe_table_create(engine, command.path1251.c_str(), kDirectoryFields.data(),
                                int(kDirectoryFields.size()), kDirectoryLanguageDriver, flags);
    };
    // Without flags an existing table gives DBE_EXISTS rather than being overwritten.
    int rc = create(0);
    // Asked first without --force's flag, so that the user learns where the table that
    // was replaced is kept.
    const bool replacing = rc == DBE_EXISTS && line.has("--force");
    if (replacing)
        rc = create(DBE_CREATE_OVERWRITE);
    // Reached without --force, or when the overwrite attempt still reports the table as existing.
    if (rc == DBE_EXISTS) {
        printError(console, msg::tableExists(command.path));
        return kExitFailure;
    }
    // A locked table gets the engine's own message and then the tool's explanation that the table
    // is in use.
    if (rc == DBE_LOCKED) {
        printEngineError(console, engine, rc);
        printError(console, msg::tableInUse(command.path));
        return kExitFailure;
    }
    if (rc != DBE_OK) {
        printEngineError(console, engine, rc);
        return kExitFailure;
    }
    // Only a replacement reports where the engine put the backup of the old table.
    if (replacing)
        printLine(console,
                  msg::replacedTable(command.path, backupPathOf(engine, command.path1251)));
    else
        printLine(console, msg::created(command.path));
    return kExitOk;
}

int commandDemo(const CommandLine &line, const Console &console)
{
    // Exactly one positional argument, the table path.
    if (!expectPositional(line, 1, 1, "PATH", console))
        return kExitUsage;
    std::size_t entries = kDefaultDemoEntries;
    // Each option value on the line is read as the entry count; a value that fails to parse or
    // exceeds kMaxDemoEntries stops the command with a usage error.
    for (const auto &[option, value] : line.values) {
        if (!parseCount(value, kMaxDemoEntries, entries)) {
            printError(console, msg::badEntryCount(value));
            return kExitUsage;
        }
    }
    const std::string &path = line.positional[0];
    // The table is filled under a temporary name and takes its own name only when whole,
    // so a failure never leaves a half-filled demo behind.
    std::string path1251;
    if (!enginePath(path, path1251, console))
        return kExitUsage;
    // The user's form of the path is used for file operations and messages, and the 1251 form for
    // the engine.
    const std::string partial = path + std::string(kPartialSuffix);
    const std::string partial1251 = path1251 + std::string(kPartialSuffix);
    // With --force an existing table is left alone here and replaced by the rename at the end.
    if (!line.has("--force") && fileExists(path)) {
        printError(console, msg::tableExists(path));
        return kExitFailure;
    }
    DbeEnginePtr engine = startEngine(console);
    if (!engine)
        return kExitFailure;

    // DBE_CREATE_OVERWRITE lets a .partial table left behind by an earlier run be reused.
    int rc = dbe_table_create(engine.get(), partial1251.c_str(), kDirectoryFields.data(),
                              int(kDirectoryFields.size()), kDirectoryLanguageDriver,
                              DBE_CREATE_OVERWRITE);
    if (rc != DBE_OK) {
        printEngineError(console, engine.get(), rc);
        return kExitFailure;
    }
    // Declared only after the partial table exists. Because table is declared later, it is
    // destroyed first, so the table is closed before the partial file is unlinked on an early
    // return.
    struct PartialRemover
    {
        const std::string &path;
        bool keep = false;
        ~PartialRemover()
        {
            if (!keep)
                ::unlink(path.c_str());
        }
    } remover{partial};

    DbeTablePtr table = openTable(engine.get(), partial1251, console);
    if (!table)
        return kExitFailure;

    DemoGenerator generator;
    Progress progress(console, msg::kWritingDemo);
    progress.entries(0, entries);
    // One slot per entry up to kDemoBatch: 2000 entries give 2000 slots. With zero entries the
    // loop never runs and an empty table is renamed into place.
    std::vector<DemoEntry> batch(std::min(entries, kDemoBatch));
    // Row-major: entry i's field f is at i * kFieldCount + f.
    std::vector<const char *> values(batch.size() * directory_table::kFieldCount);
    for (std::size_t done = 0; done < entries;) {
        // The last batch may be short: 100000 entries go in batches of 65536 and 34464.
        const std::size_t count = std::min(batch.size(), entries - done);
        for (std::size_t i = 0; i < count; ++i) {
            generator.next(batch[i]);
            // The pointers refer into batch's strings, which generator.next rewrites, so each
            // batch must be appended before the next one is generated.
            for (int f = 0; f < directory_table::kFieldCount; ++f)
                values[i * directory_table::kFieldCount + std::size_t(f)] =
                    batch[i][std::size_t(f)].c_str();
        }
        rc = dbe_table_append(table.get(), values.data(), count, nullptr);
        if (rc != DBE_OK) {
            progress.clear();
            printEngineError(console, engine.get(), rc);
            return kExitFailure;
        }
        done += count;
        progress.entries(done, entries);
    }
    progress.clear();
    // The table is closed before the rename so that everything is written under the partial name
    // first.
    table.reset();
    // rename replaces an existing file at path in one step, so with --force the old table stays in
    // place until the new one is complete.
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        printError(console, msg::cannotWrite(path, errno));
        return kExitFailure;
    }
    // The file no longer exists under the partial name, so the remover must not unlink it.
    remover.keep = true;
    printLine(console, msg::demoDone(entries, path));
    return kExitOk;
}

} // namespace telbase
