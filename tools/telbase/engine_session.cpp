/*
 * Wraps the database engine's C interface for the tool's commands: starting the engine, turning a
 * user's path into code page 1251, opening a table and turning failure codes into UTF-8 console
 * messages. Engine and table handles come back in DbeEnginePtr and DbeTablePtr, which close them
 * with dbe_close and dbe_table_close. TableCommand::begin runs the argument check, enginePath and
 * startEngine in that order, stopping at the first failure. WholeFileReport routes the engine's
 * progress and report callbacks to a Progress line and the console while it lives, handing the
 * engine itself as the context pointer.
 */
#include "engine_session.h"

#include <algorithm>
#include <string_view>

#include "commands.h"
#include "input_text.h"
#include "messages.h"
#include "progress.h"
#include "win1251.h"

namespace telbase {

std::vector<std::string> engineMessage(dbe_engine *engine, int code)
{
    std::vector<std::string> lines;
    // The engine's own last message comes first; with no engine, or an empty message, the generic
    // text for the code is used instead.
    std::string_view text = engine ? dbe_errmsg(engine) : "";
    if (text.empty())
        text = dbe_errstr(code);
    // Splits on newlines and converts each line from 1251; empty and repeated lines are dropped,
    // so "a\n\na\nb" gives two lines, a and b.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line = win1251::toUtf8(text.substr(0, end));
        if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    // The result always holds at least one line, e.g. "error 7" when no text survived.
    if (lines.empty())
        lines.push_back("error " + std::to_string(code));
    return lines;
}

DbeEnginePtr startEngine(const Console &console)
{
    dbe_engine *engine = nullptr;
    const int rc = dbe_open(&engine);
    // With no engine there is nothing to ask for a message, so only the code's generic text is
    // reported.
    if (rc != DBE_OK) {
        printError(console, msg::engineStartFailed(dbe_errstr(rc)));
        return nullptr;
    }
    return DbeEnginePtr(engine, dbe_close);
}

bool enginePath(const std::string &path, std::string &out, const Console &console)
{
    // Cleared because the conversion appends.
    out.clear();
    const Cp1251Failure failure = appendUtf8AsCp1251(path, out);
    // InvalidUtf8 means the bytes are not UTF-8 at all, so they are passed on unchanged as a name
    // already in 1251; only a valid character with no 1251 form is refused.
    if (failure.kind == Cp1251Failure::InvalidUtf8) {
        out = path;
        return true;
    }
    if (failure.kind == Cp1251Failure::NotInCodePage) {
        printError(console, msg::pathNotInCodePage(path, failure.codePoint));
        return false;
    }
    return true;
}

int TableCommand::begin(const CommandLine &line, const Console &console)
{
    // Exactly one positional argument, the table path.
    if (!expectPositional(line, 1, 1, "PATH", console))
        return kExitUsage;
    path = line.positional[0];
    if (!enginePath(path, path1251, console))
        return kExitUsage;
    engine = startEngine(console);
    return engine ? kExitOk : kExitFailure;
}

DbeTablePtr openTable(dbe_engine *engine, const std::string &path, const Console &console)
{
    dbe_table *table = nullptr;
    const int rc = dbe_table_open(engine, path.c_str(), &table);
    if (rc != DBE_OK) {
        printEngineError(console, engine, rc);
        return nullptr;
    }
    return DbeTablePtr(table, dbe_table_close);
}

void printEngineError(const Console &console, dbe_engine *engine, int code)
{
    printErrors(console, engineMessage(engine, code));
}

std::string backupPathOf(dbe_engine *engine, const std::string &path)
{
    // Tries a 4096-byte buffer first; on DBE_RANGE the engine has put the needed length in len,
    // and the call is repeated once with len + 1 bytes for the NUL.
    std::string buf(4096, '\0');
    std::size_t len = 0;
    int rc = dbe_table_backup_path(engine, path.c_str(), buf.data(), buf.size(), &len);
    if (rc == DBE_RANGE) {
        buf.resize(len + 1);
        rc = dbe_table_backup_path(engine, path.c_str(), buf.data(), buf.size(), &len);
    }
    // When the engine cannot say, the fallback is the given path plus ".bak".
    if (rc != DBE_OK)
        return win1251::toUtf8(path) + ".bak";
    buf.resize(len);
    return win1251::toUtf8(buf);
}

std::vector<dbe_field_desc> tableFields(dbe_table *table)
{
    // A negative field count gives an empty list instead of a huge size_t.
    std::vector<dbe_field_desc> fields(std::size_t(std::max(0, dbe_table_field_count(table))));
    for (std::size_t i = 0; i < fields.size(); ++i)
        dbe_table_field(table, int(i), &fields[i]);
    return fields;
}

WholeFileReport::WholeFileReport(dbe_engine *engine, const Console &console, Progress &progress)
    : m_engine(engine), m_console(console), m_progress(progress)
{
    // The destructor unregisters this callback, so progress stops reaching the object once it is
    // gone; that is also why copying is deleted.
    dbe_set_progress(engine, &progressed, this);
}

WholeFileReport::~WholeFileReport()
{
    dbe_set_progress(m_engine, nullptr, nullptr);
}

void WholeFileReport::line(void *context, const char *text)
{
    auto *report = static_cast<WholeFileReport *>(context);
    // Clears the progress line first so the finding is not printed over it.
    report->m_progress.clear();
    printLine(report->m_console, win1251::toUtf8(text));
}

void WholeFileReport::progressed(void *context, std::uint64_t done, std::uint64_t total)
{
    static_cast<WholeFileReport *>(context)->m_progress.entries(std::size_t(done),
                                                                std::size_t(total));
}

} // namespace telbase
