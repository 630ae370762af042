// telbase export: every entry of a table, in record order, as CSV, vCard or LDIF.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "cp1251.h"
#include "csv.h"
#include "csv_rows.h"
#include "directory_entry.h"
#include "engine_session.h"
#include "ldif.h"
#include "messages.h"
#include "output_buffer.h"
#include "progress.h"
#include "vcard.h"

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
    enum class Format { Csv, VCard, Ldif };
    Format format = Format::Csv;
    CsvStyle csv;
    std::string baseDn; // for LDIF
};

// What every writer of the export works with.
struct ExportContext
{
    EntryReader &entries;
    const std::vector<dbe_field_desc> &fields;
    OutputBuffer &out;
    std::string_view target; // the output's name in messages
    dbe_engine *engine;
    const Console &console;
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
    using Format = ExportOptions::Format;
    if (const std::string *format = line.value("--format")) {
        if (*format == "csv") {
            options.format = Format::Csv;
        } else if (*format == "vcard") {
            options.format = Format::VCard;
        } else if (*format == "ldif") {
            options.format = Format::Ldif;
        } else {
            printError(console, msg::badFormat(*format));
            return false;
        }
    }
    for (const std::string_view csvOnly : {"--delimiter", "--cp1251"}) {
        const std::string option(csvOnly);
        if (options.format != Format::Csv && (line.value(option) || line.has(option))) {
            printError(console, msg::optionOnlyFor(option, "csv"));
            return false;
        }
    }
    if (const std::string *delimiter = line.value("--delimiter")) {
        options.csv.separator = delimiterOf(*delimiter);
        if (options.csv.separator == 0) {
            printError(console, msg::badDelimiter(*delimiter));
            return false;
        }
    }
    options.csv.utf8 = !line.has("--cp1251");

    const std::string *baseDn = line.value("--base-dn");
    if (options.format != Format::Ldif) {
        if (baseDn) {
            printError(console, msg::optionOnlyFor("--base-dn", "ldif"));
            return false;
        }
        return true;
    }
    if (!baseDn) {
        printError(console, std::string(msg::kLdifNeedsBaseDn));
        return false;
    }
    if (!plausibleDn(*baseDn)) {
        printError(console, msg::badBaseDn(*baseDn));
        return false;
    }
    options.baseDn = *baseDn;
    return true;
}

// Writes the header and every entry as CSV; the number of entries in exported. Reports
// a failure and returns false.
bool writeCsv(const ExportContext &x, CsvStyle style, std::size_t &exported)
{
    appendCsvHeader(x.out.text(), x.fields, style);
    CsvRowWriter writer(x.out, CsvRowWriter::Threading::SecondThread, style);
    std::vector<char> cell(kCellBufferSize);
    Progress progress(x.console, msg::kExporting);
    const std::size_t total = x.entries.total();
    progress.entries(0, total);
    while (!writer.failed()) {
        int rc = x.entries.next();
        if (rc == DBE_NOTFOUND)
            break;
        for (std::size_t f = 0; rc == DBE_OK && f < x.fields.size(); ++f) {
            std::size_t len = 0;
            rc = x.entries.text(int(f), cell, len);
            writer.cell(std::string_view(cell.data(), len));
        }
        if (rc != DBE_OK) {
            writer.finish();
            progress.clear();
            printEngineError(x.console, x.engine, rc);
            return false;
        }
        writer.endRow();
        progress.entries(++exported, total);
    }
    progress.clear();
    if (!writer.finish()) {
        printError(x.console, msg::cannotWrite(x.target, errno));
        return false;
    }
    return true;
}

using DirectoryColumns = std::array<int, DirectoryFieldCount>;

// Where each directory field is among a table's fields (named in any letter case);
// false after reporting the first that the table lacks.
bool findDirectoryFields(const ExportContext &x, std::string_view path, DirectoryColumns &columns)
{
    const auto sameName = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char p, char q) { return foldCp1251Case(p) == foldCp1251Case(q); });
    };
    for (std::size_t d = 0; d < kDirectoryFields.size(); ++d) {
        const auto it =
            std::find_if(x.fields.begin(), x.fields.end(), [&](const dbe_field_desc &f) {
                return sameName(f.name, kDirectoryFields[d].name);
            });
        if (it == x.fields.end()) {
            printError(x.console, msg::notDirectoryTable(path, kDirectoryFields[d].name));
            return false;
        }
        columns[d] = int(it - x.fields.begin());
    }
    return true;
}

// Writes every entry with a name to show as a vCard or an LDIF record; the number
// written in exported, of those without in skipped. Reports a failure and returns false.
bool writeDirectoryEntries(const ExportContext &x, const ExportOptions &options,
                           const DirectoryColumns &columns, std::size_t &exported,
                           std::size_t &skipped)
{
    std::optional<LdifWriter> ldif;
    if (options.format == ExportOptions::Format::Ldif) {
        ldif.emplace(options.baseDn);
        ldif->appendVersion(x.out.text());
    }
    EntryValues entry;
    std::vector<char> cell(kCellBufferSize);
    std::vector<std::string> warnings;
    Progress progress(x.console, msg::kExporting);
    const std::size_t total = x.entries.total();
    progress.entries(0, total);
    for (std::size_t done = 0; !x.out.failed();) {
        int rc = x.entries.next();
        if (rc == DBE_NOTFOUND)
            break;
        for (std::size_t f = 0; rc == DBE_OK && f < entry.size(); ++f) {
            std::size_t len = 0;
            rc = x.entries.text(columns[f], cell, len);
            entry[f].assign(cell.data(), len);
        }
        if (rc != DBE_OK) {
            progress.clear();
            printEngineError(x.console, x.engine, rc);
            return false;
        }
        progress.entries(++done, total);
        if (displayName(entry).empty()) {
            ++skipped;
            continue;
        }
        if (ldif)
            ldif->appendEntry(x.out.text(), entry, warnings);
        else
            appendVCard(x.out.text(), entry);
        x.out.written();
        ++exported;
        if (!warnings.empty()) {
            progress.clear();
            printErrors(x.console, warnings);
            warnings.clear();
        }
    }
    progress.clear();
    if (!x.out.flush()) {
        printError(x.console, msg::cannotWrite(x.target, errno));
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

    std::size_t exported = 0, skipped = 0;
    {
        OutputBuffer out(file);
        const ExportContext context{entries, fields, out, target, engine.get(), console};
        if (options.format == ExportOptions::Format::Csv) {
            if (!writeCsv(context, options.csv, exported))
                return kExitFailure;
        } else {
            DirectoryColumns columns;
            if (!findDirectoryFields(context, path, columns) ||
                !writeDirectoryEntries(context, options, columns, exported, skipped))
                return kExitFailure;
        }
    }
    if (toFile) {
        if (!temporary->commit(target)) {
            printError(console, msg::cannotWrite(target, temporary->error()));
            return kExitFailure;
        }
        printLine(console, msg::exported(exported, target));
    }
    if (skipped > 0)
        printError(console, msg::skippedEmpty(skipped));
    return kExitOk;
}

} // namespace telbase
