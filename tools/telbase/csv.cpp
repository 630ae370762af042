#include "csv.h"

#include <algorithm>
#include <iterator>

#include "messages.h"
#include "win1251.h"

namespace telbase {

char detectCsvSeparator(std::string_view data)
{
    constexpr char candidates[] = {kCsvComma, kCsvSemicolon, kCsvTab};
    std::size_t counts[std::size(candidates)] = {};
    std::size_t i = data.find_first_not_of("\r\n");
    bool quoted = false;
    for (; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '"') {
            quoted = !quoted; // a doubled quote flips twice
            continue;
        }
        if (quoted)
            continue;
        if (c == '\n' || c == '\r')
            break;
        for (std::size_t k = 0; k < std::size(candidates); ++k)
            counts[k] += c == candidates[k];
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < std::size(candidates); ++k) {
        if (counts[k] > counts[best])
            best = k;
    }
    return candidates[best];
}

bool CsvReader::next(CsvRecord &record)
{
    // The usual separators as constants: the scans below then test a byte against all
    // the characters they stop at in one step.
    switch (m_separator) {
    case kCsvComma:
        return read<kCsvComma>(record);
    case kCsvSemicolon:
        return read<kCsvSemicolon>(record);
    case kCsvTab:
        return read<kCsvTab>(record);
    default:
        return read<kAnySeparator>(record);
    }
}

template <char Separator> bool CsvReader::read(CsvRecord &record)
{
    const std::string_view d = m_data;
    const std::size_t n = d.size();
    const char sep = Separator == kAnySeparator ? m_separator : Separator;

    // Skip empty lines; a record must hold at least one character.
    while (m_pos < n && (d[m_pos] == '\n' || d[m_pos] == '\r')) {
        if (d[m_pos] == '\r' && m_pos + 1 < n && d[m_pos + 1] == '\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
    }
    if (m_pos >= n)
        return false;

    record.line = m_line;
    record.error.clear();
    std::size_t used = 0; // fields of the record filled so far; their strings are reused
    auto setError = [&record](std::string_view why) {
        if (record.error.empty())
            record.error = why;
    };

    for (;;) {
        if (used == record.fields.size())
            record.fields.emplace_back();
        std::string &field = record.fields[used++];
        field.clear();

        if (m_pos < n && d[m_pos] == '"') {
            ++m_pos;
            bool closed = false;
            while (m_pos < n) {
                const std::size_t quote = d.find('"', m_pos);
                const std::size_t stop = quote == std::string_view::npos ? n : quote;
                for (std::size_t i = m_pos; i < stop; ++i) {
                    // Line breaks inside quotes belong to the field but still count as lines.
                    if (d[i] == '\n' || (d[i] == '\r' && (i + 1 >= n || d[i + 1] != '\n')))
                        ++m_line;
                }
                field.append(d.substr(m_pos, stop - m_pos));
                m_pos = stop;
                if (quote == std::string_view::npos)
                    break;
                if (quote + 1 < n && d[quote + 1] == '"') {
                    field.push_back('"');
                    m_pos = quote + 2;
                    continue;
                }
                m_pos = quote + 1;
                closed = true;
                break;
            }
            if (!closed) {
                setError(msg::kCsvUnclosedQuote);
                break;
            }
            // After the closing quote only a separator or the record's end may follow;
            // anything else is kept so that no text is silently dropped.
            if (m_pos < n && d[m_pos] != sep && d[m_pos] != '\n' && d[m_pos] != '\r') {
                setError(msg::kCsvTextAfterQuote);
                while (m_pos < n && d[m_pos] != sep && d[m_pos] != '\n' && d[m_pos] != '\r')
                    field.push_back(d[m_pos++]);
            }
        } else {
            const std::size_t start = m_pos;
            while (m_pos < n && d[m_pos] != sep && d[m_pos] != '\n' && d[m_pos] != '\r') {
                if (d[m_pos] == '"')
                    setError(msg::kCsvQuoteInField);
                ++m_pos;
            }
            field.assign(d.substr(start, m_pos - start));
        }

        if (m_pos >= n)
            break;
        const char c = d[m_pos];
        if (c == sep) {
            ++m_pos;
            continue;
        }
        // The record's end: CRLF, LF or a lone CR.
        if (c == '\r' && m_pos + 1 < n && d[m_pos + 1] == '\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
        break;
    }
    record.fields.resize(used);
    return true;
}

void appendCsvField(std::string &out, std::string_view text, char separator)
{
    bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    if (!quote) {
        for (const char c : text) {
            if (c == separator || c == '"' || c == '\n' || c == '\r') {
                quote = true;
                break;
            }
        }
    }
    if (!quote) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

namespace {

char *writeBytes(char *dst, std::string_view cp1251, bool utf8)
{
    if (utf8)
        return win1251::writeUtf8(dst, cp1251);
    return std::copy(cp1251.begin(), cp1251.end(), dst);
}

// The bytes that call for quotes are ASCII, the same in both code pages, so the usual
// cell goes straight through the conversion. A separator known at compile time keeps the
// scan for them a loop the compiler vectorizes.
template <char Separator>
char *writeCell(char *dst, std::string_view cell, char separator, bool utf8)
{
    static_assert(csvCellRoom(1) >= win1251::kUtf8PerByte + win1251::kUtf8WriteSlack);
    const char sep = Separator == '\0' ? separator : Separator;
    bool quote = !cell.empty() && (cell.front() == ' ' || cell.back() == ' ');
    // No early exit: a loop without branches is cheaper over a cell of a few dozen bytes.
    for (const char c : cell)
        quote |= (c == sep) | (c == '"') | (c == '\r') | (c == '\n');
    if (!quote)
        return writeBytes(dst, cell, utf8);
    *dst++ = '"';
    for (std::size_t i = 0; i < cell.size();) {
        const std::size_t q = cell.find('"', i);
        const std::size_t end = q == std::string_view::npos ? cell.size() : q + 1;
        dst = writeBytes(dst, cell.substr(i, end - i), utf8);
        if (q != std::string_view::npos)
            *dst++ = '"';
        i = end;
    }
    *dst++ = '"';
    return dst;
}

} // namespace

char *writeCsvCell(char *dst, std::string_view cell, CsvStyle style)
{
    switch (style.separator) {
    case kCsvComma:
        return writeCell<kCsvComma>(dst, cell, style.separator, style.utf8);
    case kCsvSemicolon:
        return writeCell<kCsvSemicolon>(dst, cell, style.separator, style.utf8);
    case kCsvTab:
        return writeCell<kCsvTab>(dst, cell, style.separator, style.utf8);
    default:
        return writeCell<'\0'>(dst, cell, style.separator, style.utf8);
    }
}

void appendCsvCell(std::string &out, std::string_view cell, CsvStyle style)
{
    const std::size_t start = out.size();
    out.resize(start + csvCellRoom(cell.size()));
    char *end = writeCsvCell(out.data() + start, cell, style);
    out.resize(std::size_t(end - out.data()));
}

} // namespace telbase
