/*
 * Finds, checks, loads and starts the engine module, and turns engine failures into exceptions.
 * Engine() walks Folders() in order, builds each candidate path from a folder and the module file
 * name, and runs the safe-path check on it. It then hands the checked real path to tryLoad, which
 * resolves every function into a DbeApi and opens the engine. Only a complete success stores the
 * module handle, function table, engine and path together. They stay until unload(), which
 * SetFolders, UseDefaultFolders and the destructor call first. When every candidate fails, the
 * highest start code seen is raised.
 */
#include "engineloader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include <QFileInfo>
#include <QSet>

#include "cp1251.h"
#include "enginelocation.h"
#include "exceptions.h"
#include "messages.h"
#include "programfolder.h"
#include "safepath.h"

namespace {

constexpr const char *ModuleFileName = "libdbengine.so";
constexpr QChar LocationSeparator = u';';

// Appends '/' only to a non-empty folder that lacks one, so "/opt/db" and "/opt/db/" build the
// same module path and Engine() can spot the repeat.
QString withSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The code goes both into the start text and into the exception's code; ModuleInvalid, for
// example, reads "2502".
[[noreturn]] void raiseStartError(int code)
{
    // printf's "%.4x": at least four lower-case hexadecimal digits.
    throw EDBEngineError(DbMessages::text(DbMessages::EngineStart).arg(code, 4, 16, QChar(u'0')),
                         code);
}

} // namespace

// Splits the configured location on ';', trims each piece and drops empty ones, so "a; ;b/" gives
// "a/" and "b/". The program folder's engine folder is always appended last, even when a
// configured piece already names it.
QStringList DefaultEngineFolders()
{
    QStringList folders;
    for (const QString &part : ConfiguredEngineLocation().split(LocationSeparator)) {
        const QString folder = part.trimmed();
        if (!folder.isEmpty())
            folders << withSeparator(folder);
    }
    folders << ProgramFolder::path() + QLatin1String(EngineLocation::kEngineFolder);
    return folders;
}

EngineLoader::EngineLoader() = default;

EngineLoader::EngineLoader(QStringList folders) : m_folders(std::move(folders)) {}

EngineLoader::~EngineLoader()
{
    unload();
}

// A function-local static, built on the first call and destroyed at process exit, whose destructor
// runs unload().
EngineLoader &EngineLoader::instance()
{
    static EngineLoader loader;
    return loader;
}

// Unloads first, so the next Engine() searches the new folders instead of returning the engine
// found in the old ones.
void EngineLoader::SetFolders(QStringList folders)
{
    unload();
    m_folders = std::move(folders);
}

void EngineLoader::UseDefaultFolders()
{
    unload();
    // An empty optional makes Folders() read the configured location afresh at every load attempt.
    m_folders.reset();
}

QStringList EngineLoader::Folders() const
{
    return m_folders ? *m_folders : DefaultEngineFolders();
}

// The engine is closed through the module's own close before dlclose, since that function lives in
// the module's code. Clearing m_api leaves Api() holding null pointers and IsLoaded() false.
void EngineLoader::unload()
{
    if (m_engine)
        m_api.close(m_engine);
    m_engine = nullptr;
    if (m_module)
        dlclose(m_module);
    m_module = nullptr;
    m_api = DbeApi{};
    m_modulePath.clear();
}

// A running engine is returned at once; otherwise the search starts over, so a failed start is
// retried on the next call.
dbe_engine *EngineLoader::Engine()
{
    if (m_engine)
        return m_engine;
    // The most telling failure wins: a broken module says more than a missing one.
    int failure = ModuleNotFound;
    // The configured location is often the program folder's dll/ itself: try it, and say
    // why it is skipped, once.
    QSet<QString> tried;
    for (const QString &folder : Folders()) {
        const QString path = withSeparator(folder) + QLatin1String(ModuleFileName);
        // A repeated path is tried once per call. Absent paths and non-regular files leave failure
        // unchanged, so finding no module anywhere raises ModuleNotFound.
        if (tried.contains(path) || !QFileInfo(path).isFile())
            continue;
        tried.insert(path);
        // A module that anyone but root and this user could have put or changed there would
        // run as this user: skip it, and say why, since the user sees only the start error.
        const SafePath::Verdict verdict = SafePath::check(path, ::geteuid());
        if (!verdict.safe()) {
            std::fprintf(stderr, "%s\n",
                         qUtf8Printable(Messages::engineModuleNotLoaded(path, verdict.reason)));
            // The codes are compared by value: one unsafe module plus one whose dbe_open failed
            // gives max(0x2504, 0x2503), that is ModuleUnsafe.
            failure = std::max<int>(failure, ModuleUnsafe);
            continue;
        }
        // The real path, not the one checked: a link on the way could be changed meanwhile.
        const int result = tryLoad(verdict.realPath);
        // The first module that loads and opens wins; later folders are not looked at.
        if (result == 0)
            return m_engine;
        failure = std::max(failure, result);
    }
    raiseStartError(failure);
}

