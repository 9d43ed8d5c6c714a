#include "trashcan.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

// Beyond this many names taken by earlier items of the same name, the clash is left unresolved.
const int kMaxTries = 1000;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

QString parentOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool deviceOf(const QString &path, dev_t &dev)
{
    struct stat st;
    if (::stat(encoded(path).constData(), &st) != 0)
        return false;
    dev = st.st_dev;
    return true;
}

// The device of path or, while it does not exist yet, of its nearest existing ancestor: the
// home trash belongs to the file system it would be made on.
dev_t deviceOfNearest(const QString &path)
{
    QString dir = path;
    dev_t dev = 0;
    while (!deviceOf(dir, dev) && dir != QLatin1String("/"))
        dir = parentOf(dir);
    return dev;
}

// A directory of ours, made with mode 0700 when missing. A link standing there is refused: a
// trash reached through one could put items anywhere.
bool ensureOwnDir(const QString &path)
{
    const QByteArray baPath = encoded(path);
    if (::mkdir(baPath.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(baPath.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool ensureTrashDirs(const QString &trash)
{
    return ensureOwnDir(trash) && ensureOwnDir(trash + QStringLiteral("/files"))
           && ensureOwnDir(trash + QStringLiteral("/info"));
}

// The highest directory above path's item that is still on the item's file system.
QString topDirOf(const QString &path, dev_t dev)
{
    QString dir = parentOf(path);
    while (dir != QLatin1String("/")) {
        dev_t up = 0;
        if (!deviceOf(parentOf(dir), up) || up != dev)
            break;
        dir = parentOf(dir);
    }
    return dir;
}

QString relativeTo(const QString &path, const QString &base)
{
    if (base.isEmpty())
        return path;
    return base == QLatin1String("/") ? path.mid(1) : path.mid(base.size() + 1);
}

QByteArray infoText(const QString &original)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + TrashCan::encodePath(encoded(original))
           + QByteArrayLiteral("\nDeletionDate=")
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1()
           + '\n';
}

// Creates the info file only if no other item holds the name; errno says why not.
bool writeInfo(const QByteArray &infoPath, const QByteArray &text)
{
    const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        return true;
    ::unlink(infoPath.constData());
    errno = written ? EIO : writeError;
    return false;
}

// A rename that never replaces what stands at to: a plain rename would silently overwrite an
// older trashed file of that name.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

} // namespace

QByteArray TrashCan::encodePath(const QByteArray &path)
{
    // The bytes as the file system has them: a name that is not valid UTF-8 must come back.
    return path.toPercentEncoding(QByteArrayLiteral("/"));
}

QString TrashCan::homeTrash()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.startsWith(QLatin1Char('/')))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome) + QStringLiteral("/Trash");
}

// $topdir/.Trash/$uid when the administrator provided a sticky .Trash that is no link, otherwise
// $topdir/.Trash-$uid.
QString TrashCan::topDirTrash(const QString &topDir, QString &csError)
{
    const QString base = topDir == QLatin1String("/") ? QString() : topDir;
    const QString uid = QString::number(::geteuid());
    const QString shared = base + QStringLiteral("/.Trash");
    struct stat st;
    if (::lstat(encoded(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & S_ISVTX)) {
        const QString trash = shared + QLatin1Char('/') + uid;
        if (ensureTrashDirs(trash))
            return trash;
    }
    const QString own = base + QStringLiteral("/.Trash-") + uid;
    if (ensureTrashDirs(own))
        return own;
    csError = QStringLiteral("No trash can be made on its file system (%1: %2)")
                  .arg(own, systemReason(errno));
    return QString();
}

QString TrashCan::trashFor(const QString &path, QString &csBase, QString &csError)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0) {
        csError = systemReason(errno);
        return QString();
    }
    const QString home = homeTrash();
    const QString dataHome = parentOf(home);
    if (deviceOfNearest(dataHome) == st.st_dev) {
        csBase.clear();
        // A data directory that cannot be made shows as the trash's own mkdir failing.
        QDir().mkpath(dataHome);
        if (ensureTrashDirs(home))
            return home;
        csError = QStringLiteral("The home trash cannot be made (%1: %2)")
                      .arg(home, systemReason(errno));
        return QString();
    }
    csBase = topDirOf(path, st.st_dev);
    return topDirTrash(csBase, csError);
}

TrashCan::Outcome TrashCan::moveToTrash(const QByteArray &path, QString &csError)
{
    const QString clean = QDir::cleanPath(QFile::decodeName(path));
    if (!clean.startsWith(QLatin1Char('/')) || clean == QLatin1String("/")) {
        csError = QStringLiteral("Not a path that can go to the trash");
        return Refused;
    }
    QString base;
    const QString trash = trashFor(clean, base, csError);
    if (trash.isEmpty())
        return NotMoved;
    // A home directory sent to its own trash would be offered for a permanent delete next.
    if (trash.startsWith(clean + QLatin1Char('/'))) {
        csError = QStringLiteral("The trash is inside it");
        return Refused;
    }
    const QByteArray info = infoText(relativeTo(clean, base));
    return placeItem(clean, trash, info, csError) ? Moved : NotMoved;
}

// Reserves a free name with the info file first, then renames the item under that name; an
// info file whose item did not follow is removed again.
bool TrashCan::placeItem(const QString &path, const QString &trash, const QByteArray &baInfo,
                         QString &csError)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    for (int i = 1; i <= kMaxTries; ++i) {
        const QString candidate = i == 1 ? name : name + QLatin1Char('.') + QString::number(i);
        const QByteArray info
            = encoded(trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo"));
        if (!writeInfo(info, baInfo)) {
            if (errno == EEXIST)
                continue;
            csError = QStringLiteral("Cannot write to the trash (%1)").arg(systemReason(errno));
            return false;
        }
        const QByteArray target = encoded(trash + QStringLiteral("/files/") + candidate);
        if (renameNoReplace(encoded(path), target) == 0)
            return true;
        const int error = errno;
        ::unlink(info.constData());
        if (error == EEXIST)
            continue;
        csError = error == EXDEV ? QStringLiteral("It is not on the file system of its trash")
                                 : systemReason(error);
        return false;
    }
    csError = QStringLiteral("The trash holds too many items of this name");
    return false;
}
