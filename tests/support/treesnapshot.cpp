// SPDX-License-Identifier: GPL-2.0-or-later
#include "treesnapshot.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>

namespace {

// O_NOATIME is refused (EPERM) on files the process does not own; those are read plainly.
int openNoAtime(int iDirFd, const char *name, int flags)
{
    // O_NOFOLLOW makes the open fail when a name that was a file or folder at lstat time has since
    // become a link, so the walk stays inside the tree.
    const int fd = ::openat(iDirFd, name, flags | O_NOATIME | O_CLOEXEC | O_NOFOLLOW);
    return fd >= 0 || errno != EPERM ? fd : ::openat(iDirFd, name, flags | O_CLOEXEC | O_NOFOLLOW);
}

// Takes over fd: closedir() closes it through the stream, and the failure branch closes it by
// hand. Depth first, with one descriptor held open for each level on the way down, so the
// descriptor limit bounds the depth it can enter.
void walkFolder(int fd, const QByteArray &rel, const TreeSnapshot::Visit &visit)
{
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // An entry that vanished meanwhile is left out.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The empty rel of the top level must not add a slash: "sub" there, then "sub/g" one level
        // down.
        const QByteArray relName = rel.isEmpty() ? name : rel + '/' + name;
        // st was taken before the visitor runs, so a chmod made by the visitor does not show in
        // it.
        visit(::dirfd(d), name, relName, st);
        if (S_ISDIR(st.st_mode)) {
            // A folder that cannot be opened has been visited by now; only what is below it stays
            // out, with no error reported.
            const int sub = openNoAtime(::dirfd(d), name.constData(), O_RDONLY | O_DIRECTORY);
            if (sub >= 0)
                walkFolder(sub, relName, visit);
        }
    }
    ::closedir(d);
}

QString octal(mode_t mode)
{
    // Drops the file type bits and keeps setuid, setgid and sticky: 0100644 gives "0644", 0104755
    // gives "4755".
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0'));
}

QString contentOf(const TreeSnapshot::Entry &e)
{
    // An empty field here looks the same as an empty file's; metadata() tells them apart by
    // writing "unreadable".
    if (!e.bReadable)
        return QString();
    // The limit has to match the one in shownContent(): up to 40 bytes, head holds the whole file.
    // Above that head may be cut at kHeadBytes, so the digest taken over all the bytes is used.
    if (e.st.st_size <= 40)
        return TreeSnapshot::shownContent(e.head);
    return QStringLiteral("#%1:%2")
        .arg(qint64(e.st.st_size))
        .arg(QString::fromLatin1(e.digest.toHex()));
}

QString describeEntry(const TreeSnapshot::Entry &e, bool bOwners)
{
    const mode_t mode = e.st.st_mode;
    const QString owner
        = bOwners ? QStringLiteral("|%1:%2").arg(e.st.st_uid).arg(e.st.st_gid) : QString();
    const QString rel = e.name();
    if (S_ISDIR(mode))
        return QStringLiteral("d|") + rel + QLatin1Char('|') + octal(mode) + owner;
    if (S_ISLNK(mode))
        return QStringLiteral("l|") + rel + QLatin1Char('|') + QString::fromUtf8(e.target) + owner;
    if (S_ISFIFO(mode) || S_ISSOCK(mode))
        return QLatin1String(S_ISFIFO(mode) ? "p|" : "k|") + rel + QLatin1Char('|') + octal(mode)
               + owner;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QLatin1String(S_ISCHR(mode) ? "c|" : "b|") + rel
               + QStringLiteral("|%1,%2|").arg(major(e.st.st_rdev)).arg(minor(e.st.st_rdev))
               + octal(mode) + owner;
    return QStringLiteral("f|") + rel + QLatin1Char('|') + contentOf(e) + QLatin1Char('|')
           + octal(mode) + owner;
}

QByteArray metadataLine(const TreeSnapshot::Entry &e)
{
    const struct stat &st = e.st;
    // The mode is written whole, type bits included, so a regular file reads 100644 and a pipe
    // 10644.
    QByteArray line = e.path + ' ' + QByteArray::number(uint(st.st_mode), 8) + ' '
                      + QByteArray::number(st.st_uid) + ':' + QByteArray::number(st.st_gid);
    // A folder's size depends on the file system and its history, not just on its entries, so it
    // would make equal trees differ.
    if (!S_ISDIR(st.st_mode))
        line += ' ' + QByteArray::number(qint64(st.st_size)) + (e.hasHoles() ? " sparse" : "");
    // The nanoseconds are not padded: "a1.5" means 1 second and 5 nanoseconds, not one and a half
    // seconds.
    line += " a" + QByteArray::number(qint64(st.st_atim.tv_sec)) + '.'
            + QByteArray::number(qint64(st.st_atim.tv_nsec)) + " m"
            + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
            + QByteArray::number(qint64(st.st_mtim.tv_nsec));
    for (const auto &attr : e.xattrs)
        line += " x:" + attr.first + '=' + attr.second.toHex();
    if (e.isLink())
        line += " -> " + e.target;
    else if (e.isFile())
        line += ' ' + (e.bReadable ? e.digest.toHex() : QByteArray("unreadable"));
    return line;
}

