#include "safepath.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QFile>

#include "messages.h"

namespace {

constexpr uid_t kRoot = 0;

QString octal(mode_t mode)
{
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QChar(u'0'));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why one file or folder fails, or an empty text when it passes.
QString failure(const QString &path, const struct stat &st, uid_t user)
{
    if (st.st_uid != kRoot && st.st_uid != user)
        return Messages::ownedByAnotherUser(path, st.st_uid, user);
    const mode_t mode = st.st_mode;
    // Others may add to a root-owned sticky folder, but neither rename nor remove what is
    // ours there; what we load from below it is checked entry by entry.
    if (S_ISDIR(mode) && st.st_uid == kRoot && (mode & S_ISVTX))
        return QString();
    if (mode & S_IWOTH)
        return Messages::writableByEveryUser(path, octal(mode));
    if (mode & S_IWGRP)
        return Messages::writableByGroup(path, octal(mode));
    return QString();
}

} // namespace

namespace SafePath {

Verdict check(const QString &path, uid_t user)
{
    Verdict verdict;
    const QByteArray given = QFile::encodeName(path);
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(given.constData(), nullptr), &std::free);
    if (!resolved) {
        const int error = errno;
        verdict.culprit = path;
        verdict.reason = Messages::cannotExamine(path, systemError(error));
        return verdict;
    }
    const QByteArray real(resolved.get());
    verdict.realPath = QFile::decodeName(real);

    // From the file up to "/". realpath left no link on the way, so one found now was put
    // there meanwhile: refuse rather than follow it.
    QByteArray current = real;
    bool isFile = true;
    for (;;) {
        const QString shown = QFile::decodeName(current);
        struct stat st;
        if (::lstat(current.constData(), &st) != 0) {
            const int error = errno;
            verdict.culprit = shown;
            verdict.reason = Messages::cannotExamine(shown, systemError(error));
            return verdict;
        }
        QString why;
        if (S_ISLNK(st.st_mode))
            why = Messages::changedWhileChecked(shown);
        else if (isFile && !S_ISREG(st.st_mode))
            why = Messages::notARegularFile(shown);
        else
            why = failure(shown, st, user);
        if (!why.isEmpty()) {
            verdict.culprit = shown;
            verdict.reason = why;
            return verdict;
        }
        if (current == "/")
            return verdict;
        const qsizetype slash = current.lastIndexOf('/');
        current.truncate(slash > 0 ? slash : 1);
        isFile = false;
    }
}

} // namespace SafePath
