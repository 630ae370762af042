#pragma once

#include <cstdint>
#include <string>

#include <sys/types.h>

// Another process that opens a table through the engine this build made and locks one of
// its records, as a second editor does, until released. The process loads the engine module
// itself and runs nothing of Qt, so that it can start from a program that has threads.
class RecordLockHolder
{
public:
    // Starts the process and waits until it holds the lock or has failed to take it. `path`
    // is the table's path as the engine's C API takes it; `recno` counts from 1.
    RecordLockHolder(const std::string &path, std::uint32_t recno);
    // Releases the lock.
    ~RecordLockHolder();
    RecordLockHolder(const RecordLockHolder &) = delete;
    RecordLockHolder &operator=(const RecordLockHolder &) = delete;

    // Whether the process holds the lock.
    bool locked() const { return m_locked; }
    // Ends the process, and with it the lock. Does nothing the second time.
    void release();

private:
    pid_t m_child = -1;
    int m_release = -1; // the parent's end of the pipe that tells the process to end
    bool m_locked = false;
};
