/*
 * Implements the create, demo, check, query and pack commands, plus the reporting and argument
 * helpers they share. Each command first checks its positional arguments with expectPositional,
 * starts the engine with startEngine, works through dbe_* calls, and turns every engine failure
 * into printEngineError and an exit status. check and pack pass an EngineReport as the context of
 * reportLine and reportProgress, and register it with dbe_set_progress only for the length of one
 * engine call. Text crosses the engine boundary in code page 1251: arguments are converted from
 * UTF-8 on the way in, and engine lines are converted back on the way out.
 */
#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "cp1251.h"
#include "csv.h"
#include "csv_rows.h"
#include "demo.h"
#include "directory_table.h"
#include "engine_session.h"
#include "messages.h"
#include "output_buffer.h"
#include "progress.h"

namespace telbase {

namespace {

// Rows written by demo when --entries is not given.
constexpr std::size_t kDefaultDemoEntries = 2000;
// Largest --entries that parseCount accepts; anything above it is a usage error.
constexpr std::size_t kMaxDemoEntries = 100'000'000;
// Rows per dbe_table_append call. It also caps the batch buffers, so a 2000-row demo allocates
// 2000 rows, not 65536.
constexpr std::size_t kDemoBatch = 65536;
// pack names the engine's backup of table t as t followed by this suffix.
constexpr std::string_view kBackupSuffix = ".bak";
// demo builds its table at PATH plus this suffix and renames it into place at the end.
constexpr std::string_view kPartialSuffix = ".partial";

bool fileExists(const std::string &path)
{
    struct stat st;
    // Any stat failure, permission errors included, counts as no file.
    return ::stat(path.c_str(), &st) == 0;
}

// Where a whole-file call of the engine reports to: its findings as lines, its progress
// on the progress line, which each finding clears first.
struct EngineReport
{
    const Console &console;
    Progress &progress;
};

void reportLine(void *context, const char *line)
{
    // context must be the EngineReport registered with the call. The progress line is cleared
    // first so a finding never lands on it, and the engine's 1251 line is converted to UTF-8 for
    // output.
    auto *report = static_cast<EngineReport *>(context);
    report->progress.clear();
    printLine(report->console, cp1251ToUtf8(line));
}

void reportProgress(void *context, std::uint64_t done, std::uint64_t total)
{
    static_cast<EngineReport *>(context)->progress.entries(std::size_t(done), std::size_t(total));
}

// A whole number for --entries.
bool parseCount(std::string_view text, std::size_t max, std::size_t &value)
{
    // The whole text must be digits: from_chars takes no sign or blanks, so "12x", "" and "-1" all
    // fail, and an overflow returns an error code. A value above max also fails, e.g. "100000001".
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value <= max;
}

// Converts a UTF-8 argument to 1251, reporting a failure.
bool argumentTo1251(std::string_view utf8, std::string_view what, std::string &out,
                    const Console &console)
{
    // out is cleared so a failed call never leaves text from an earlier one.
    out.clear();
    const Cp1251Failure failure = appendUtf8AsCp1251(utf8, out);
    // A NUL byte is reported as NotInCodePage with code point 0, not as invalid UTF-8.
    if (failure.kind == Cp1251Failure::InvalidUtf8) {
        printError(console, msg::notValidUtf8Argument(what));
        return false;
    }
    if (failure.kind == Cp1251Failure::NotInCodePage) {
        printError(console, msg::notInCodePageArgument(what, failure.codePoint));
        return false;
    }
    return true;
}

} // namespace

void printError(const Console &console, const std::string &message)
{
    std::string line(msg::kProgram);
    line += ": ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), console.err);
    std::fflush(console.err);
}

void printErrors(const Console &console, const std::vector<std::string> &messages)
{
    for (const std::string &m : messages)
        printError(console, m);
}

// min is checked before max. With min = max = 1, as every command here passes, no argument reports
// `missing` and three arguments name the second.
bool expectPositional(const CommandLine &line, std::size_t min, std::size_t max,
                      std::string_view missing, const Console &console)
{
    if (line.positional.size() < min) {
        printError(console, msg::missingArgument(missing));
        return false;
    }
    if (line.positional.size() > max) {
        printError(console, msg::extraArgument(line.positional[max]));
        return false;
    }
    return true;
}

// The separator goes only between names, never after the last. kCsvRecordEnd is appended even when
// there are no fields.
void appendCsvHeader(std::string &out, const std::vector<dbe_field_desc> &fields, CsvStyle style)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.push_back(style.separator);
        appendCsvCell(out, fields[i].name, style);
    }
    out.append(kCsvRecordEnd);
}

