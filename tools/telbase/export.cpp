// telbase export: every entry of a table, in record order, as CSV, vCard or LDIF.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "csv.h"
#include "csv_rows.h"
#include "directory_entry.h"
#include "engine_session.h"
#include "entry_reader.h"
#include "ldif.h"
#include "messages.h"
#include "output_buffer.h"
#include "progress.h"
#include "temporary_file.h"
#include "vcard.h"

namespace telbase {

namespace {

// The export's choices from the command line.
struct ExportOptions
{
    enum class Format { Csv, VCard, Ldif };
    Format format = Format::Csv;
    // Separator and encoding for CSV output.
    CsvStyle csv;
    std::string baseDn; // for LDIF
};

// What every writer of the export works with.
struct ExportContext
{
    // References into commandExport's locals; the context lives only inside its inner block.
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
    // A literal comma, semicolon or tab is taken as it is, the word "tab" gives kCsvTab, and
    // anything else gives 0, which readOptions refuses.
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
    // Without --format the default CSV stays.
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
    // Checked once the format is known, so --delimiter or --cp1251 given with vcard or ldif is
    // refused instead of being ignored.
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
    // CSV is written as UTF-8 unless --cp1251 is given.
    options.csv.utf8 = !line.has("--cp1251");

    // --base-dn is required for LDIF, refused for the other formats, and must pass plausibleDn.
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
    // The header goes into the buffer before the row writer exists, so it precedes every row.
    appendCsvHeader(x.out.text(), x.fields, style);
    CsvRowWriter writer(x.out, CsvRowWriter::Threading::SecondThread, style);
    std::vector<char> cell(kCellBufferSize);
    Progress progress(x.console, msg::kExporting);
    const std::size_t total = x.entries.total();
    progress.entries(0, total);
    // writer.failed() ends the loop as soon as output fails; the final finish() then reports it.
    while (!writer.failed()) {
        int rc = x.entries.next();
        if (rc == DBE_NOTFOUND)
            break;
        // Every field of the table, not only the directory's, in the table's own order; the loop
        // stops at the first field whose text fails.
        for (std::size_t f = 0; rc == DBE_OK && f < x.fields.size(); ++f) {
            std::size_t len = 0;
            rc = x.entries.text(int(f), cell, len);
            writer.cell(std::string_view(cell.data(), len));
        }
        if (rc != DBE_OK) {
            // The writer is finished on the failure path too before the engine's message is
            // printed.
            writer.finish();
            progress.clear();
            printEngineError(x.console, x.engine, rc);
            return false;
        }
        writer.endRow();
        // exported also drives the progress line.
        progress.entries(++exported, total);
    }
    progress.clear();
    // finish() tells whether everything reached the output; errno gives the reason for the
    // message.
    if (!writer.finish()) {
        printError(x.console, msg::cannotWrite(x.target, errno));
        return false;
    }
    return true;
}

// Where each directory field is among the table's fields; false after reporting the first
// that the table lacks.
bool findDirectoryFields(const ExportContext &x, std::string_view path, DirectoryColumns &columns)
{
    if (const char *missing = findDirectoryColumns(x.fields, columns)) {
        printError(x.console, msg::notDirectoryTable(path, missing));
        return false;
    }
    return true;
}

// Writes every entry with a name to show as a vCard or an LDIF record; the number
// written in exported, of those without in skipped. Reports a failure and returns false.
bool writeDirectoryEntries(const ExportContext &x, const ExportOptions &options,
                           const DirectoryColumns &columns, std::size_t &exported,
                           std::size_t &skipped)
{
    // The LDIF writer exists only for LDIF, and its version line comes before the first entry; an
    // empty optional selects vCard below.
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
    // done counts every entry read, for progress, while exported counts only those written; the
    // loop ends at DBE_NOTFOUND or once the buffer's output fails.
    for (std::size_t done = 0; !x.out.failed();) {
        int rc = x.entries.next();
        if (rc == DBE_NOTFOUND)
            break;
        if (rc == DBE_OK)
            rc = readDirectoryEntry(x.entries, columns, cell, entry);
        if (rc != DBE_OK) {
            progress.clear();
            printEngineError(x.console, x.engine, rc);
            return false;
        }
        progress.entries(++done, total);
        // An entry with no full name, department, position or number has nothing to show, e.g. one
        // holding only a room number; it is counted in skipped, not written.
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
        // Warnings from appendEntry are printed after the record, clearing the progress line
        // first, and emptied for the next entry.
        if (!warnings.empty()) {
            progress.clear();
            printErrors(x.console, warnings);
            warnings.clear();
        }
    }
    progress.clear();
    // The last buffered records reach the file here; a failed flush fails the export.
    if (!x.out.flush()) {
        printError(x.console, msg::cannotWrite(x.target, errno));
        return false;
    }
    return true;
}

} // namespace

int commandExport(const CommandLine &line, const Console &console)
{
    // One or two positionals: the table, and optionally the output file; without it the export
    // goes to console.out.
    if (!expectPositional(line, 1, 2, "PATH", console))
        return kExitUsage;
    ExportOptions options;
    if (!readOptions(line, options, console))
        return kExitUsage;
    const std::string &path = line.positional[0];
    std::string path1251;
    if (!enginePath(path, path1251, console))
        return kExitUsage;
    const bool toFile = line.positional.size() == 2;
    DbeEnginePtr engine = startEngine(console);
    if (!engine)
        return kExitFailure;
    DbeTablePtr table = openTable(engine.get(), path1251, console);
    if (!table)
        return kExitFailure;
    const std::vector<dbe_field_desc> fields = tableFields(table.get());
    EntryReader entries(engine.get(), table.get(), path1251);
    // start() picks cursor or record-by-record reading; a failure here means the select statement
    // failed.
    const int rc = entries.start();
    if (rc != DBE_OK) {
        printEngineError(console, engine.get(), rc);
        return kExitFailure;
    }

    // A file appears whole or not at all: the entries go to a temporary file beside it.
    std::FILE *file = console.out;
    // target names the output in every message, the file path or the standard output's name.
    const std::string target = toFile ? line.positional[1] : std::string(msg::kStandardOutput);
    std::unique_ptr<TemporaryFile> temporary;
    if (toFile) {
        // Every early return below leaves the temporary file uncommitted.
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
            // Columns are needed only for vCard and LDIF; CSV writes every field by its position.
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
        // The summary line appears only for a file, so standard output holds nothing but the
        // export.
        printLine(console, msg::exported(exported, target));
    }
    // Skipped entries are reported through printError, yet the exit status stays kExitOk.
    if (skipped > 0)
        printError(console, msg::skippedEmpty(skipped));
    return kExitOk;
}

} // namespace telbase
