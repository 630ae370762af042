/*
 * dbengine_handles.h: owning handles of the engine's objects, for C++ callers of
 * dbengine.h.
 *
 * Each handle is a std::unique_ptr whose closer is the API's close function for its
 * object: dbe_close, dbe_table_close, dbe_cursor_close. A caller linked against the
 * engine hands the functions themselves; a caller that loads the module at run time hands
 * the pointers it resolved. A handle closes its object when it goes, on every path:
 *
 *     dbe_table *raw = nullptr;
 *     if (dbe_table_open(engine, path, &raw) != DBE_OK)
 *         ...;
 *     DbeTablePtr table(raw, dbe_table_close);
 *
 * The rules of the C API hold as they are: an object must be closed before the engine it
 * was opened from (dbe_close closes what is still open, and a handle's later close would
 * then meet a closed object), and a module loaded at run time stays loaded while any
 * handle holds one of its objects.
 */
#ifndef DBENGINE_HANDLES_H
#define DBENGINE_HANDLES_H

#include <memory>

#include "dbengine.h"

// Closes an object of type Handle with the close function it was given. A closer without
// a function (a default-made one, of an empty handle) closes nothing.
template <typename Handle> class DbeCloser
{
public:
    using CloseFn = void (*)(Handle *);

    DbeCloser() = default;
    DbeCloser(CloseFn close) : m_close(close) {} // implicit: DbeTablePtr(raw, dbe_table_close)

    void operator()(Handle *handle) const
    {
        if (m_close)
            m_close(handle);
    }

private:
    CloseFn m_close = nullptr;
};

using DbeEnginePtr = std::unique_ptr<dbe_engine, DbeCloser<dbe_engine>>;
using DbeTablePtr = std::unique_ptr<dbe_table, DbeCloser<dbe_table>>;
using DbeCursorPtr = std::unique_ptr<dbe_cursor, DbeCloser<dbe_cursor>>;

#endif /* DBENGINE_HANDLES_H */
