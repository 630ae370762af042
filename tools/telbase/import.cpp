// telbase import: appends the rows of a CSV file, all or nothing unless told otherwise.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "ascii.h"
#include "column_names.h"
#include "commands.h"
#include "csv.h"
#include "engine_session.h"
#include "field_values.h"
#include "input_text.h"
#include "messages.h"
#include "progress.h"
#include "win1251.h"

namespace telbase {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct FileCloser
{
    void operator()(std::FILE *f) const { std::fclose(f); }
};

bool readWholeFile(const std::string &path, std::string &data, int &error)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = errno;
        return false;
    }
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0)
        data.append(buf, n);
    if (std::ferror(file.get())) {
        error = errno ? errno : EIO;
        return false;
    }
    return true;
}

// Line breaks (CRLF, LF or a lone CR, as the CSV reader counts them) in text[0, end).
std::size_t linesBefore(std::string_view text, std::size_t end)
{
    std::size_t lines = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++lines;
    }
    return lines;
}

// Reads and judges the rows of one CSV text against the table's fields.
class RowReader
{
public:
    RowReader(std::string_view data, char separator, const std::vector<dbe_field_desc> &fields,
              bool utf8)
        : m_data(data), m_reader(data, separator), m_fields(fields), m_utf8(utf8),
          m_values(fields.size())
    {
    }

    // Reads the header row and maps its columns to fields. False with the reason.
    bool readHeader(std::string &error)
    {
        if (!m_reader.next(m_record)) {
            error = msg::kNoHeader;
            return false;
        }
        if (!m_record.error.empty()) {
            error = msg::headerFault(m_record.line, m_record.error);
            return false;
        }
        std::string fieldList;
        for (const dbe_field_desc &f : m_fields) {
            if (!fieldList.empty())
                fieldList += ", ";
            fieldList += f.name;
        }
        const ColumnNames names(m_fields);
        for (const std::string &column : m_record.fields) {
            const std::string_view name = ascii::trim(column);
            const int field = names.field(column, m_utf8);
            const std::string shown = m_utf8 ? std::string(name) : win1251::toUtf8(name);
            if (field < 0) {
                error = msg::headerFault(m_record.line, msg::unknownColumn(shown, fieldList));
                return false;
            }
            if (std::find(m_columns.begin(), m_columns.end(), field) != m_columns.end()) {
                error = msg::headerFault(m_record.line, msg::duplicateColumn(shown));
                return false;
            }
            m_columns.push_back(field);
        }
        return true;
    }

    // Reads the next row. False at the end. When the row is bad, reason() says why;
    // otherwise values() holds its 1251 values, one per field ("" when no column).
    bool next()
    {
        if (!m_reader.next(m_record))
            return false;
        m_reason.clear();
        m_line = m_record.line;
        if (!m_record.error.empty()) {
            m_reason = m_record.error;
            return true;
        }
        if (m_record.fields.size() != m_columns.size()) {
            m_reason = msg::wrongFieldCount(m_record.fields.size(), m_columns.size());
            return true;
        }
        for (std::string &v : m_values)
            v.clear();
        std::size_t breaks = 0; // line breaks in the record's fields so far
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const std::size_t field = std::size_t(m_columns[c]);
            const std::string &cell = m_record.fields[c];
            std::string why = convertCell(m_fields[field], cell, m_utf8, m_values[field]);
            // A field holds one line of text: the programs show it in one row, and a
            // control character in it would show as nothing or break what reads it.
            if (why.empty()) {
                for (std::size_t i = 0; i < cell.size(); ++i) {
                    const unsigned char ch = static_cast<unsigned char>(cell[i]);
                    if (ch >= 0x20 && ch != 0x7F)
                        continue;
                    if (m_reason.empty())
                        m_line = m_record.line + breaks + linesBefore(cell, i);
                    why = msg::controlInText(m_fields[field].name, c + 1, ch);
                    break;
                }
            }
            breaks += linesBefore(cell, cell.size());
            if (!why.empty()) {
                if (!m_reason.empty())
                    m_reason += "; ";
                m_reason += why;
            }
        }
        return true;
    }

    bool bad() const { return !m_reason.empty(); }
    const std::string &reason() const { return m_reason; }
    // The line of the row, or of its first fault where the row spans lines.
    std::size_t line() const { return m_line; }
    const std::vector<std::string> &values() const { return m_values; }
    // Share of the text read so far, in percent.
    std::size_t percentRead() const
    {
        return m_data.empty() ? 100 : m_reader.position() * 100 / m_data.size();
    }

