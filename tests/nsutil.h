// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef NSUTIL_H
#define NSUTIL_H

// A user and mount namespace of the test binary's own, in which any user may mount a tmpfs
// for this process alone. Entered from main, while the process still has one thread.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

namespace nsutil {

// Why the binary runs without its namespaces, or empty when it has them.
inline QString &namespaceError()
{
    static QString error;
    return error;
}

inline bool writeProc(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

inline void enterNamespaces()
{
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray gid = QByteArray::number(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        namespaceError()
            = QStringLiteral("no user namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (!writeProc("/proc/self/setgroups", "deny")
        || !writeProc("/proc/self/uid_map", "0 " + uid + " 1")
        || !writeProc("/proc/self/gid_map", "0 " + gid + " 1")
        || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        namespaceError() = QStringLiteral("user namespace not usable: ")
                           + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace nsutil

#endif
