// SPDX-License-Identifier: GPL-2.0-or-later
#include "fsprimitives.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <QFile>
#include <QTextCodec>

namespace fsprim {

namespace {

constexpr int kLinkBuffer = 1024;

// Field 5 of a mount table line, with the table's octal escapes (\040 for a space) undone.
QByteArray unescapedMountPoint(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 5)
        return QByteArray();
    const QByteArray &field = fields.at(4);
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            out += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += field.at(i);
        }
    }
    return out;
}

bool listedAsMountPoint(const QByteArray &path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (unescapedMountPoint(line) == path)
            return true;
    }
    return false;
}

bool isUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The entry is renamed onto a placeholder of its own kind, made where nothing may stand: a
// rename replaces only that placeholder, never an entry that turned up.
int renameOntoPlaceholder(int fromDir, const char *from, int toDir, const char *to)
{
    struct stat st;
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    const bool bDir = S_ISDIR(st.st_mode);
    if (bDir) {
        if (::mkdirat(toDir, to, 0700) != 0)
            return -1;
    } else {
        const int fd
            = ::openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        ::close(fd);
    }
    if (::renameat(fromDir, from, toDir, to) == 0)
        return 0;
    const int err = errno;
    ::unlinkat(toDir, to, bDir ? AT_REMOVEDIR : 0);
    errno = err;
    return -1;
}

} // namespace

bool isDots(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

UniqueFd openDirAt(int dirfd, const char *name)
{
    return UniqueFd(
        ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
}

UniqueFd openDirUntouched(int dirfd, const char *name)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::openat(dirfd, name, kFlags | O_NOATIME);
    return UniqueFd(fd >= 0 || errno != EPERM ? fd : ::openat(dirfd, name, kFlags));
}

UniqueFd openDirPath(const QByteArray &path)
{
    return UniqueFd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
}

bool statAt(int dirfd, const char *name, struct stat &st)
{
    return ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool readLinkAt(int dirfd, const char *name, off_t llSizeHint, QByteArray &target)
{
    int iSize = int(qBound<off_t>(kLinkBuffer, llSizeHint + 1, 1 << 20));
    for (;;) {
        std::vector<char> buffer(static_cast<size_t>(iSize));
        const ssize_t n = ::readlinkat(dirfd, name, buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n < iSize) {
            target = QByteArray(buffer.data(), int(n));
            return true;
        }
        if (iSize >= (1 << 24)) {
            errno = ENAMETOOLONG;
            return false;
        }
        iSize *= 2;
    }
}

int renameNoReplaceAt(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::linkat(fromDir, from, toDir, to, 0) == 0) {
        if (::unlinkat(fromDir, from, 0) == 0)
            return 0;
        const int err = errno;
        ::unlinkat(toDir, to, 0);
        errno = err;
        return -1;
    }
    // A directory, a file system without hard links, a file we may not link (protected hard
    // links), or one with links enough.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return -1;
    return renameOntoPlaceholder(fromDir, from, toDir, to);
}

QByteArray numberedName(const QByteArray &name, int n)
{
    const QByteArray number = " (" + QByteArray::number(n) + ')';
    int iDot = name.lastIndexOf('.');
    if (iDot <= 0 || name.size() - iDot + number.size() >= NAME_MAX)
        iDot = name.size();
    QByteArray stem = name.left(iDot);
    const int iRoom = NAME_MAX - number.size() - (name.size() - iDot);
    if (stem.size() > iRoom) {
        int iCut = iRoom;
        if (isUtf8(name)) {
            while (iCut > 0 && (uchar(stem.at(iCut)) & 0xC0) == 0x80)
                --iCut;
        }
        stem.truncate(iCut);
    }
    return stem + number + name.mid(iDot);
}

int openUnnamed(int dirfd, mode_t mode)
{
    return ::openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

bool unnamedRefused(int err)
{
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// linkat with AT_EMPTY_PATH needs a capability that an ordinary user lacks (it then fails with
// ENOENT); the way through /proc works for everyone but costs a path walk, so it is taken only
// once the direct way failed.
int linkUnnamed(int fd, int dirfd, const char *name)
{
    static std::atomic<bool> bDirect{true};
    if (bDirect.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dirfd, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT)
            return -1;
        bDirect = false;
    }
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, dirfd, name, AT_SYMLINK_FOLLOW);
}

bool isInMemory(int fd)
{
    struct statfs sfs;
    return ::fstatfs(fd, &sfs) == 0 && (sfs.f_type == TMPFS_MAGIC || sfs.f_type == RAMFS_MAGIC);
}

bool isMountRoot(int fd, dev_t parentDev, const std::function<QByteArray()> &path)
{
    struct statx stx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &stx) != 0)
        return false;
    if (makedev(stx.stx_dev_major, stx.stx_dev_minor) != parentDev)
        return true;
    if (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return listedAsMountPoint(path());
}

bool isMountRoot(int fd, dev_t parentDev, const QByteArray &path)
{
    return isMountRoot(fd, parentDev, [&path] { return path; });
}

void raiseDescriptorLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Most files have none, which one call finds out. A list or a value that grew between the call
// that sized it and the call that reads it is sized again.
bool copyAttributes(int fdIn, int fdOut)
{
    constexpr int kTries = 4;
    char stack[1024];
    QByteArray heap;
    const char *names = stack;
    ssize_t n = ::flistxattr(fdIn, stack, sizeof stack);
    for (int i = 0; i < kTries && n < 0 && errno == ERANGE; ++i) {
        const ssize_t want = ::flistxattr(fdIn, nullptr, 0);
        if (want <= 0) {
            n = want;
            break;
        }
        heap.resize(int(want));
        n = ::flistxattr(fdIn, heap.data(), size_t(heap.size()));
        names = heap.constData();
    }
    // A file system without extended attributes has none to keep.
    if (n <= 0)
        return n == 0 || errno == ENOTSUP;
    bool bLost = false;
    QByteArray value;
    for (const char *name = names; name < names + n; name += std::strlen(name) + 1) {
        ssize_t len = -1;
        for (int i = 0; i < kTries; ++i) {
            len = ::fgetxattr(fdIn, name, nullptr, 0);
            if (len < 0)
                break;
            value.resize(int(len));
            len = ::fgetxattr(fdIn, name, value.data(), size_t(value.size()));
            if (len >= 0 || errno != ERANGE)
                break;
        }
        // An attribute removed since the list was read is not one the copy lost.
        if (len < 0 && errno == ENODATA)
            continue;
        if (len < 0 || ::fsetxattr(fdOut, name, value.constData(), size_t(len), 0) != 0)
            bLost = true;
    }
    return !bLost;
}

} // namespace fsprim