private:
    std::string_view m_data;
    CsvReader m_reader;
    const std::vector<dbe_field_desc> &m_fields;
    bool m_utf8;
    CsvRecord m_record;
    std::vector<int> m_columns; // field of each column
    std::vector<std::string> m_values;
    std::string m_reason;
    std::size_t m_line = 0;
};

} // namespace

int commandImport(const CommandLine &line, const Console &console)
{
    if (line.positional.size() < 2) {
        printError(console, msg::missingArgument(line.positional.empty() ? "PATH" : "FILE.csv"));
        return kExitUsage;
    }
    if (line.positional.size() > 2) {
        printError(console, msg::extraArgument(line.positional[2]));
        return kExitUsage;
    }
    const std::string &path = line.positional[0];
    const std::string &csvPath = line.positional[1];
    const bool skipBad = line.has("--skip-bad");
    std::string path1251;
    if (!enginePath(path, path1251, console))
        return kExitUsage;

    std::string data;
    int readError = 0;
    if (!readWholeFile(csvPath, data, readError)) {
        printError(console, msg::cannotRead(csvPath, readError));
        return kExitFailure;
    }
    // A spreadsheet saves its CSV in the system's code page when asked for nothing else;
    // in a Russian locale that is 1251. A file with lines in both is refused unless told
    // which to read it in: either way a part of it would be stored as nonsense.
    const bool toldCp1251 = line.has("--cp1251"), toldUtf8 = line.has("--utf8");
    if (toldCp1251 && toldUtf8) {
        printError(console, msg::codePageTwice());
        return kExitUsage;
    }
    bool utf8 = !toldCp1251;
    if (!toldCp1251 && !toldUtf8) {
        const LineCodePages pages = lineCodePages(data);
        if (pages.otherLine != 0) {
            printError(console, msg::mixedCodePages(csvPath, pages.otherLine, !pages.firstIsUtf8,
                                                    pages.firstLine));
            return kExitFailure;
        }
        if (pages.firstLine != 0 && !pages.firstIsUtf8) {
            utf8 = false;
            printError(console, msg::readAsCp1251(csvPath));
        }
    }
    std::string_view text = data;
    if (utf8 && text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        text.remove_prefix(kUtf8Bom.size());
    const char separator = detectCsvSeparator(text);

    DbeEnginePtr engine = startEngine(console);
    if (!engine)
        return kExitFailure;
    DbeTablePtr table = openTable(engine.get(), path1251, console);
    if (!table)
        return kExitFailure;
    if (dbe_table_readonly(table.get()) == 1) {
        printError(console, msg::tableReadOnly(path));
        return kExitFailure;
    }
    const std::vector<dbe_field_desc> fields = tableFields(table.get());

    // First pass: judge every row and report the bad ones; nothing is written yet.
    std::size_t goodRows = 0, badRows = 0;
    {
        RowReader rows(text, separator, fields, utf8);
        std::string error;
        if (!rows.readHeader(error)) {
            printError(console, error);
            return kExitFailure;
        }
        Progress progress(console, msg::kCheckingRows);
        while (rows.next()) {
            if (rows.bad()) {
                progress.clear();
                printError(console, msg::rowFault(rows.line(), rows.reason()));
                ++badRows;
            } else {
                ++goodRows;
            }
            progress.percent(rows.percentRead());
        }
    }
    if (badRows > 0 && !skipBad) {
        printError(console, msg::importRefused(badRows));
        return kExitFailure;
    }

    // Second pass: convert the good rows, then append them in one call. The engine
    // counts them in the table in one step after they are on the disk, so the table gets
    // all of them or, whatever happens to this process, none.
    std::string cells;               // every value, each ending in a NUL
    std::vector<std::size_t> starts; // where each value begins in cells
    {
        RowReader rows(text, separator, fields, utf8);
        std::string unused;
        rows.readHeader(unused);
        Progress progress(console, msg::kImporting);
        starts.reserve(goodRows * fields.size());
        std::size_t done = 0;
        while (rows.next()) {
            if (rows.bad())
                continue;
            for (const std::string &value : rows.values()) {
                starts.push_back(cells.size());
                cells.append(value);
                cells.push_back('\0');
            }
            progress.entries(++done, goodRows);
        }
    }
    std::vector<const char *> values(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
        values[i] = cells.data() + starts[i];
    const std::size_t written = goodRows;
    if (written > 0) {
        std::uint32_t first = 0;
        const int rc = dbe_table_append(table.get(), values.data(), written, &first);
        if (rc != DBE_OK) {
            printEngineError(console, engine.get(), rc);
            printError(console, msg::importNothingWritten(path));
            return kExitFailure;
        }
    }
    printLine(console, msg::importDone(written, path));
    if (badRows > 0)
        printLine(console, msg::importSkipped(badRows));
    return kExitOk;
}

} // namespace telbase
