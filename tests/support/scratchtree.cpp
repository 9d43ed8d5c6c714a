// SPDX-License-Identifier: GPL-2.0-or-later
#include "scratchtree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QPair>

#include "treesnapshot.h"

namespace {

// Builds file trees from text lines of the form type|path|fields, and removes or unlocks them
// again even where folder modes bar the way. make() works through the lines in order, so a folder
// has to come before what lies in it, and modes are read as octal. Folders that their owner could
// not fully use get their final mode at the end. Removal works the other way round, opening each
// folder up before emptying it, and the destructor relies on that.
mode_t modeField(const QByteArrayList &f, int i, mode_t fallback)
{
    return f.size() > i ? mode_t(f[i].toUInt(nullptr, 8)) : fallback;
}

bool writeBytes(const QByteArray &path, const QByteArray &bytes, mode_t mode)
{
    // Opened with a plain mode and given the real one after the write: fchmod() ignores the umask,
    // and a write could clear a set-user-ID bit set earlier.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    const bool moded = ::fchmod(fd, mode) == 0;
    // close() stands first so that it runs whatever the other two results are.
    return ::close(fd) == 0 && whole && moded;
}

bool makeNode(const QByteArrayList &f, const QByteArray &path)
{
    const QByteArray &type = f[0];
    if (type == "p" || type == "k")
        return ::mknod(path.constData(), (type == "p" ? S_IFIFO : S_IFSOCK) | 0600, 0) == 0
               && ::chmod(path.constData(), modeField(f, 2, 0600)) == 0;
    // Devices have their numbers in field 2 and the mode in field 3: "c|x|1,3|666" makes device
    // 1,3 with mode 0666. Pipes and sockets have the mode in field 2.
    const QByteArrayList numbers = f.value(2).split(',');
    const dev_t device = makedev(numbers.value(0).toUInt(), numbers.value(1).toUInt());
    return ::mknod(path.constData(), (type == "c" ? S_IFCHR : S_IFBLK) | 0600, device) == 0
           && ::chmod(path.constData(), modeField(f, 3, 0600)) == 0;
}

// Removes everything in the folder open at fd (and closes it), relative to open folders.
void removeContents(int fd)
{
    // On success the stream owns fd and closedir() closes it; on failure it is still ours to
    // close.
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        // Without AT_REMOVEDIR, unlinkat() removes files and links, a link itself and not its
        // target, but refuses folders, so those go on to the steps below.
        if (name == "." || name == ".." || ::unlinkat(::dirfd(d), e->d_name, 0) == 0)
            continue;
        // A folder left without read or search permission is opened up before it is entered.
        ::fchmodat(::dirfd(d), e->d_name, 0700, 0);
        const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub < 0)
            continue;
        // The call takes over sub and closes it. Failures are not reported here; they show when
        // the rmdir() in remove() finds the folder not empty.
        removeContents(sub);
        ::unlinkat(::dirfd(d), name.constData(), AT_REMOVEDIR);
    }
    ::closedir(d);
}

} // namespace

ScratchTree::ScratchTree()
    : csRoot(QFileInfo(tmp.path()).canonicalFilePath())
{
}

ScratchTree::ScratchTree(const QString &templatePath)
    : tmp(templatePath)
    , csRoot(QFileInfo(tmp.path()).canonicalFilePath())
{
}

ScratchTree::~ScratchTree()
{
    // Runs before the member tmp is destroyed, whose own removal could fail on folders without
    // permissions.
    if (tmp.isValid())
        remove(QFile::encodeName(tmp.path()));
}

QString ScratchTree::path(const QString &relative) const
{
    return relative.isEmpty() ? csRoot : csRoot + QLatin1Char('/') + relative;
}

QString ScratchTree::at(const QString &text) const
{
    QString out = text;
    // Each @ is replaced: with the root /tmp/x, "@/a @/b" becomes "/tmp/x/a /tmp/x/b".
    return out.replace(QLatin1Char('@'), csRoot);
}

