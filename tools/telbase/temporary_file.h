#pragma once

#include <cstdio>
#include <string>

namespace telbase {

// A temporary file beside a target, removed unless kept: for outputs that must appear
// whole or not at all.
class TemporaryFile
{
public:
    // Makes the file (target + ".XXXXXX"); error() tells why when it could not.
    explicit TemporaryFile(const std::string &target);
    // Closes the file and removes it unless commit() kept it.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // The open stream, or nullptr with errno in error().
    std::FILE *open();
    int error() const { return m_errno; }

    // Closes the file, gives it the usual permissions of a new file and renames it to
    // target; false with errno in error() when any step fails, the file then removed.
    bool commit(const std::string &target);

private:
    std::string m_path;
    int m_fd = -1;
    std::FILE *m_file = nullptr;
    int m_errno = 0;
    bool m_kept = false;
};

} // namespace telbase