int EngineLoader::tryLoad(const QString &path)
{
    // RTLD_NOW resolves the module's own dependencies now, so a module with a missing dependency
    // fails here as ModuleInvalid. RTLD_LOCAL keeps its symbols out of the global namespace.
    void *module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return ModuleInvalid;

    DbeApi api{};
    bool complete = true;
    // Each slot gets the symbol cast to its own pointer type, and any missing symbol clears
    // complete. One check after all the lookups therefore covers the whole table.
    auto resolve = [&](auto &slot, const char *name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(module, name));
        complete = complete && slot;
    };
    resolve(api.api_version, "dbe_api_version");
    // The version is checked before the other symbols, and api_version is called only once
    // resolved.
    if (!complete || api.api_version() != DBE_API_VERSION) {
        dlclose(module);
        return ModuleInvalid;
    }
    resolve(api.open, "dbe_open");
    resolve(api.close, "dbe_close");
    resolve(api.errmsg, "dbe_errmsg");
    resolve(api.errstr, "dbe_errstr");
    resolve(api.query, "dbe_query");
    resolve(api.cursor_close, "dbe_cursor_close");
    resolve(api.cursor_field_count, "dbe_cursor_field_count");
    resolve(api.cursor_field, "dbe_cursor_field");
    resolve(api.cursor_row_count, "dbe_cursor_row_count");
    resolve(api.cursor_text, "dbe_cursor_text");
    resolve(api.table_open, "dbe_table_open");
    resolve(api.table_close, "dbe_table_close");
    resolve(api.table_readonly, "dbe_table_readonly");
    resolve(api.table_field_count, "dbe_table_field_count");
    resolve(api.table_field, "dbe_table_field");
    resolve(api.table_live_records, "dbe_table_live_records");
    resolve(api.table_stamp, "dbe_table_stamp");
    resolve(api.table_text, "dbe_table_text");
    resolve(api.table_lock, "dbe_table_lock");
    resolve(api.table_unlock, "dbe_table_unlock");
    resolve(api.table_update, "dbe_table_update");
    resolve(api.table_append, "dbe_table_append");
    resolve(api.table_delete, "dbe_table_delete");
    if (!complete) {
        dlclose(module);
        return ModuleInvalid;
    }

    dbe_engine *engine = nullptr;
    // A non-OK result and a null engine both count as OpenFailed; the module is closed so nothing
    // stays loaded.
    if (api.open(&engine) != DBE_OK || !engine) {
        dlclose(module);
        return OpenFailed;
    }
    // Members are set only here, so every failed attempt leaves the loader fully unloaded.
    m_module = module;
    m_api = api;
    m_engine = engine;
    m_modulePath = path;
    return 0;
}

// The engine's last message (none without an engine) is converted from 1251 and split on newlines,
// keeping each non-empty line once in first-seen order: "a\nb\n\na" gives "a\nb".
void EngineLoader::raiseEngineError(int code) const
{
    const char *raw = m_engine ? m_api.errmsg(m_engine) : nullptr;
    QString text = raw ? Cp1251::toUnicode(raw) : QString();
    QStringList lines;
    QSet<QString> seen;
    for (const QString &line : text.split(u'\n')) {
        if (line.isEmpty() || seen.contains(line))
            continue;
        seen.insert(line);
        lines << line;
    }
    // errstr(code) is used only when the engine gave no line. With neither, the message is empty
    // but the code is still carried.
    if (lines.isEmpty() && m_engine && m_api.errstr && m_api.errstr(code))
        lines << Cp1251::toUnicode(m_api.errstr(code));
    throw EDBEngineError(lines.join(u'\n'), code);
}
