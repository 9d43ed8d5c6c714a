// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TREEUTIL_H
#define TREEUTIL_H

// Trees built from one-line descriptions, and a walk that describes a tree the same way (types,
// names, bytes, modes, link targets). QtCore only: the engine's tests use it without widgets.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

#include "aglobal.h"
#include "fileutil.h"

// The job codes the tables and the runners of every transfer test take.
constexpr int kDelete = int(TransferOp::Delete);
constexpr int kCopy = int(TransferOp::Copy);
constexpr int kMove = int(TransferOp::Move);
constexpr int kCopyFileTo = int(TransferOp::CopyFileTo);
constexpr int kMoveTo = int(TransferOp::MoveTo);

namespace transferutil {

// Bytes that differ from file to file (seed) and show where a copy went wrong.
inline QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, 0);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

inline QByteArray enc(const QString &path)
{
    return path.toUtf8();
}

// One entry per line, fields split by '|':
//   d|path[|mode]   f|path[|content[|mode]]   l|path|target   h|path|existing (hard link)
//   m|path|mode (a later chmod, e.g. of a directory once filled)   o|path|uid:gid (lchown)
//   p|path|mode (a pipe)   k|path|mode (a socket node)   c|path|major,minor|mode (a character
//   device)   b|path|major,minor|mode (a block device)   t|path|seconds (a later access and
//   modification time, links not followed)
// "@" in a test text stands for the fixture's root directory.
inline QString atRoot(const QString &root, const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('@'), root);
}

inline QStringList atRoot(const QString &root, const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts)
        out << atRoot(root, t);
    return out;
}

// Item paths for a job: names below root, absolute paths as they are.
inline QStringList itemsUnder(const QString &root, const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << (n.startsWith(QLatin1Char('/')) ? n : root + QLatin1Char('/') + n);
    return out;
}

// Paths are relative to root; modes are octal. Entries are made in the order given; a directory
// its owner may not write or search gets its mode once everything is made, so that an ordinary
// user can fill it too.
inline bool makeTree(const QString &root, const QStringList &entries)
{
    QList<QPair<QByteArray, mode_t>> closedDirs;
    for (const QString &line : entries) {
        const QStringList f = line.split(QLatin1Char('|'));
        const QByteArray path = enc(root + QLatin1Char('/') + f.value(1));
        bool ok = true;
        if (f[0] == QLatin1String("d")) {
            ok = ::mkdir(path.constData(), 0755) == 0;
            const mode_t mode = f.size() > 2 ? mode_t(f[2].toUInt(nullptr, 8)) : 0755;
            if (ok && (mode & S_IRWXU) != S_IRWXU)
                closedDirs.prepend(qMakePair(path, mode));
            else if (ok)
                ok = ::chmod(path.constData(), mode) == 0;
        } else if (f[0] == QLatin1String("f")) {
            ok = testutil::writeFile(QString::fromUtf8(path), f.value(2).toUtf8(),
                                     f.size() > 3 ? int(f[3].toUInt(nullptr, 8)) : 0644);
        } else if (f[0] == QLatin1String("l")) {
            ok = ::symlink(enc(f.value(2)).constData(), path.constData()) == 0;
        } else if (f[0] == QLatin1String("m")) {
            ok = ::chmod(path.constData(), mode_t(f.value(2).toUInt(nullptr, 8))) == 0;
        } else if (f[0] == QLatin1String("o")) {
            const QStringList ids = f.value(2).split(QLatin1Char(':'));
            ok = ::lchown(path.constData(), uid_t(ids.value(0).toUInt()),
                          gid_t(ids.value(1).toUInt()))
                 == 0;
        } else if (f[0] == QLatin1String("p") || f[0] == QLatin1String("k")) {
            const mode_t type = f[0] == QLatin1String("p") ? S_IFIFO : S_IFSOCK;
            ok = ::mknod(path.constData(), type | 0600, 0) == 0
                 && ::chmod(path.constData(), mode_t(f.value(2).toUInt(nullptr, 8))) == 0;
        } else if (f[0] == QLatin1String("c") || f[0] == QLatin1String("b")) {
            const mode_t type = f[0] == QLatin1String("c") ? S_IFCHR : S_IFBLK;
            const QStringList numbers = f.value(2).split(QLatin1Char(','));
            const dev_t device = makedev(numbers.value(0).toUInt(), numbers.value(1).toUInt());
            ok = ::mknod(path.constData(), type | 0600, device) == 0
                 && ::chmod(path.constData(), mode_t(f.value(3).toUInt(nullptr, 8))) == 0;
        } else if (f[0] == QLatin1String("t")) {
            const struct timespec times[2]
                = {{time_t(f.value(2).toLongLong()), 0}, {time_t(f.value(2).toLongLong()), 0}};
            ok = ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
        } else if (f[0] == QLatin1String("h")) {
            ok = ::link(enc(root + QLatin1Char('/') + f.value(2)).constData(), path.constData())
                 == 0;
        }
        if (!ok) {
            qWarning("makeTree: cannot make %s", qPrintable(line));
            return false;
        }
    }
    for (const auto &dir : qAsConst(closedDirs)) {
        if (::chmod(dir.first.constData(), dir.second) != 0)
            return false;
    }
    return true;
}