void printLine(const Console &console, const std::string &message)
{
    std::fwrite(message.data(), 1, message.size(), console.out);
    std::fputc('\n', console.out);
}

int commandCreate(const CommandLine &line, const Console &console)
{
    if (!expectPositional(line, 1, 1, "PATH", console))
        return kExitUsage;
    const std::string &path = line.positional[0];
    EnginePtr engine = startEngine(console);
    if (!engine)
        return kExitFailure;
    // --force becomes DBE_CREATE_OVERWRITE. Without it, an existing table returns DBE_EXISTS,
    // which is reported in our own words.
    const int rc = dbe_table_create(engine.get(), path.c_str(), kDirectoryFields.data(),
                                    int(kDirectoryFields.size()), kDirectoryLanguageDriver,
                                    line.has("--force") ? DBE_CREATE_OVERWRITE : 0);
    if (rc == DBE_EXISTS) {
        printError(console, msg::tableExists(path));
        return kExitFailure;
    }
    if (rc != DBE_OK) {
        printEngineError(console, engine.get(), rc);
        return kExitFailure;
    }
    printLine(console, msg::created(path));
    return kExitOk;
}

int commandDemo(const CommandLine &line, const Console &console)
{
    if (!expectPositional(line, 1, 1, "PATH", console))
        return kExitUsage;
    std::size_t entries = kDefaultDemoEntries;
    // Every --entries value is checked in order and the last valid one wins; one bad value stops
    // the command.
    for (const auto &[option, value] : line.values) {
        if (!parseCount(value, kMaxDemoEntries, entries)) {
            printError(console, msg::badEntryCount(value));
            return kExitUsage;
        }
    }
    const std::string &path = line.positional[0];
    // This check runs before the engine starts. With --force, an existing table is replaced only
    // by the rename at the end.
    if (!line.has("--force") && fileExists(path)) {
        printError(console, msg::tableExists(path));
        return kExitFailure;
    }
    EnginePtr engine = startEngine(console);
    if (!engine)
        return kExitFailure;

    // The table is filled under a temporary name and takes its own name only when whole,
    // so a failure never leaves a half-filled demo behind.
    const std::string partial = path + std::string(kPartialSuffix);
    // The partial file is always overwritten, so a leftover from an earlier failed run does not
    // block a new one.
    int rc = dbe_table_create(engine.get(), partial.c_str(), kDirectoryFields.data(),
                              int(kDirectoryFields.size()), kDirectoryLanguageDriver,
                              DBE_CREATE_OVERWRITE);
    if (rc != DBE_OK) {
        printEngineError(console, engine.get(), rc);
        return kExitFailure;
    }
    // Deletes the partial file on every return after this point unless keep is set. It holds a
    // reference to partial, which is declared earlier and therefore outlives it.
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

    // On a null table the command prints nothing further and just returns.
    TablePtr table = openTable(engine.get(), partial, console);
    if (!table)
        return kExitFailure;

    DemoGenerator generator;
    Progress progress(console, msg::kWritingDemo);
    progress.entries(0, entries);
    // With entries = 0 both buffers are empty, the loop never runs, and an empty table is renamed
    // into place.
    std::vector<DemoEntry> batch(std::min(entries, kDemoBatch));
    // A flat row-major array: row i, field f is at i * DirectoryFieldCount + f. With four fields,
    // row 2, field 1 would be index 9.
    std::vector<const char *> values(batch.size() * DirectoryFieldCount);
    for (std::size_t done = 0; done < entries;) {
        // The last batch may be short. For example, 70000 entries is written as 65536 rows and
        // then 4464.
        const std::size_t count = std::min(batch.size(), entries - done);
        for (std::size_t i = 0; i < count; ++i) {
            // The pointers stored below point into batch[i]'s strings, which the next pass
            // refills, so each append must finish with them first.
            generator.next(batch[i]);
            for (int f = 0; f < DirectoryFieldCount; ++f)
                values[i * DirectoryFieldCount + std::size_t(f)] = batch[i][std::size_t(f)].c_str();
        }
        rc = dbe_table_append(table.get(), values.data(), count, nullptr);
        if (rc != DBE_OK) {
            // The progress line is cleared so the error does not appear on it.
            progress.clear();
            printEngineError(console, engine.get(), rc);
            return kExitFailure;
        }
        done += count;
        progress.entries(done, entries);
    }
    progress.clear();
    // The table is closed before the rename moves its file.
    table.reset();
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        printError(console, msg::cannotWrite(path, errno));
        return kExitFailure;
    }
    // keep is set only after the rename succeeds; on any earlier return the remover deletes the
    // partial file.
    remover.keep = true;
    printLine(console, msg::demoDone(entries, path));
    return kExitOk;
}

