// Writers wait a few seconds for a lock that another user holds for a moment. These tests
// hold such locks on purpose, so they wait a fraction of that; a test of the wait itself
// sets its own.

#include "dbf.h"

namespace {
const bool g_shortened = (dbe::DbfFile::setLockWaitMs(300), true);
} // namespace
