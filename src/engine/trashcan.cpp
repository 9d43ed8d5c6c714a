// SPDX-License-Identifier: GPL-2.0-or-later
#include "trashcan.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "fsprimitives.h"
#include "namebytes.h"
#include "uniquefd.h"

namespace {

// Beyond this many names taken by earlier items of the same name, the clash is left unresolved.
const int kMaxTries = 1000;

// An ending up to this long is kept when a name is cut, so that the trashed item still shows its
// type; a longer one is taken as part of the name.
const int kMaxExtension = 16;

const char kInfoSuffix[] = ".trashinfo";
const int kInfoSuffixLength = int(sizeof(kInfoSuffix) - 1);

// Why a trash folder cannot be used: the system's error, or one of our own checks, whose text is
// then the whole message.
struct Fault
{
    int iError = 0;
    QString csReason;
    QByteArray path;
};

// The descriptors of a trash that passed every check.
struct TrashDirs
{
    UniqueFd files;
    UniqueFd info;
};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

QString shown(const QByteArray &path)
{
    return NameBytes::display(path);
}

void folderChecked(const QByteArray &path)
{
    if (quorvelTrashFolderChecked)
        quorvelTrashFolderChecked(path.constData());
}

// The path without empty and "." components, ".." taken away with the component before it, as the
// user's own path means it.
QByteArray cleanPath(const QByteArray &path)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else {
            parts << part;
        }
    }
    const QByteArray joined = parts.join('/');
    return path.startsWith('/') ? '/' + joined : joined;
}

QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray join(const QByteArray &dir, const QByteArray &name)
{
    return dir == "/" ? '/' + name : dir + '/' + name;
}

// The path of dir with its links resolved: the trash at the top of its file system, and the path
// that a restore puts the item back to, are those of where it really is.
bool realPath(const QByteArray &dir, QByteArray &real)
{
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(dir.constData(), nullptr),
                                                            &::free);
    if (!resolved)
        return false;
    real = QByteArray(resolved.get());
    return true;
}

bool isUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// At most iMax bytes of bytes, never half a UTF-8 character (a name that is not UTF-8 is cut at a
// byte).
QByteArray cutName(const QByteArray &bytes, int iMax)
{
    if (bytes.size() <= iMax)
        return bytes;
    int iCut = iMax;
    if (isUtf8(bytes)) {
        while (iCut > 0 && (uchar(bytes.at(iCut)) & 0xC0) == 0x80)
            --iCut;
    }
    return bytes.left(iCut);
}

// The name an item takes in the trash on its iTry'th attempt: its own name, then "name.2",
// "name.3"..., each with the part before the ending cut so that the name and its info file's name
// both fit NAME_MAX.
QByteArray candidateName(const QByteArray &name, int iTry)
{
    const QByteArray suffix = iTry == 1 ? QByteArray() : '.' + QByteArray::number(iTry);
    const int iRoom = NAME_MAX - kInfoSuffixLength - suffix.size();
    if (name.size() <= iRoom)
        return name + suffix;
    const int dot = name.lastIndexOf('.');
    const QByteArray ending
        = dot > 0 && name.size() - dot <= kMaxExtension ? name.mid(dot) : QByteArray();
    return cutName(name.left(name.size() - ending.size()), iRoom - ending.size()) + ending + suffix;
}

// Makes each missing directory of path; 0, or the error of the first that could not be made.
int makePath(const QByteArray &path)
{
    for (int slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray dir = slash < 0 ? path : path.left(slash);
        if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash < 0)
            return 0;
    }
}

// The folder name of atFd, made with mode 0700 when missing, opened and checked as one only this
// user may change: a link there is refused, never followed, and so is a folder of someone else.
bool openOwnDir(int atFd, const char *name, const QByteArray &path, UniqueFd &dir, Fault &fault)
{
    fault.path = path;
    if (::mkdirat(atFd, name, 0700) != 0 && errno != EEXIST) {
        fault.iError = errno;
        return false;
    }
    dir = fsprim::openDirAt(atFd, name);
    struct stat st;
    if (!dir.isValid() || ::fstat(dir.get(), &st) != 0) {
        fault.iError = errno;
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        fault.csReason
            = QStringLiteral("The trash folder belongs to another user:\n") + shown(path);
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        fault.csReason
            = QStringLiteral("The trash folder can be changed by other users:\n") + shown(path);
        return false;
    }
    folderChecked(path);
    return true;
}

// The trash name in atFd with its files/ and info/.
bool openTrashDirs(int atFd, const QByteArray &name, const QByteArray &path, TrashDirs &dirs,
                   Fault &fault)
{
    UniqueFd trash;
    if (!openOwnDir(atFd, name.constData(), path, trash, fault))
        return false;
    return openOwnDir(trash.get(), "files", path + "/files", dirs.files, fault)
           && openOwnDir(trash.get(), "info", path + "/info", dirs.info, fault);
}

