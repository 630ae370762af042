/*
 * Creates a uniquely named file beside a target with mkstemp, lets the caller write it through a
 * stdio stream, and then either renames it onto the target in commit() or removes it in the
 * destructor. The descriptor, the stream and m_kept together decide what cleanup still has to
 * happen.
 */
#include "temporary_file.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace telbase {

TemporaryFile::TemporaryFile(const std::string &target) : m_path(target + ".XXXXXX")
{
    // mkstemp rewrites the XXXXXX in m_path in place, so m_path holds the real name from here on.
    m_fd = ::mkstemp(m_path.data());
    if (m_fd < 0)
        m_errno = errno;
}

TemporaryFile::~TemporaryFile()
{
    // Once fdopen succeeds the stream owns the descriptor, so only one of the two closes runs.
    if (m_file)
        std::fclose(m_file);
    else if (m_fd >= 0)
        ::close(m_fd);
    if (!m_kept && m_fd >= 0)
        ::unlink(m_path.c_str());
}

std::FILE *TemporaryFile::open()
{
    if (m_fd >= 0 && !m_file) {
        // After this the descriptor belongs to the stream and must not be closed on its own.
        m_file = ::fdopen(m_fd, "wb");
        if (!m_file)
            m_errno = errno;
    }
    return m_file;
}

bool TemporaryFile::commit(const std::string &target)
{
    if (m_file) {
        // A new file gets the usual permissions, not mkstemp's owner-only ones.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
        const int rc = std::fclose(m_file);
        m_file = nullptr;
        // fclose has released the descriptor even when it failed, so m_fd is cleared to keep the
        // destructor from closing or unlinking again.
        m_fd = -1;
        if (rc != 0) {
            m_errno = errno;
            ::unlink(m_path.c_str());
            return false;
        }
    }
    // Without a prior open() the file is renamed while its descriptor stays open and keeps
    // mkstemp's owner-only permissions.
    if (::rename(m_path.c_str(), target.c_str()) != 0) {
        m_errno = errno;
        ::unlink(m_path.c_str());
        return false;
    }
    m_kept = true;
    return true;
}

} // namespace telbase