QList<QPair<QByteArray, QByteArray>> xattrsOf(const QByteArray &full)
{
    // The kernel returns the names each ended by a NUL, so the split leaves an empty last piece to
    // remove. A failed call, which includes a list longer than the buffer, counts as no
    // attributes.
    QByteArray names(4096, 0);
    const ssize_t n = ::llistxattr(full.constData(), names.data(), size_t(names.size()));
    QByteArrayList list = names.left(int(qMax<ssize_t>(n, 0))).split('\0');
    list.removeAll(QByteArray());
    // The order of the names is up to the file system; sorting makes two equal sets compare equal.
    std::sort(list.begin(), list.end());
    QList<QPair<QByteArray, QByteArray>> out;
    for (const QByteArray &attr : qAsConst(list)) {
        QByteArray value(4096, 0);
        const ssize_t len
            = ::lgetxattr(full.constData(), attr.constData(), value.data(), size_t(value.size()));
        out << qMakePair(attr, value.left(int(qMax<ssize_t>(len, 0))));
    }
    return out;
}

} // namespace

QString TreeSnapshot::shownContent(const QByteArray &bytes)
{
    // A '|' would read as a field separator in the description, so even the three bytes "a|b" are
    // shown as "#3:" and their MD5.
    if (bytes.size() <= 40 && !bytes.contains('\0') && !bytes.contains('|'))
        return QString::fromUtf8(bytes);
    return QStringLiteral("#%1:%2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

bool TreeSnapshot::Entry::hasHoles() const
{
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes, fewer than a size of 4194304, so that file has holes.
    return S_ISREG(st.st_mode) && qint64(st.st_blocks) * 512 < qint64(st.st_size);
}

void TreeSnapshot::walk(const QByteArray &root, const Visit &visit)
{
    // No O_NOFOLLOW here: a root that is itself a link is followed. A root that cannot be opened
    // gives no visits, hence an empty snapshot.
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    const int fdRoot = fd >= 0 || errno != EPERM
                           ? fd
                           : ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdRoot >= 0)
        walkFolder(fdRoot, QByteArray(), visit);
}

TreeSnapshot::TreeSnapshot(const QByteArray &root, Option option)
    : baRoot(root)
    , eOption(option)
{
    walk(root, [this](int iDirFd, const QByteArray &name, const QByteArray &rel,
                      const struct stat &st) { add(iDirFd, name, rel, st); });
    // find() searches by halves and relies on this byte order. In it "sub.txt" comes before
    // "sub/g", as '.' is below '/', so a folder's entries need not follow it directly.
    std::sort(vEntries.begin(), vEntries.end(),
              [](const Entry &a, const Entry &b) { return a.path < b.path; });
}

TreeSnapshot::TreeSnapshot(const QString &root, Option option)
    : TreeSnapshot(QFile::encodeName(root), option)
{
}

void TreeSnapshot::add(int iDirFd, const QByteArray &name, const QByteArray &rel,
                       const struct stat &st)
{
    Entry e;
    e.path = rel;
    e.st = st;
    if (S_ISLNK(st.st_mode)) {
        // The size from lstat may be 0, as for links in /proc, and readlinkat() cuts a longer
        // target without an error, hence the extra room.
        QByteArray target(int(qMax<off_t>(st.st_size, 0)) + 4096, 0);
        const ssize_t n
            = ::readlinkat(iDirFd, name.constData(), target.data(), size_t(target.size()));
        e.target = target.left(int(qMax<ssize_t>(n, 0)));
    } else if (S_ISREG(st.st_mode) && eOption != StatOnly) {
        const int fd = openNoAtime(iDirFd, name.constData(), O_RDONLY);
        QCryptographicHash hash(QCryptographicHash::Md5);
        QByteArray buffer(1 << 16, 0);
        // n ends at 0 only when the file was opened and read to its end; a failed open or read
        // leaves -1 and the digest empty.
        ssize_t n = fd < 0 ? -1 : 0;
        while (fd >= 0 && (n = ::read(fd, buffer.data(), size_t(buffer.size()))) > 0) {
            hash.addData(buffer.constData(), int(n));
            // Tops head up over several reads, since one read may return less than was asked for.
            if (e.head.size() < kHeadBytes)
                e.head += buffer.left(qMin(int(n), kHeadBytes - e.head.size()));
        }
        if (fd >= 0)
            ::close(fd);
        e.bReadable = n == 0;
        if (e.bReadable)
            e.digest = hash.result();
    }
    if (eOption == WithXattrs)
        e.xattrs = xattrsOf(baRoot + '/' + rel);
    vEntries << e;
}

const TreeSnapshot::Entry *TreeSnapshot::find(const QByteArray &path) const
{
    const auto it
        = std::lower_bound(vEntries.begin(), vEntries.end(), path,
                           [](const Entry &e, const QByteArray &p) { return e.path < p; });
    return it != vEntries.end() && it->path == path ? &*it : nullptr;
}

QStringList TreeSnapshot::describe(bool bOwners) const
{
    QStringList out;
    for (const Entry &e : vEntries)
        out << describeEntry(e, bOwners);
    // Sorted by whole line, thus by type letter first: "d|sub" comes before "f|a". A list compared
    // with this one needs the same order.
    out.sort();
    return out;
}

QByteArrayList TreeSnapshot::metadata() const
{
    QByteArrayList out;
    for (const Entry &e : vEntries)
        out << metadataLine(e);
    std::sort(out.begin(), out.end());
    return out;
}