QStringList ScratchTree::at(const QStringList &texts) const
{
    QStringList out;
    for (const QString &t : texts)
        out << at(t);
    return out;
}

bool ScratchTree::make(const QString &root, const QStringList &entries)
{
    QByteArrayList lines;
    for (const QString &line : entries)
        lines << line.toUtf8();
    return make(QFile::encodeName(root), lines);
}

bool ScratchTree::make(const QByteArray &root, const QByteArrayList &entries)
{
    QList<QPair<QByteArray, mode_t>> closedDirs;
    for (const QByteArray &line : entries) {
        // There is no escape for the separator, so neither a name nor a file's contents can hold a
        // "|".
        const QByteArrayList f = line.split('|');
        const QByteArray &type = f[0];
        const QByteArray path = root + '/' + f.value(1);
        bool ok = false;
        if (type == "d") {
            const mode_t mode = modeField(f, 2, 0755);
            ok = ::mkdir(path.constData(), 0755) == 0;
            // A mode such as 0555 would keep later lines from creating entries in the folder, so
            // it waits; 0755 is set at once. Prepending puts a/b before a, so that b is still
            // reachable when its turn comes.
            if (ok && (mode & S_IRWXU) != S_IRWXU)
                closedDirs.prepend(qMakePair(path, mode));
            else if (ok)
                ok = ::chmod(path.constData(), mode) == 0;
        } else if (type == "f") {
            ok = writeBytes(path, f.value(2), modeField(f, 3, 0644));
        } else if (type == "l") {
            ok = ::symlink(f.value(2).constData(), path.constData()) == 0;
        } else if (type == "h") {
            // Unlike a symbolic link's target, which is stored as written, this one is a path
            // below root and must already exist.
            ok = ::link((root + '/' + f.value(2)).constData(), path.constData()) == 0;
        } else if (type == "m") {
            // Applied at once, so a line that closes a folder this way belongs after the lines for
            // its contents.
            ok = ::chmod(path.constData(), modeField(f, 2, 0755)) == 0;
        } else if (type == "o") {
            const QByteArrayList ids = f.value(2).split(':');
            // Changes a link itself, not its target. "1000:100" gives user 1000 and group 100; a
            // missing id reads as 0.
            ok = ::lchown(path.constData(), uid_t(ids.value(0).toUInt()),
                          gid_t(ids.value(1).toUInt()))
                 == 0;
        } else if (type == "p" || type == "k" || type == "c" || type == "b") {
            ok = makeNode(f, path);
        } else if (type == "t") {
            // Creating an entry changes its folder's modification time, so a folder's t line
            // belongs after its contents. The closing chmod() calls leave that time alone.
            const time_t seconds = time_t(f.value(2).toLongLong());
            const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
            ok = ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
        }
        // An unknown type also ends here, since ok starts out false. What was made before stays,
        // and the waiting folder modes are not applied.
        if (!ok) {
            qWarning("ScratchTree: cannot make %s", line.constData());
            return false;
        }
    }
    for (const auto &dir : qAsConst(closedDirs)) {
        if (::chmod(dir.first.constData(), dir.second) != 0)
            return false;
    }
    return true;
}

bool ScratchTree::remove(const QByteArray &path)
{
    struct stat st;
    // A path that does not exist counts as removed. lstat() makes a link to a folder go the way of
    // a file, leaving the folder alone.
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0;
    ::chmod(path.constData(), 0700);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0)
        removeContents(fd);
    return ::rmdir(path.constData()) == 0;
}

void ScratchTree::unlock(const QString &root)
{
    const QByteArray path = QFile::encodeName(root);
    ::chmod(path.constData(), 0700);
    // A folder is visited before it is opened, so each is unlocked in time to be entered.
    TreeSnapshot::walk(
        path, [](int iDirFd, const QByteArray &name, const QByteArray &, const struct stat &st) {
            if (S_ISDIR(st.st_mode))
                ::fchmodat(iDirFd, name.constData(), 0700, 0);
        });
}