QString faultText(const Fault &fault, const QString &csFormat)
{
    return fault.csReason.isEmpty() ? csFormat.arg(shown(fault.path), systemReason(fault.iError))
                                    : fault.csReason;
}

QByteArray homeDataDir()
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (dataHome.startsWith('/'))
        return cleanPath(dataHome);
    return cleanPath(QFile::encodeName(QDir::homePath()) + "/.local/share");
}

bool openHomeTrash(TrashDirs &dirs, QString &csError)
{
    const QByteArray dataHome = homeDataDir();
    const QByteArray trash = join(dataHome, "Trash");
    const QString csFormat = QStringLiteral("The home trash cannot be made (%1: %2)");
    Fault fault;
    fault.path = trash;
    fault.iError = makePath(dataHome);
    if (fault.iError == 0) {
        // The data directory is the user's own choice, and may well be reached through a link.
        const UniqueFd data = fsprim::openDirPath(dataHome);
        if (data.isValid() && openTrashDirs(data.get(), "Trash", trash, dirs, fault))
            return true;
        if (!data.isValid())
            fault.iError = errno;
    }
    csError = faultText(fault, csFormat);
    return false;
}

// $topdir/.Trash/$uid when the administrator provided a sticky .Trash that is no link, otherwise
// $topdir/.Trash-$uid.
bool openTopTrash(int topFd, const QByteArray &top, TrashDirs &dirs, QString &csError)
{
    const QByteArray uid = QByteArray::number(::geteuid());
    const QByteArray sharedPath = join(top, ".Trash");
    const UniqueFd shared = fsprim::openDirAt(topFd, ".Trash");
    struct stat st;
    if (shared.isValid() && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX)) {
        folderChecked(sharedPath);
        Fault ignored;
        if (openTrashDirs(shared.get(), uid, sharedPath + '/' + uid, dirs, ignored))
            return true;
    }
    const QByteArray own = ".Trash-" + uid;
    Fault fault;
    if (openTrashDirs(topFd, own, join(top, own), dirs, fault))
        return true;
    csError = faultText(fault, QStringLiteral("No trash can be made on its file system (%1: %2)"));
    return false;
}

// The directory that is the top of the mount holding dir (a mount point is the top of its own
// file system); path comes in as dir's and goes out as the top's. Invalid with error on failure.
UniqueFd topOf(int dirFd, QByteArray &path, int &error)
{
    UniqueFd current(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    error = errno;
    while (current.isValid() && path != "/") {
        UniqueFd up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (!up.isValid() || ::fstat(up.get(), &st) != 0) {
            error = errno;
            return UniqueFd();
        }
        if (fsprim::isMountRoot(current.get(), st.st_dev, path))
            break;
        current = std::move(up);
        path = parentOf(path);
    }
    return current;
}

// The device and, where the kernel tells, the mount of a directory: a rename works only within one
// mount, even between two bind mounts of the same file system.
struct MountKey
{
    dev_t dev = 0;
    quint64 mount = 0;
    bool bMount = false;

    bool operator==(const MountKey &other) const
    {
        return dev == other.dev && (!bMount || !other.bMount || mount == other.mount);
    }
};

bool mountKeyAt(int dirFd, const char *path, int iFlags, MountKey &key)
{
    struct statx stx;
    if (::statx(dirFd, path, iFlags, STATX_BASIC_STATS | STATX_MNT_ID, &stx) != 0)
        return false;
    key.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    key.bMount = (stx.stx_mask & STATX_MNT_ID) != 0;
    key.mount = stx.stx_mnt_id;
    return true;
}

// The mount of path or, while it does not exist yet, of its nearest existing ancestor: the home
// trash belongs to the mount it would be made on.
MountKey mountOfNearest(QByteArray path)
{
    MountKey key;
    while (!mountKeyAt(AT_FDCWD, path.constData(), 0, key) && path != "/")
        path = parentOf(path);
    return key;
}

// True when the item st is the home trash or one of the folders above it.
bool holdsHomeTrash(const struct stat &item)
{
    QByteArray path = join(homeDataDir(), "Trash");
    UniqueFd dir;
    while (!(dir = fsprim::openDirPath(path)).isValid() && path != "/")
        path = parentOf(path);
    struct stat st;
    while (dir.isValid() && ::fstat(dir.get(), &st) == 0) {
        if (st.st_dev == item.st_dev && st.st_ino == item.st_ino)
            return true;
        UniqueFd up(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat upSt;
        if (!up.isValid() || ::fstat(up.get(), &upSt) != 0
            || (upSt.st_dev == st.st_dev && upSt.st_ino == st.st_ino))
            return false;
        dir = std::move(up);
    }
    return false;
}

QByteArray infoText(const QByteArray &original)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + TrashCan::encodePath(original)
           + QByteArrayLiteral("\nDeletionDate=")
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1()
           + '\n';
}

int writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        left -= size_t(n);
    }
    return 0;
}

