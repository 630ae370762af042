// The table functions of the engine's C API: thin wrappers that record each outcome on
// the engine handle.

#include <cstring>
#include <set>

#include "api_guard.h"
#include "dbengine.h"
#include "dbf_errors.h"
#include "dbf_table.h"
#include "dbf_tools.h"
#include "disk_path.h"
#include "engine_handle.h"

// The handle a C caller holds for one open table. It keeps the engine that every call on it
// reports to, and it owns the table, which is destroyed along with the handle.
struct dbe_table
{
    dbe_engine *engine = nullptr;
    std::unique_ptr<dbe::Table> table;
};

namespace dbe {

// The tables open on an engine; destroying the engine closes them.
class TableRegistry
{
public:
    // Deletes each handle still registered, so handles the caller never closed are freed with the
    // registry. dbe_table_close erases a handle before deleting it, so no handle is deleted twice.
    ~TableRegistry()
    {
        for (dbe_table *t : open)
            delete t;
    }
    // Raw handles. Only dbe_table_open adds to this set and only dbe_table_close removes from it.
    std::set<dbe_table *> open;
};

} // namespace dbe

namespace {

// Records a misuse message on the engine and returns the resulting code. With no engine there is
// nowhere to record it, so the bare DBE_MISUSE is returned. Building the message can allocate, so
// it runs under the guard.
int misuse(dbe_engine *engine, const char *what)
{
    if (!engine)
        return DBE_MISUSE;
    return dbe::guarded(engine, [&] { return engine->report(dbe::dbferr::misuse(what)); });
}

// Copies text into the caller's buffer as a NUL-terminated string cut to bufsize - 1 bytes. The
// full length always goes to len, so a caller can size a buffer and call again. Example: 10 bytes
// of text with bufsize 4 copy 3 bytes plus the NUL and return DBE_RANGE. A bufsize of 0 or a null
// buffer copies nothing and returns DBE_RANGE, even for empty text.
int copyText(const std::string &text, char *buf, size_t bufsize, size_t *len)
{
    if (len)
        *len = text.size();
    if (bufsize == 0 || !buf)
        return DBE_RANGE;
    const size_t n = std::min(text.size(), bufsize - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return n == text.size() ? DBE_OK : DBE_RANGE;
}

// The engine's progress callback as the whole-file operations take it.
dbe::ProgressFn progressOf(dbe_engine *engine)
{
    // With no callback set this returns an empty ProgressFn.
    if (!engine->progress)
        return {};
    // The callback and its context are copied when this is called, so a dbe_set_progress made
    // while an operation runs does not change where that operation reports.
    return [fn = engine->progress, context = engine->progressContext](
               uint64_t done, uint64_t total) { fn(context, done, total); };
}

void fillDesc(const dbe::FieldInfo &f, dbe_field_desc *out)
{
    // Zeroing first keeps the name NUL-terminated and its unused bytes zero. strncpy copies at
    // most sizeof name - 1 bytes, so a longer name is cut.
    std::memset(out, 0, sizeof *out);
    std::strncpy(out->name, f.name.c_str(), sizeof out->name - 1);
    out->type = f.type;
    out->length = f.length;
    out->decimals = f.decimals;
}

} // namespace

extern "C" {

DBE_EXPORT int dbe_table_open(dbe_engine *engine, const char *path, dbe_table **out)
{
    // Cleared before any check, so *out stays null on every failure, including an exception thrown
    // after the handle was made.
    if (out)
        *out = nullptr;
    if (!engine)
        return DBE_MISUSE;
    if (!path || !out)
        return misuse(engine, "dbe_table_open needs a path and a place for the table.");
    return dbe::guarded(engine, [&] {
        std::unique_ptr<dbe::Table> table;
        dbe::Status s = dbe::Table::open(dbe::FileSystem::posix(), path, table);
        if (!s)
            return engine->report(s);
        auto t = std::make_unique<dbe_table>();
        t->engine = engine;
        t->table = std::move(table);
        // Each engine gets its registry on its first open; it is kept in engine->tables.
        if (!engine->tables)
            engine->tables = std::make_shared<dbe::TableRegistry>();
        // If insert throws, t still owns the handle and frees it. Ownership passes to the caller
        // only after the handle is registered.
        engine->tables->open.insert(t.get());
        *out = t.release();
        return engine->report(dbe::Status::ok());
    });
}

DBE_EXPORT void dbe_table_close(dbe_table *table)
{
    if (!table)
        return;
    // Erasing first stops the registry from deleting this handle a second time when the engine is
    // destroyed.
    if (table->engine->tables)
        table->engine->tables->open.erase(table);
    delete table;
}

DBE_EXPORT int dbe_table_readonly(dbe_table *table)
{
    // A null handle reads as not read-only (0).
    return table && table->table->readOnly() ? 1 : 0;
}

DBE_EXPORT int dbe_table_field_count(dbe_table *table)
{
    // A null handle counts as having no fields.
    return table ? int(table->table->file().fields().size()) : 0;
}

DBE_EXPORT int dbe_table_field(dbe_table *table, int field, dbe_field_desc *out)
{
    if (!table)
        return DBE_MISUSE;
    return dbe::guarded(table->engine, [&] {
        const auto &fields = table->table->file().fields();
        // field is 0-based. A negative number, one at or past the field count, or a null out is
        // refused as misuse.
        if (!out || field < 0 || size_t(field) >= fields.size())
            return misuse(table->engine, "Field number out of range.");
        fillDesc(fields[size_t(field)], out);
        return table->engine->report(dbe::Status::ok());
    });
}

DBE_EXPORT int dbe_table_refresh(dbe_table *table, uint32_t *record_count)
{
    if (!table)
        return DBE_MISUSE;
    return dbe::guarded(table->engine, [&] {
        uint32_t count = 0;
        const dbe::Status s = table->table->refresh(count);
        // The count is written only on success; on failure the caller's variable keeps its old
        // value.
        if (s && record_count)
            *record_count = count;
        return table->engine->report(s);
    });
}

DBE_EXPORT int dbe_table_live_count(dbe_table *table, uint32_t *count)
{
    if (!table)
        return DBE_MISUSE;
    if (!count)
        return misuse(table->engine, "dbe_table_live_count needs a place for the count.");
    return dbe::guarded(table->engine,
                        [&] { return table->engine->report(table->table->liveCount(*count)); });
}

DBE_EXPORT int dbe_table_live_records(dbe_table *table, uint32_t *recnos, size_t capacity,
                                      size_t *count)
{
    if (!table)
        return DBE_MISUSE;
    // recnos may be null only when capacity is 0, which lets a caller ask just for the number of
    // live records.
    if (!count || (!recnos && capacity > 0))
        return misuse(table->engine, "dbe_table_live_records needs a place for the records.");
    return dbe::guarded(table->engine, [&] {
        size_t n = 0;
        const dbe::Status s = table->table->liveRecords(recnos, capacity, n);
        if (!s)
            return table->engine->report(s);
        *count = n;
        // *count holds the full number even when it exceeds capacity, so the caller learns how
        // large a buffer the next call needs.
        if (n > capacity)
            return table->engine->report(dbe::dbferr::bufferTooSmall());
        return table->engine->report(dbe::Status::ok());
    });
}

DBE_EXPORT int dbe_table_stamp(dbe_table *table, uint64_t *stamp, int *replaced)
{
    if (!table)
        return DBE_MISUSE;
    if (!stamp)
        return misuse(table->engine, "dbe_table_stamp needs a place for the stamp.");
    return dbe::guarded(table->engine, [&] {
        uint64_t value = 0;
        bool gone = false;
        const dbe::Status s = table->table->stamp(value, gone);
        if (!s)
            return table->engine->report(s);
        *stamp = value;
        // replaced is optional. Like the stamp, it is written only on success.
        if (replaced)
            *replaced = gone ? 1 : 0;
        return table->engine->report(dbe::Status::ok());
    });
}

DBE_EXPORT int dbe_table_seek(dbe_table *table, uint32_t from, int direction, uint32_t *recno)
{
    if (!table)
        return DBE_MISUSE;
    if (!recno)
        return misuse(table->engine, "dbe_table_seek needs a place for the record number.");
    return dbe::guarded(table->engine, [&] {
        return table->engine->report(table->table->seek(from, direction, *recno));
    });
}

DBE_EXPORT int dbe_table_nth(dbe_table *table, uint32_t n, uint32_t *recno)
{
    if (!table)
        return DBE_MISUSE;
    if (!recno)
        return misuse(table->engine, "dbe_table_nth needs a place for the record number.");
    return dbe::guarded(table->engine,
                        [&] { return table->engine->report(table->table->nth(n, *recno)); });
}

DBE_EXPORT int dbe_table_is_deleted(dbe_table *table, uint32_t recno)
{
    // The success result is the flag itself (1 or 0), so errors come back negated (-code), and
    // that includes a null handle.
    if (!table)
        return -DBE_MISUSE;
    bool deleted = false;
    const int code = dbe::guarded(table->engine, [&] {
        return table->engine->report(table->table->isDeleted(recno, deleted));
    });
    return code != DBE_OK ? -code : (deleted ? 1 : 0);
}

DBE_EXPORT int dbe_table_text(dbe_table *table, uint32_t recno, int field, char *buf,
                              size_t bufsize, size_t *len)
{
    if (!table)
        return DBE_MISUSE;
    return dbe::guarded(table->engine, [&] {
        std::string text;
        const dbe::Status s = table->table->text(recno, field, text);
        if (!s)
            return table->engine->report(s);
        // Text that does not fit is reported as buffer too small. buf still holds the cut text and
        // *len its full length.
        if (copyText(text, buf, bufsize, len) != DBE_OK)
            return table->engine->report(dbe::dbferr::bufferTooSmall());
        return table->engine->report(dbe::Status::ok());
    });
}

DBE_EXPORT int dbe_table_lock(dbe_table *table, uint32_t recno)
{
    if (!table)
        return DBE_MISUSE;
    return dbe::guarded(table->engine,
                        [&] { return table->engine->report(table->table->lock(recno)); });
}

DBE_EXPORT int dbe_table_unlock(dbe_table *table, uint32_t recno)
{
    if (!table)
        return DBE_MISUSE;
    table->table->unlock(recno);
    return table->engine->report(dbe::Status::ok());
}

DBE_EXPORT int dbe_table_update(dbe_table *table, uint32_t recno, const char *const *values)
{
    if (!table)
        return DBE_MISUSE;
    return dbe::guarded(table->engine,
                        [&] { return table->engine->report(table->table->update(recno, values)); });
}

DBE_EXPORT int dbe_table_append(dbe_table *table, const char *const *values, size_t count,
                                uint32_t *first_recno)
{
    if (!table)
        return DBE_MISUSE;
    return dbe::guarded(table->engine, [&] {
        uint32_t first = 0;
        const dbe::Status s = table->table->append(values, count, first);
        // first_recno is optional and is written only on success.
        if (s && first_recno)
            *first_recno = first;
        return table->engine->report(s);
    });
}

DBE_EXPORT int dbe_table_delete(dbe_table *table, uint32_t recno)
{
    if (!table)
        return DBE_MISUSE;
    return dbe::guarded(table->engine,
                        [&] { return table->engine->report(table->table->remove(recno)); });
}

DBE_EXPORT int dbe_table_create(dbe_engine *engine, const char *path, const dbe_field_desc *fields,
                                int field_count, int language_driver, int flags)
{
    if (!engine)
        return DBE_MISUSE;
    // fields may be null only when field_count is 0. A negative count is misuse.
    if (!path || (!fields && field_count > 0) || field_count < 0)
        return misuse(engine, "dbe_table_create needs a path and the fields.");
    return dbe::guarded(engine, [&] {
        std::vector<dbe::FieldInfo> defs;
        for (int i = 0; i < field_count; ++i) {
            dbe::FieldInfo f;
            // strnlen is bounded by the array size, so a name that fills the whole array with no
            // NUL is still taken whole.
            f.name.assign(fields[i].name, strnlen(fields[i].name, sizeof fields[i].name));
            f.type = fields[i].type;
            f.length = fields[i].length;
            f.decimals = fields[i].decimals;
            defs.push_back(std::move(f));
        }
        return engine->report(dbe::createTable(dbe::FileSystem::posix(), path, defs,
                                               language_driver,
                                               (flags & DBE_CREATE_OVERWRITE) != 0));
    });
}

DBE_EXPORT int dbe_table_check(dbe_engine *engine, const char *path, int repair,
                               dbe_report_fn report, void *context, int *problems)
{
    if (!engine)
        return DBE_MISUSE;
    if (!path)
        return misuse(engine, "dbe_table_check needs a path.");
    return dbe::guarded(engine, [&] {
        int found = 0;
        std::function<void(const std::string &)> sink;
        // Without a report callback the sink stays empty. Otherwise each line is passed on with
        // the caller's context as a C string.
        if (report)
            sink = [&](const std::string &line) { report(context, line.c_str()); };
        const dbe::Status s = dbe::checkTable(dbe::FileSystem::posix(), path, repair != 0, sink,
                                              found, progressOf(engine));
        // *problems receives the count whatever status checkTable returned.
        if (problems)
            *problems = found;
        return engine->report(s);
    });
}

DBE_EXPORT int dbe_table_pack(dbe_engine *engine, const char *path, uint32_t *kept,
                              uint32_t *removed)
{
    if (!engine)
        return DBE_MISUSE;
    if (!path)
        return misuse(engine, "dbe_table_pack needs a path.");
    return dbe::guarded(engine, [&] {
        dbe::PackCounts counts;
        const dbe::Status s =
            dbe::packTable(dbe::FileSystem::posix(), path, progressOf(engine), &counts);
        // Both counts are copied out whatever status packTable returned.
        if (kept)
            *kept = counts.kept;
        if (removed)
            *removed = counts.removed;
        return engine->report(s);
    });
}

DBE_EXPORT int dbe_table_backup_path(dbe_engine *engine, const char *path, char *buf,
                                     size_t bufsize, size_t *len)
{
    if (!engine)
        return DBE_MISUSE;
    if (!path)
        return misuse(engine, "dbe_table_backup_path needs a path.");
    return dbe::guarded(engine, [&] {
        const std::string backup = dbe::shownPath(dbe::backupPath(dbe::FileSystem::posix(), path));
        // Goes through copyText, so a short buffer still gets the full length in *len and is
        // reported as buffer too small.
        if (copyText(backup, buf, bufsize, len) != DBE_OK)
            return engine->report(dbe::dbferr::bufferTooSmall());
        return engine->report(dbe::Status::ok());
    });
}

DBE_EXPORT void dbe_set_progress(dbe_engine *engine, dbe_progress_fn progress, void *context)
{
    if (!engine)
        return;
    // A null progress turns reporting off: progressOf then gives later whole-file operations an
    // empty function.
    engine->progress = progress;
    engine->progressContext = context;
}

} // extern "C"
