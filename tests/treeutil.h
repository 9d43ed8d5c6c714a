// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TREEUTIL_H
#define TREEUTIL_H

// The transfer tests' trees: the job codes, tree descriptions for ScratchTree renamed and
// filtered, a tree with everything a faithful copy keeps, a chain deeper than any path, and the
// texts a job showed. QtCore only: the engine's tests use it without widgets.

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
#include "scratchtree.h"
#include "treesnapshot.h"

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

// Gives every entry below dir (dir itself too) access and modification times of its own, all in
// the past and with nanoseconds, children before their directory.
inline bool stampTree(const QByteArray &dir)
{
    QByteArrayList paths;
    TreeSnapshot::walk(dir, [&paths](int, const QByteArray &, const QByteArray &rel,
                                     const struct stat &) { paths.prepend(rel); });
    paths << QByteArray();
    bool ok = true;
    int n = 0;
    for (const QByteArray &rel : qAsConst(paths)) {
        ++n;
        const struct timespec times[2] = {{time_t(1000000000 + 7 * n), 1000 * n + 1},
                                          {time_t(900000000 + 11 * n), 3000 * n + 7}};
        const QByteArray full = rel.isEmpty() ? dir : dir + '/' + rel;
        ok = ::utimensat(AT_FDCWD, full.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 && ok;
    }
    return ok;
}

// A directory name below dir holding what a faithful copy must keep: modes, a file and a folder
// with an extended attribute (where the file system takes one), a sparse file, a name that is not
// valid UTF-8, a subdirectory with an empty one, a link and a dangling link, a pipe; every entry
// with times of its own.
inline bool makeRichTree(const QByteArray &dir, const QByteArray &name)
{
    const QString root = QString::fromUtf8(dir);
    const QString s = QString::fromUtf8(name);
    if (!ScratchTree::make(root, {"d|" + s + "|0750", "f|" + s + "/f|data|0640",
                                  "d|" + s + "/sub|0755", "f|" + s + "/sub/g|g|0600",
                                  "d|" + s + "/sub/empty|0700", "l|" + s + "/ln|f",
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
    return bRaw && bSparse && stampTree(top);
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
