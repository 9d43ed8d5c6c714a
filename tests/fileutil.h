// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FILEUTIL_H
#define FILEUTIL_H

// The file fixtures of every test binary, QtCore only: files with given bytes and modes, reading
// them back, whether permissions are enforced, running a binary without the capabilities that let
// root ignore permissions, and a listing oracle. testutil.h includes it for the widget tests.

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

namespace testutil {

inline bool writeFile(const QString &path, const QByteArray &bytes, int mode = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (f.write(bytes) != bytes.size())
        return false;
    f.close();
    return mode < 0 || ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets or clears the immutable flag of a directory, which then takes no new entries even from
// root while the files in it stay writable. False where the file system or the user cannot.
inline bool setImmutable(const QString &dir, bool bOn)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = bOn ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// A directory that takes no new entries while its files stay writable: the immutable flag as
// root (who ignores permission bits), else mode 0555. False where neither can be had.
inline bool closeDirectory(const QString &dir)
{
    if (::geteuid() == 0)
        return setImmutable(dir, true);
    return ::chmod(QFile::encodeName(dir).constData(), 0555) == 0;
}

// True when permission bits are enforced for this process (not root, or root without the
// capabilities that bypass them).
inline bool permissionsEnforced(const QString &scratchDir)
{
    const QString probe = scratchDir + QStringLiteral("/.permission-probe");
    writeFile(probe, "x", 0);
    QFile f(probe);
    const bool enforced = !f.open(QIODevice::ReadOnly);
    QFile::remove(probe);
    return enforced;
}

// As root, re-executes the test binary under setpriv without the capabilities that bypass file
// permissions, so permission failures happen while mounts still work. Returns only when no
// re-execution took place.
inline void dropPermissionBypass(int argc, char **argv)
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QUORVEL_CAPS_DROPPED"))
        return;
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        return;
    ::setenv("QUORVEL_CAPS_DROPPED", "1", 1);
    QVector<char *> args;
    args << const_cast<char *>("/usr/bin/setpriv")
         << const_cast<char *>("--bounding-set=-dac_override,-dac_read_search,-fowner");
    for (int i = 0; i < argc; ++i)
        args << argv[i];
    args << nullptr;
    ::execv(args[0], args.data());
}

// Threads of this process, as the kernel lists them: a finished worker thread has left the list.
inline int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// Folders, files and bytes below a directory by the listing rule of the disk usage walk written
// with QDir (hidden entries in, links followed, pipes, sockets, devices and dangling links out):
// an oracle for trees without link cycles or mount points.
struct ListingTotals
{
    qint64 folders = 0;
    qint64 files = 0;
    qint64 bytes = 0;
};

inline void addListingTotals(const QString &path, ListingTotals &totals)
{
    const QFileInfoList list = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &info : list) {
        totals.bytes += info.size();
        if (info.isDir()) {
            ++totals.folders;
            addListingTotals(info.absoluteFilePath(), totals);
        } else {
            ++totals.files;
        }
    }
}

// Names that are not text: the path is bytes and never goes through a QString.
inline bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && whole;
}

inline QByteArray readRaw(const QByteArray &path)
{
    QFile f;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray("<missing>");
    return f.readAll();
}

// The names in dir, as bytes, sorted.
inline QList<QByteArray> namesIn(const QByteArray &dir)
{
    QList<QByteArray> names;
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return names;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testutil

#endif