int commandCheck(const CommandLine &line, const Console &console)
{
    if (!expectPositional(line, 1, 1, "PATH", console))
        return kExitUsage;
    const std::string &path = line.positional[0];
    const bool repair = line.has("--repair");
    EnginePtr engine = startEngine(console);
    if (!engine)
        return kExitFailure;
    int problems = 0;
    int rc;
    {
        Progress progress(console, msg::kChecking);
        EngineReport report{console, progress};
        dbe_set_progress(engine.get(), reportProgress, &report);
        rc = dbe_table_check(engine.get(), path.c_str(), repair ? 1 : 0, reportLine, &report,
                             &problems);
        dbe_set_progress(engine.get(), nullptr, nullptr);
    }
    if (rc != DBE_OK) {
        printEngineError(console, engine.get(), rc);
        return kExitFailure;
    }
    // A sound table exits kExitOk, with or without --repair.
    if (problems == 0) {
        printLine(console, msg::checkSound(path));
        return kExitOk;
    }
    printLine(console, msg::checkProblems(problems, path));
    // Without --repair, problems found make the exit kExitFailure.
    if (!repair)
        return kExitFailure;

    // The engine reports each mend, and the copy it kept; what it could not mend shows
    // in a second, silent look.
    int left = 0;
    // The second check uses repair 0, no finding callback and no progress hook; only the count
    // left matters.
    rc = dbe_table_check(engine.get(), path.c_str(), 0, nullptr, nullptr, &left);
    if (rc != DBE_OK) {
        printEngineError(console, engine.get(), rc);
        return kExitFailure;
    }
    if (left == 0) {
        printLine(console, msg::checkSound(path));
        return kExitOk;
    }
    printLine(console, msg::repairLeft(left));
    return kExitFailure;
}

