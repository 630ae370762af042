// The engine's C API: engine handles, messages and statements with their cursors. (The
// table functions live with the storage layer.)

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "api_guard.h"
#include "cursor_rows.h"
#include "dbengine.h"
#include "dbf_field.h"
#include "engine_handle.h"
#include "sql_errors.h"
#include "sql_state.h"

namespace {

// Copies text into the caller's buffer under the API's rules for cell text.
int copyOut(const std::string &text, char *buf, size_t bufsize, size_t *len)
{
    // *len gets the full length before the buffer is checked, so a caller that gets DBE_RANGE
    // learns how much room to ask for: 10 bytes of text into bufsize 4 copy 3 bytes and a NUL,
    // with *len 10.
    if (len)
        *len = text.size();
    // A missing or zero-size buffer cannot even hold the terminating NUL, so only *len is set.
    if (!buf || bufsize == 0)
        return DBE_RANGE;
    // One byte of the buffer stays free for the terminating NUL.
    const size_t n = std::min(text.size(), bufsize - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return n == text.size() ? DBE_OK : DBE_RANGE;
}

// Indexed by result code, so the order must follow the DBE_* values from DBE_OK (0) to DBE_DELETED
// (15); a code with no entry here gets "unknown result code" from dbe_errstr.
const char *const kCodeTexts[] = {
    "not an error",
    "engine error",
    "out of memory",
    "invalid use of the engine",
    "table or record not found",
    "read or write failed",
    "not a dBASE table, or a damaged one",
    "statement syntax error",
    "invalid field name",
    "parameter without a value or of a wrong type",
    "table is read-only",
    "locked by another user",
    "value out of range",
    "value of a wrong type",
    "file exists",
    "record is deleted",
};

} // namespace

extern "C" DBE_EXPORT int dbe_api_version(void)
{
    return DBE_API_VERSION;
}

extern "C" DBE_EXPORT int dbe_open(dbe_engine **out)
{
    if (!out)
        return DBE_MISUSE;
    *out = nullptr;
    // No engine exists yet to hold a message, so none is passed; if making the SqlState throws,
    // the unique_ptr deletes the half-made engine and *out stays NULL, since release runs only
    // after both allocations.
    return dbe::guarded(nullptr, [&] {
        auto engine = std::make_unique<dbe_engine>();
        engine->sql = std::make_unique<dbe::SqlState>();
        *out = engine.release();
        return DBE_OK;
    });
}

extern "C" DBE_EXPORT void dbe_close(dbe_engine *engine)
{
    // The handle's members close what is still open on it: cursors with the statement
    // layer's state, tables with theirs. Destructors throw nothing.
    delete engine;
}

extern "C" DBE_EXPORT const char *dbe_errmsg(dbe_engine *engine)
{
    // A NULL engine gives "" rather than a failure, as this function has no result code.
    return engine ? engine->errmsg.c_str() : "";
}

extern "C" DBE_EXPORT const char *dbe_errstr(int code)
{
    // The sign is checked before the size_t cast, so a negative code cannot wrap into a huge
    // index.
    if (code >= 0 && size_t(code) < sizeof kCodeTexts / sizeof kCodeTexts[0])
        return kCodeTexts[code];
    return "unknown result code";
}

extern "C" DBE_EXPORT int dbe_query(dbe_engine *engine, const char *sql, const dbe_param *params,
                                    size_t param_count, dbe_cursor **out)
{
    // *out is cleared before any check, so every failure, even a NULL engine, leaves the caller
    // with no cursor.
    if (out)
        *out = nullptr;
    if (!engine)
        return DBE_MISUSE;
    return dbe::guarded(engine, [&] {
        // params may be NULL only when param_count is 0.
        if (!sql || !out || (!params && param_count > 0))
            return engine->report(dbe::sqlerr::misuse("dbe_query without a statement or result"));
        dbe_cursor *cursor = nullptr;
        const dbe::Status s = engine->sql->query(engine, sql, params, param_count, cursor);
        // The cursor reaches the caller only when the statement succeeded; report turns the status
        // into the returned code and the engine's message.
        if (s)
            *out = cursor;
        return engine->report(s);
    });
}

extern "C" DBE_EXPORT void dbe_cursor_close(dbe_cursor *cursor)
{
    // The cursor is closed by the statement state of the engine it came from.
    if (cursor)
        cursor->engine->sql->closeCursor(cursor);
}

extern "C" DBE_EXPORT int dbe_cursor_field_count(dbe_cursor *cursor)
{
    return cursor ? int(cursor->fields.size()) : 0;
}

extern "C" DBE_EXPORT int dbe_cursor_field(dbe_cursor *cursor, int field, dbe_field_desc *out)
{
    if (!cursor)
        return DBE_MISUSE;
    return dbe::guarded(cursor->engine, [&] {
        if (!out || field < 0 || size_t(field) >= cursor->fields.size())
            return cursor->engine->report(dbe::sqlerr::misuse("no such field in the result"));
        // cursor->fields holds indexes into the table file's fields, mapping each result column to
        // its table field.
        const dbe::FieldInfo &f =
            cursor->table->file->fields()[size_t(cursor->fields[size_t(field)])];
        // Zeroing first and copying at most 11 bytes leaves name NUL-terminated even for an
        // 11-character name.
        std::memset(out, 0, sizeof *out);
        std::strncpy(out->name, f.name.c_str(), sizeof out->name - 1);
        out->type = f.type;
        out->length = f.length;
        out->decimals = f.decimals;
        return cursor->engine->report(dbe::Status::ok());
    });
}

extern "C" DBE_EXPORT int64_t dbe_cursor_row_count(dbe_cursor *cursor)
{
    return cursor ? int64_t(cursor->rows.size()) : 0;
}

extern "C" DBE_EXPORT int dbe_cursor_text(dbe_cursor *cursor, int64_t row, int field, char *buf,
                                          size_t bufsize, size_t *len)
{
    // *len is 0 up front, so every failure, including a NULL cursor, reports length 0.
    if (len)
        *len = 0;
    if (!cursor)
        return DBE_MISUSE;
    dbe_engine *engine = cursor->engine;
    return dbe::guarded(engine, [&] {
        if (row < 0 || uint64_t(row) >= cursor->rows.size() || field < 0 ||
            size_t(field) >= cursor->fields.size())
            return engine->report(dbe::sqlerr::misuse("no such row or field in the result"));
        dbe::DbfFile &file = *cursor->table->file;
        const uint8_t *record = nullptr;
        const dbe::Status s = dbe::cursorRecord(*cursor, row, record);
        if (!s)
            return engine->report(s);
        const dbe::FieldInfo &f = file.fields()[size_t(cursor->fields[size_t(field)])];
        // The display text is built in the cursor's own reused string, then copied out.
        const dbe::Status shown = file.cellText(f, record, cursor->text);
        if (!shown)
            return engine->report(shown);
        const int rc = copyOut(cursor->text, buf, bufsize, len);
        // A cut copy becomes the bufferTooSmall status, so dbe_errmsg has a message for the
        // DBE_RANGE.
        return engine->report(rc == DBE_OK ? dbe::Status::ok() : dbe::sqlerr::bufferTooSmall());
    });
}

extern "C" DBE_EXPORT int dbe_cursor_rows(dbe_cursor *cursor, int64_t first, int64_t count,
                                          char *buf, size_t bufsize, int64_t *rows, size_t *used)
{
    if (rows)
        *rows = 0;
    if (used)
        *used = 0;
    if (!cursor)
        return DBE_MISUSE;
    dbe_engine *engine = cursor->engine;
    return dbe::guarded(engine, [&] {
        const int64_t rowCount = int64_t(cursor->rows.size());
        // first == rowCount passes: end equals first, the loop does not run and the call returns
        // DBE_OK with 0 rows.
        if (!rows || (!buf && bufsize > 0) || first < 0 || first > rowCount || count < 0)
            return engine->report(dbe::sqlerr::misuse("no such rows in the result"));
        dbe::DbfFile &file = *cursor->table->file;
        const std::vector<dbe::FieldInfo> &fields = file.fields();
        const uint8_t *toCp1251 = file.toCp1251();
        // count is cut to the rows left: rowCount 100, first 95, count 10 gives end 100, five
        // rows.
        const int64_t end = first + std::min(count, rowCount - first);
        size_t at = 0;
        int64_t row = first;
        for (; row < end; ++row) {
            const uint8_t *record = nullptr;
            dbe::Status s = dbe::cursorRecord(*cursor, row, record);
            // rowEnd moves within the row being written; at moves only once the whole row fits, so
            // a row cut short is dropped.
            size_t rowEnd = at;
            bool fits = true;
            for (size_t f = 0; s && fits && f < cursor->fields.size(); ++f) {
                const dbe::FieldInfo &field = fields[size_t(cursor->fields[f])];
                // C, N and F fields, a directory's cells, straight into the buffer.
                const bool text = field.type == 'C';
                const uint8_t *bytes = record + field.offset;
                std::string_view shown;
                if (field.type == 'N' || field.type == 'F') {
                    // N and F cells are views into the record's bytes; other non-C types go
                    // through cellText into cursor->text.
                    shown = dbe::numberDisplayText(bytes, field.length);
                } else if (!text) {
                    s = file.cellText(field, record, cursor->text);
                    shown = cursor->text;
                }
                const size_t n = text ? dbe::displayTextLength(bytes, field.length) : shown.size();
                // Each cell needs two length bytes plus its text; rowEnd never passes bufsize, so
                // the subtraction cannot wrap, and a NULL buffer with bufsize 0 fails the first
                // cell.
                fits = s && bufsize - rowEnd >= 2 + n;
                if (!fits)
                    break;
                // The length is written low byte first; a cell is at most 65535 bytes, so two
                // bytes hold it.
                buf[rowEnd] = char(n & 0xFF);
                buf[rowEnd + 1] = char(n >> 8);
                if (text)
                    dbe::copyDisplayText(bytes, n, toCp1251, buf + rowEnd + 2);
                else
                    std::memcpy(buf + rowEnd + 2, shown.data(), n);
                rowEnd += 2 + n;
            }
            if (!s) {
                // A failing row after the first ends the call with DBE_OK for the rows before it;
                // a call starting at that row gets the error.
                if (row > first)
                    break; // the rows before it are the answer; the next call reports it
                return engine->report(s);
            }
            if (!fits) {
                // A row that does not fit ends the call after the earlier rows; only when the
                // first row does not fit is DBE_RANGE returned, with *rows 0.
                if (row > first)
                    break;
                return engine->report(dbe::sqlerr::bufferTooSmall());
            }
            at = rowEnd;
        }
        *rows = row - first;
        if (used)
            *used = at;
        return engine->report(dbe::Status::ok());
    });
}
