// telbase export: every entry of a table, in record order, as CSV.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "csv.h"
#include "csv_rows.h"
#include "engine_session.h"
#include "messages.h"
#include "output_buffer.h"
#include "progress.h"

namespace telbase {

namespace {

// A temporary file beside target, removed unless kept. For outputs that must appear
// whole or not at all.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::string &target) : m_path(target + ".XXXXXX")
    {
        m_fd = ::mkstemp(m_path.data());
        if (m_fd < 0)
            m_errno = errno;
    }
    ~TemporaryFile()
    {
        if (m_file)
            std::fclose(m_file);
        else if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept && m_fd >= 0)
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // The open stream, or nullptr with errno in error().
    std::FILE *open()
    {
        if (m_fd >= 0 && !m_file) {
            m_file = ::fdopen(m_fd, "wb");
            if (!m_file)
                m_errno = errno;
        }
        return m_file;
    }
    int error() const { return m_errno; }

    // Closes the file and renames it to target; false with errno when either fails.
    bool commit(const std::string &target)
    {
        if (m_file) {
            // A new file gets the usual permissions, not mkstemp's owner-only ones.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(m_fd, 0666 & ~mask);
            const int rc = std::fclose(m_file);
            m_file = nullptr;
            m_fd = -1;
            if (rc != 0) {
                m_errno = errno;
                ::unlink(m_path.c_str());
                return false;
            }
        }
        if (::rename(m_path.c_str(), target.c_str()) != 0) {
            m_errno = errno;
            ::unlink(m_path.c_str());
            return false;
        }
        m_kept = true;
        return true;
    }

private:
    std::string m_path;
    int m_fd = -1;
    std::FILE *m_file = nullptr;
    int m_errno = 0;
    bool m_kept = false;
};

// A statement can name the table when its path needs no quoting and no conversion.
bool plainPath(std::string_view path)
{
    for (const char c : path) {
        if (c == '\'' || c < 0x20 || static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The live entries of a table in record order. A statement's result gives them fastest
// (the engine scans the file in large blocks, and a select without an order keeps
// record order); a path that a statement cannot name is read record by record.
class EntryReader
{
public:
    EntryReader(dbe_engine *engine, dbe_table *table, std::string path)
        : m_engine(engine), m_table(table), m_path(std::move(path))
    {
    }

    int start()
    {
        if (!plainPath(m_path))
            return DBE_OK;
        const std::string statement = "select * from '" + m_path + "'";
        dbe_cursor *raw = nullptr;
        const int rc = dbe_query(m_engine, statement.c_str(), nullptr, 0, &raw);
        if (rc != DBE_OK)
            return rc;
        m_cursor.reset(raw);
        m_rows = dbe_cursor_row_count(raw);
        return DBE_OK;
    }

    // How many entries there are to read (after start()).
    std::size_t total() const
    {
        if (m_cursor)
            return std::size_t(m_rows);
        std::uint32_t live = 0;
        return dbe_table_live_count(m_table, &live) == DBE_OK ? live : 0;
    }

    // Moves to the next entry: DBE_OK, DBE_NOTFOUND at the end, or a failure.
    int next()
    {
        if (m_cursor)
            return ++m_row < m_rows ? DBE_OK : DBE_NOTFOUND;
        return dbe_table_seek(m_table, m_recno, +1, &m_recno);
    }

    int text(int field, std::vector<char> &buf, std::size_t &len)
    {
        if (m_cursor)
            return dbe_cursor_text(m_cursor.get(), m_row, field, buf.data(), buf.size(), &len);
        return dbe_table_text(m_table, m_recno, field, buf.data(), buf.size(), &len);
    }

private:
    dbe_engine *m_engine;
    dbe_table *m_table;
    std::string m_path;
    CursorPtr m_cursor;
    std::int64_t m_rows = 0;
    std::int64_t m_row = -1;
    std::uint32_t m_recno = 0;
};

// The export's choices from the command line.
struct ExportOptions
{
    CsvStyle csv;
};

// The separator that a --delimiter value names, or 0.
char delimiterOf(std::string_view text)
{
    if (text == "," || text == ";" || text == "\t")
        return text[0];
    if (text == "tab")
        return kCsvTab;
    return 0;
}

// Reads the export's options; false after reporting a wrong one.
bool readOptions(const CommandLine &line, ExportOptions &options, const Console &console)
{
    if (const std::string *delimiter = line.value("--delimiter")) {
        options.csv.separator = delimiterOf(*delimiter);
        if (options.csv.separator == 0) {
            printError(console, msg::badDelimiter(*delimiter));
            return false;
        }
    }
    options.csv.utf8 = !line.has("--cp1251");
    return true;
}

// Writes the header and every entry as CSV to out; the number of entries in exported.
// Reports a failure and returns false.
bool writeCsv(EntryReader &entries, const std::vector<dbe_field_desc> &fields, CsvStyle style,
              OutputBuffer &out, std::string_view target, std::size_t &exported, dbe_engine *engine,
              const Console &console)
{
    appendCsvHeader(out.text(), fields, style);
    CsvRowWriter writer(out, CsvRowWriter::Threading::SecondThread, style);
    std::vector<char> cell(kCellBufferSize);
    Progress progress(console, msg::kExporting);
    const std::size_t total = entries.total();
    progress.entries(0, total);
    while (!writer.failed()) {
        int rc = entries.next();
        if (rc == DBE_NOTFOUND)
            break;
        for (std::size_t f = 0; rc == DBE_OK && f < fields.size(); ++f) {
            std::size_t len = 0;
            rc = entries.text(int(f), cell, len);
            writer.cell(std::string_view(cell.data(), len));
        }
        if (rc != DBE_OK) {
            writer.finish();
            progress.clear();
            printEngineError(console, engine, rc);
            return false;
        }
        writer.endRow();
        progress.entries(++exported, total);
    }
    progress.clear();
    if (!writer.finish()) {
        printError(console, msg::cannotWrite(target, errno));
        return false;
    }
    return true;
}

} // namespace

int commandExport(const CommandLine &line, const Console &console)
{
    if (!expectPositional(line, 1, 2, "PATH", console))
        return kExitUsage;
    ExportOptions options;
    if (!readOptions(line, options, console))
        return kExitUsage;
    const std::string &path = line.positional[0];
    const bool toFile = line.positional.size() == 2;
    EnginePtr engine = startEngine(console);
    if (!engine)
        return kExitFailure;
    TablePtr table = openTable(engine.get(), path, console);
    if (!table)
        return kExitFailure;
    const std::vector<dbe_field_desc> fields = tableFields(table.get());
    EntryReader entries(engine.get(), table.get(), path);
    const int rc = entries.start();
    if (rc != DBE_OK) {
        printEngineError(console, engine.get(), rc);
        return kExitFailure;
    }

    // A file appears whole or not at all: the entries go to a temporary file beside it.
    std::FILE *file = console.out;
    const std::string target = toFile ? line.positional[1] : std::string(msg::kStandardOutput);
    std::unique_ptr<TemporaryFile> temporary;
    if (toFile) {
        temporary = std::make_unique<TemporaryFile>(target);
        file = temporary->open();
        if (!file) {
            printError(console, msg::cannotWrite(target, temporary->error()));
            return kExitFailure;
        }
    }

    std::size_t exported = 0;
    {
        OutputBuffer out(file);
        if (!writeCsv(entries, fields, options.csv, out, target, exported, engine.get(), console))
            return kExitFailure;
    }
    if (toFile) {
        if (!temporary->commit(target)) {
            printError(console, msg::cannotWrite(target, temporary->error()));
            return kExitFailure;
        }
        printLine(console, msg::exported(exported, target));
    }
    return kExitOk;
}

} // namespace telbase