int commandQuery(const CommandLine &line, const Console &console)
{
    if (!expectPositional(line, 1, 1, "STATEMENT", console))
        return kExitUsage;
    std::string statement;
    // A statement that is not valid UTF-8 or not representable in 1251 is a usage error, reported
    // before the engine starts.
    if (!argumentTo1251(line.positional[0], "statement", statement, console))
        return kExitUsage;

    // Names and text values live here while the params point at them.
    std::vector<std::string> names, texts;
    // Each param holds c_str pointers into names and texts. The reserves keep those vectors from
    // reallocating and moving their strings while the pointers are held.
    std::vector<dbe_param> params;
    names.reserve(line.values.size());
    texts.reserve(line.values.size());
    for (const auto &[option, value] : line.values) {
        const std::size_t eq = value.find('=');
        // No '=' or an empty name is rejected. An empty value, as in "a=", is allowed and becomes
        // text.
        if (eq == 0 || eq == std::string::npos) {
            printError(console, msg::badParam(value));
            return kExitUsage;
        }
        // Only the first '=' splits: "x=a=b" gives name x and value "a=b".
        const std::string_view name = std::string_view(value).substr(0, eq);
        const std::string_view text = std::string_view(value).substr(eq + 1);
        names.emplace_back();
        if (!argumentTo1251(name, "parameter name", names.back(), console))
            return kExitUsage;
        dbe_param param{};
        param.name = names.back().c_str();
        std::int64_t number = 0;
        const char *end = text.data() + text.size();
        // A leading '+' is skipped because from_chars does not accept it.
        const char *start = !text.empty() && text[0] == '+' ? text.data() + 1 : text.data();
        const auto [ptr, ec] = std::from_chars(start, end, number);
        // The value is an integer only when the whole text parses. "-5" gives -5, "+5" gives 5 and
        // "007" gives 7. "+-5" fails the '-' test; it, "5x", "" and out-of-range values stay text.
        if (!text.empty() && start != end && ec == std::errc() && ptr == end &&
            (start == text.data() || *start != '-')) {
            param.type = DBE_PARAM_INT;
            param.int_value = number;
        } else {
            texts.emplace_back();
            if (!argumentTo1251(text, "parameter value", texts.back(), console))
                return kExitUsage;
            param.type = DBE_PARAM_TEXT;
            param.text_value = texts.back().c_str();
        }
        params.push_back(param);
    }

    EnginePtr engine = startEngine(console);
    if (!engine)
        return kExitFailure;
    dbe_cursor *rawCursor = nullptr;
    const int rc = dbe_query(engine.get(), statement.c_str(), params.data(), params.size(), &rawCursor);
    if (rc != DBE_OK) {
        printEngineError(console, engine.get(), rc);
        return kExitFailure;
    }
    // The cursor becomes owned here, only after dbe_query succeeds.
    CursorPtr cursor(rawCursor);
    const std::int64_t rows = dbe_cursor_row_count(cursor.get());
    OutputBuffer out(console.out);
    if (line.has("--count")) {
        out.text() += std::to_string(rows);
        out.text() += '\n';
    } else {
        const int fieldCount = dbe_cursor_field_count(cursor.get());
        // A negative field count is clamped to an empty header.
        std::vector<dbe_field_desc> fields(std::size_t(std::max(0, fieldCount)));
        for (int f = 0; f < fieldCount; ++f)
            dbe_cursor_field(cursor.get(), f, &fields[std::size_t(f)]);
        appendCsvHeader(out.text(), fields);
        CsvRowWriter writer(out);
        // One buffer of kCellBufferSize is reused for every cell; len tells how much of it the
        // cell filled.
        std::vector<char> cell(kCellBufferSize);
        // Rows stop once the writer has failed; finish then reports the failure below.
        for (std::int64_t row = 0; row < rows && !writer.failed(); ++row) {
            for (int f = 0; f < fieldCount; ++f) {
                std::size_t len = 0;
                const int cellRc = dbe_cursor_text(cursor.get(), row, f, cell.data(), cell.size(), &len);
                if (cellRc != DBE_OK) {
                    writer.finish();
                    printEngineError(console, engine.get(), cellRc);
                    return kExitFailure;
                }
                writer.cell(std::string_view(cell.data(), len));
            }
            writer.endRow();
        }
        if (!writer.finish()) {
            printError(console, msg::cannotWrite(msg::kStandardOutput, errno));
            return kExitFailure;
        }
    }
    // With --count, the number reaches console.out only at this flush.
    if (!out.flush()) {
        printError(console, msg::cannotWrite(msg::kStandardOutput, errno));
        return kExitFailure;
    }
    return kExitOk;
}

int commandPack(const CommandLine &line, const Console &console)
{
    if (!expectPositional(line, 1, 1, "PATH", console))
        return kExitUsage;
    const std::string &path = line.positional[0];
    EnginePtr engine = startEngine(console);
    if (!engine)
        return kExitFailure;

    std::uint32_t total = 0, live = 0;
    {
        // The table is opened only to read its counts, and it is closed at the end of this block,
        // before dbe_table_pack works on the path.
        TablePtr table = openTable(engine.get(), path, console);
        if (!table)
            return kExitFailure;
        // The live count is asked for only after the refresh succeeds; either failure ends the
        // command.
        int rc = dbe_table_refresh(table.get(), &total);
        if (rc == DBE_OK)
            rc = dbe_table_live_count(table.get(), &live);
        if (rc != DBE_OK) {
            printEngineError(console, engine.get(), rc);
            return kExitFailure;
        }
    }
    int rc;
    {
        Progress progress(console, msg::kPacking);
        EngineReport report{console, progress};
        dbe_set_progress(engine.get(), reportProgress, &report);
        rc = dbe_table_pack(engine.get(), path.c_str());
        dbe_set_progress(engine.get(), nullptr, nullptr);
    }
    // A locked table gets the engine's message plus a hint of our own.
    if (rc == DBE_LOCKED) {
        printEngineError(console, engine.get(), rc);
        printError(console, msg::packLocked(path));
        return kExitFailure;
    }
    if (rc != DBE_OK) {
        printEngineError(console, engine.get(), rc);
        return kExitFailure;
    }
    // The counts are from before the pack: total - live is the number of records dropped.
    printLine(console, msg::packDone(live, total - live, path + std::string(kBackupSuffix)));
    return kExitOk;
}

} // namespace telbase
