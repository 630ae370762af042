#include "api_guard.h"

#include <new>

#include "sql_errors.h"

namespace dbe {

int failedByException(dbe_engine *engine) noexcept
{
    int code = DBE_ERROR;
    const char *text = sqlerr::internalErrorText();
    try {
        throw;
    } catch (const std::bad_alloc &) {
        code = DBE_NOMEM;
        text = sqlerr::noMemoryText();
    } catch (...) {
        // Its own text (what()) may be in the host's language and character set; the
        // message says what it means for the caller instead.
    }
    if (engine)
        engine->reportText(code, text);
    return code;
}

} // namespace dbe
