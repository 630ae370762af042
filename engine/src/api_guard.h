#pragma once

// Nothing the engine throws may cross its C API: the host may be written in C, or built
// without exceptions, and would be ended by one. Every entry point runs its body through
// guarded(), which turns an escaping exception into a result code with its message.

#include "engine_handle.h"

namespace dbe {

// Records the exception being handled on `engine` (may be null) and returns its code:
// DBE_NOMEM for exhausted memory, else DBE_ERROR. Call only inside a catch block.
int failedByException(dbe_engine *engine) noexcept;

// Runs `body` (returning a result code) and returns its code; an exception that leaves it
// is recorded on `engine` and its code returned instead.
template <typename Body> int guarded(dbe_engine *engine, Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failedByException(engine);
    }
}

} // namespace dbe