// A chain of iLevels directories "d" below root, with a file "f" at the bottom, made relative to
// open descriptors: its paths are longer than any path the system takes.
inline bool makeChain(const QString &root, int iLevels)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; fd >= 0 && i < iLevels; ++i) {
        const int next
            = ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_EXCL, 0644);
    const bool ok = file >= 0 && ::write(file, "bottom", 6) == 6;
    if (file >= 0)
        ::close(file);
    ::close(fd);
    return ok;
}

// The depth of the chain below root and the content of its bottom file.
inline int chainDepth(const QString &root, QByteArray &bottom)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    int iDepth = 0;
    for (;;) {
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (next < 0)
            break;
        ::close(fd);
        fd = next;
        ++iDepth;
    }
    const int file = ::openat(fd, "f", O_RDONLY);
    char buffer[16];
    const ssize_t n = file >= 0 ? ::read(file, buffer, sizeof buffer) : 0;
    bottom = QByteArray(buffer, int(qMax<ssize_t>(n, 0)));
    if (file >= 0)
        ::close(file);
    ::close(fd);
    return iDepth;
}

inline QString octal(mode_t mode)
{
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0'));
}

// Short contents are shown as they are, anything else by size and digest.
inline QString contentOf(const QByteArray &bytes)
{
    if (bytes.size() <= 40 && !bytes.contains('\0') && !bytes.contains('|'))
        return QString::fromUtf8(bytes);
    return QStringLiteral("#%1:%2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

inline void describeEntry(const QByteArray &full, const QString &relName, const struct stat &st,
                          bool bOwners, QStringList &out)
{
    const QString owner
        = bOwners ? QStringLiteral("|%1:%2").arg(st.st_uid).arg(st.st_gid) : QString();
    if (S_ISDIR(st.st_mode)) {
        out << QStringLiteral("d|") + relName + QLatin1Char('|') + octal(st.st_mode) + owner;
    } else if (S_ISLNK(st.st_mode)) {
        QByteArray target(8192, 0);
        const ssize_t n = ::readlink(full.constData(), target.data(), size_t(target.size()));
        target.resize(int(qMax<ssize_t>(n, 0)));
        out << QStringLiteral("l|") + relName + QLatin1Char('|') + QString::fromUtf8(target)
                   + owner;
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        // Never opened: a pipe would wait for a writer.
        out << QLatin1String(S_ISFIFO(st.st_mode) ? "p|" : "k|") + relName + QLatin1Char('|')
                   + octal(st.st_mode) + owner;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        out << QLatin1String(S_ISCHR(st.st_mode) ? "c|" : "b|") + relName
                   + QStringLiteral("|%1,%2|").arg(major(st.st_rdev)).arg(minor(st.st_rdev))
                   + octal(st.st_mode) + owner;
    } else {
        out << QStringLiteral("f|") + relName + QLatin1Char('|')
                   + contentOf(testutil::readFile(QString::fromUtf8(full))) + QLatin1Char('|')
                   + octal(st.st_mode) + owner;
    }
}

// Gives every entry below dir (dir itself too) access and modification times of its own, all in
// the past and with nanoseconds, children before their directory. n numbers the entries.
inline bool stampTree(const QByteArray &dir, int &n)
{
    bool ok = true;
    if (DIR *d = ::opendir(dir.constData())) {
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            struct stat st;
            const QByteArray full = dir + '/' + name;
            if (name == "." || name == ".." || ::lstat(full.constData(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                ok = stampTree(full, n) && ok;
                continue;
            }
            ++n;
            const struct timespec times[2] = {{time_t(1000000000 + 7 * n), 1000 * n + 1},
                                              {time_t(900000000 + 11 * n), 3000 * n + 7}};
            ok = ::utimensat(AT_FDCWD, full.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 && ok;
        }
        ::closedir(d);
    }
    ++n;
    const struct timespec times[2]
        = {{time_t(1000000000 + 7 * n), 1000 * n + 1}, {time_t(900000000 + 11 * n), 3000 * n + 7}};
    return ::utimensat(AT_FDCWD, dir.constData(), times, 0) == 0 && ok;
}

// Everything below dir that a copy keeping all it can would keep, by raw name, one line each:
// type, mode, owner, size, whether it has holes, access and modification times to the
// nanosecond, a digest of the bytes or the link's target, the extended attributes. Read without
// changing access times, so that a walk before a job does not change what the job copies.
inline int openNoAtime(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_NOATIME | O_CLOEXEC | O_NOFOLLOW);
    return fd >= 0 || errno != EPERM ? fd
                                     : ::open(path.constData(), flags | O_CLOEXEC | O_NOFOLLOW);
}

inline void metaTreeInto(const QByteArray &dir, const QByteArray &rel, QByteArrayList &out)
{
    const int fdDir = openNoAtime(dir, O_RDONLY | O_DIRECTORY);
    DIR *d = fdDir < 0 ? nullptr : ::fdopendir(fdDir);
    if (!d) {
        if (fdDir >= 0)
            ::close(fdDir);
        return;
    }
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        const QByteArray full = dir + '/' + name;
        struct stat st;
        if (name == "." || name == ".." || ::lstat(full.constData(), &st) != 0)
            continue;
        const QByteArray relName = rel.isEmpty() ? name : rel + '/' + name;
        QByteArray line = relName + ' ' + QByteArray::number(uint(st.st_mode), 8) + ' '
                          + QByteArray::number(st.st_uid) + ':' + QByteArray::number(st.st_gid);
        if (!S_ISDIR(st.st_mode))
            line += ' ' + QByteArray::number(qint64(st.st_size))
                    + (S_ISREG(st.st_mode) && qint64(st.st_blocks) * 512 < qint64(st.st_size)
                           ? " sparse"
                           : "");
        line += " a" + QByteArray::number(qint64(st.st_atim.tv_sec)) + '.'
                + QByteArray::number(qint64(st.st_atim.tv_nsec)) + " m"
                + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
                + QByteArray::number(qint64(st.st_mtim.tv_nsec));
        QByteArray names(4096, 0);
        const ssize_t n = ::llistxattr(full.constData(), names.data(), size_t(names.size()));
        QByteArrayList attrs = names.left(int(qMax<ssize_t>(n, 0))).split('\0');
        attrs.removeAll(QByteArray());
        std::sort(attrs.begin(), attrs.end());
        for (const QByteArray &attr : qAsConst(attrs)) {
            QByteArray value(4096, 0);
            const ssize_t len = ::lgetxattr(full.constData(), attr.constData(), value.data(),
                                            size_t(value.size()));
            line += " x:" + attr + '=' + value.left(int(qMax<ssize_t>(len, 0))).toHex();
        }
        if (S_ISLNK(st.st_mode)) {
            QByteArray target(8192, 0);
            const ssize_t len = ::readlink(full.constData(), target.data(), size_t(target.size()));
            line += " -> " + target.left(int(qMax<ssize_t>(len, 0)));
        } else if (S_ISREG(st.st_mode)) {
            // By the name's own bytes: they need not be valid UTF-8.
            QCryptographicHash hash(QCryptographicHash::Md5);
            const int fd = openNoAtime(full, O_RDONLY);
            QByteArray buffer(1 << 16, 0);
            ssize_t len = fd < 0 ? -1 : 0;
            while (fd >= 0 && (len = ::read(fd, buffer.data(), size_t(buffer.size()))) > 0)
                hash.addData(buffer.constData(), int(len));
            if (fd >= 0)
                ::close(fd);
            line += ' ' + (len < 0 ? QByteArray("unreadable") : hash.result().toHex());
        }
        out << line;
        if (S_ISDIR(st.st_mode))
            metaTreeInto(full, relName, out);
    }
    ::closedir(d);
}

inline QByteArrayList metaTree(const QByteArray &dir)
{
    QByteArrayList out;
    metaTreeInto(dir, QByteArray(), out);
    std::sort(out.begin(), out.end());
    return out;
}

// A directory name below dir holding what a faithful copy must keep: modes, a file and a folder
// with an extended attribute (where the file system takes one), a sparse file, a name that is not
// valid UTF-8, a subdirectory with an empty one, a link and a dangling link, a pipe; every entry
// with times of its own.
inline bool makeRichTree(const QByteArray &dir, const QByteArray &name)
{
    const QString root = QString::fromUtf8(dir);
    const QString s = QString::fromUtf8(name);
    if (!makeTree(root,
                  {"d|" + s + "|0750", "f|" + s + "/f|data|0640", "d|" + s + "/sub|0755",
                   "f|" + s + "/sub/g|g|0600", "d|" + s + "/sub/empty|0700", "l|" + s + "/ln|f",
                   "l|" + s + "/dangling|nowhere", "p|" + s + "/pipe|0640"}))
        return false;
    const QByteArray top = dir + '/' + name;
    if (::setxattr((top + "/f").constData(), "user.note", "kept", 4, 0) != 0 && errno != ENOTSUP)
        return false;
    if (::setxattr((top + "/sub").constData(), "user.folder", "kept too", 8, 0) != 0
        && errno != ENOTSUP)
        return false;
    const int fdRaw
        = ::open((top + "/bad\xff.txt").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool bRaw = fdRaw >= 0 && ::write(fdRaw, "raw", 3) == 3;
    if (fdRaw >= 0)
        ::close(fdRaw);
    const int fdSparse
        = ::open((top + "/sparse").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    char piece[4096];
    std::memset(piece, 'p', sizeof piece);
    const bool bSparse = fdSparse >= 0 && ::ftruncate(fdSparse, 4 << 20) == 0
                         && ::pwrite(fdSparse, piece, sizeof piece, 2 << 20) == 4096;
    if (fdSparse >= 0)
        ::close(fdSparse);
    int n = 0;
    return bRaw && bSparse && stampTree(top, n);
}

// The tree below root in the notation of makeTree (with the mode always given), sorted.
inline QStringList describe(const QString &root, bool bOwners = false)
{
    QStringList out;
    testutil::walkBelow(enc(root), QString(),
                        [&](const QByteArray &full, const QString &rel, const struct stat &st) {
                            describeEntry(full, rel, st, bOwners, out);
                        });
    out.sort();
    return out;
}

// The entries of a tree description at or below from, renamed to lie below to.
inline QStringList mirror(const QStringList &entries, const QString &from, const QString &to)
{
    QStringList out;
    for (const QString &e : entries) {
        QStringList f = e.split(QLatin1Char('|'));
        if (f[1] == from || f[1].startsWith(from + QLatin1Char('/'))) {
            f[1] = to + f[1].mid(from.size());
            out << f.join(QLatin1Char('|'));
        }
    }
    return out;
}

// Makes every directory below root writable and searchable again, so that a case that left
// read-only directories behind does not stop the scratch directory's removal.
inline void unlockTree(const QString &root)
{
    const QByteArray path = enc(root);
    ::chmod(path.constData(), 0700);
    // A directory is visited before it is opened, so each is unlocked in time to be entered.
    testutil::walkBelow(path, QString(),
                        [](const QByteArray &full, const QString &, const struct stat &st) {
                            if (S_ISDIR(st.st_mode))
                                ::chmod(full.constData(), 0700);
                        });
}

// Replace questions carry dates; a table names them by their first two lines.
inline QStringList shortTexts(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts) {
        if (t.startsWith(QLatin1String("Replace file:\n")))
            out << t.section(QLatin1Char('\n'), 0, 1);
        else
            out << t;
    }
    return out;
}

// The entries of a tree description less the ones gone.
inline QStringList without(QStringList entries, const QStringList &gone)
{
    for (const QString &g : gone)
        entries.removeAll(g);
    return entries;
}

// Compares the texts a job showed with a table's: replace questions by their first two lines,
// and "*" in a table's text standing for anything.
inline void compareTexts(const QStringList &actual, const QStringList &expected)
{
    QStringList shown = shortTexts(actual);
    for (int i = 0; i < shown.size() && i < expected.size(); ++i) {
        if (!expected[i].contains(QLatin1Char('*')))
            continue;
        const QString csPattern = QRegularExpression::escape(expected[i])
                                      .replace(QStringLiteral("\\*"), QStringLiteral(".*"));
        const QRegularExpression re(QRegularExpression::anchoredPattern(csPattern),
                                    QRegularExpression::DotMatchesEverythingOption);
        if (re.match(shown[i]).hasMatch())
            shown[i] = expected[i];
    }
    QCOMPARE(shown, expected);
}

} // namespace transferutil

#endif