// Creates the info file name in infoDir only if no other item holds the name; 0, or why not.
int writeInfo(int infoDir, const QByteArray &name, const QByteArray &text)
{
    UniqueFd fd(::openat(infoDir, name.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid())
        return errno;
    int error = writeAll(fd.get(), text);
    if (fd.reset() != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlinkat(infoDir, name.constData(), 0);
    return error;
}

// A rename that never replaces what stands at to: a plain rename would silently overwrite an
// older trashed file of that name. Without the flag, only a name that is certainly absent is
// taken.
int renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st;
    if (fsprim::statAt(toDir, to, st)) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    return ::renameat(fromDir, from, toDir, to);
}

// Reserves a free name with the info file first, then renames the item under that name; an
// info file whose item did not follow is removed again.
bool placeItem(int parentFd, const QByteArray &name, const TrashDirs &dirs,
               const QByteArray &baInfo, QString &csError)
{
    for (int i = 1; i <= kMaxTries; ++i) {
        const QByteArray candidate = candidateName(name, i);
        const QByteArray info = candidate + kInfoSuffix;
        const int infoError = writeInfo(dirs.info.get(), info, baInfo);
        if (infoError == EEXIST)
            continue;
        if (infoError != 0) {
            csError = QStringLiteral("Cannot write to the trash (%1)").arg(systemReason(infoError));
            return false;
        }
        if (renameNoReplace(parentFd, name.constData(), dirs.files.get(), candidate.constData())
            == 0)
            return true;
        const int error = errno;
        ::unlinkat(dirs.info.get(), info.constData(), 0);
        if (error == EEXIST)
            continue;
        csError = error == EXDEV ? QStringLiteral("It is not on the file system of its trash")
                                 : systemReason(error);
        return false;
    }
    csError = QStringLiteral("The trash holds too many items of this name");
    return false;
}

} // namespace

QByteArray TrashCan::encodePath(const QByteArray &path)
{
    // The bytes as the file system has them: a name that is not valid UTF-8 must come back.
    return path.toPercentEncoding(QByteArrayLiteral("/"));
}

TrashCan::Outcome TrashCan::moveToTrash(const QByteArray &path, QString &csError)
{
    const QByteArray clean = cleanPath(path);
    if (!clean.startsWith('/') || clean == "/") {
        csError = QStringLiteral("Not a path that can go to the trash");
        return Refused;
    }
    const QByteArray name = clean.mid(clean.lastIndexOf('/') + 1);
    QByteArray parent;
    if (!realPath(parentOf(clean), parent)) {
        csError = systemReason(errno);
        return NotMoved;
    }
    const UniqueFd parentFd = fsprim::openDirAt(AT_FDCWD, parent.constData());
    struct stat parentSt;
    struct stat st;
    if (!parentFd.isValid() || ::fstat(parentFd.get(), &parentSt) != 0
        || !fsprim::statAt(parentFd.get(), name.constData(), st)) {
        csError = systemReason(errno);
        return NotMoved;
    }
    const QByteArray item = join(parent, name);
    const UniqueFd itemFd(
        ::openat(parentFd.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!itemFd.isValid()) {
        csError = systemReason(errno);
        return NotMoved;
    }
    // Its own file system's trash would be inside it, and no rename can move it anyway.
    if (fsprim::isMountRoot(itemFd.get(), parentSt.st_dev, item)) {
        csError = QStringLiteral("It is a mount point");
        return Refused;
    }
    MountKey parentMount;
    if (!mountKeyAt(parentFd.get(), "", AT_EMPTY_PATH, parentMount)) {
        csError = systemReason(errno);
        return NotMoved;
    }
    TrashDirs dirs;
    QByteArray pathLine = item;
    if (parentMount == mountOfNearest(homeDataDir())) {
        // A home directory sent to its own trash would be offered for a permanent delete next.
        if (S_ISDIR(st.st_mode) && holdsHomeTrash(st)) {
            csError = QStringLiteral("The trash is inside it");
            return Refused;
        }
        if (!openHomeTrash(dirs, csError))
            return NotMoved;
    } else {
        QByteArray top = parent;
        int error = 0;
        const UniqueFd topFd = topOf(parentFd.get(), top, error);
        if (!topFd.isValid()) {
            csError = systemReason(error);
            return NotMoved;
        }
        if (!openTopTrash(topFd.get(), top, dirs, csError))
            return NotMoved;
        pathLine = top == "/" ? item.mid(1) : item.mid(top.size() + 1);
    }
    return placeItem(parentFd.get(), name, dirs, infoText(pathLine), csError) ? Moved : NotMoved;
}
