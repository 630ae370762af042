#pragma once

#include <memory>
#include <string>

#include "dbengine.h"
#include "status.h"

namespace dbe {
class SqlState;      // the statement layer's per-engine state (caches of sorted orders)
class TableRegistry; // the tables open on the engine, closed with it (api_table.cpp)
} // namespace dbe

// One started engine. Every C API call records its outcome here for dbe_errmsg.
struct dbe_engine
{
    std::string errmsg;                 // the last failure's lines joined by '\n'
    std::unique_ptr<dbe::SqlState> sql; // owned by the statement layer
    // Tables still open; a shared_ptr so that destroying the engine closes them without
    // this header knowing the type.
    std::shared_ptr<dbe::TableRegistry> tables;
    // The progress callback of whole-file calls (dbe_set_progress), or null.
    dbe_progress_fn progress = nullptr;
    void *progressContext = nullptr;

    // Records the outcome of a call and returns its code, so API functions can end with
    // `return engine->report(status);`. Never throws: lines that memory cannot be found
    // for are left out.
    int report(const dbe::Status &status) noexcept
    {
        errmsg.clear();
        try {
            for (const std::string &line : status.lines()) {
                if (!errmsg.empty())
                    errmsg += '\n';
                errmsg += line;
            }
        } catch (...) {
        }
        return status.code();
    }

    // Records a failure of one line of static text. Never throws (as report()).
    int reportText(int code, const char *line) noexcept
    {
        errmsg.clear();
        try {
            errmsg = line;
        } catch (...) {
        }
        return code;
    }
};
