// SPDX-License-Identifier: GPL-2.0-or-later
#include "archiveextractor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDateTime>
#include <QLocale>

#include "aglobal.h"
#include "fsprimitives.h"
#include "namebytes.h"
#include "transferasker.h"

namespace {

// Reads an archive twice through one descriptor: a first pass adds up the sizes and checks the
// free space, a second extracts entry by entry. Each entry is checked by name and type, its parent
// folder is opened by parentFd, and a maker for its type creates it. Files and links pass through
// placeEntry, which asks mayReplace before touching an existing name. Everything is created
// relative to open folder descriptors, so no path is resolved again from its text. Folder modes
// and times wait in pendingDirs until finishDirs. Answers given for all files, counters and
// summary lines last as long as the object.
constexpr int kNumberedTries = 10000;
// O_NOFOLLOW makes the open fail when the component is a symbolic link, and O_DIRECTORY when it is
// anything but a folder. Both the creating walk and the later walks depend on this to stay below
// the destination.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The time is shown in the local zone, the size with English digit grouping whatever the user's
// locale: 1234567 gives "1,234,567 bytes".
QString stamp(qint64 mtime, qint64 size)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QDateTime::fromSecsSinceEpoch(mtime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
           + QLatin1Char(' ') + english.toString(size) + QStringLiteral(" bytes");
}

QString reasonOf(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

struct timespec entryTime(const ArchiveEntry &entry)
{
    struct timespec ts;
    ts.tv_sec = time_t(entry.mtime);
    ts.tv_nsec = entry.mtimeNsec;
    return ts;
}

// pwrite may take fewer bytes than asked, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated. The explicit offset lets blocks leave gaps between them,
// which become holes in the file. On false, errno tells the reason.
bool fullWrite(int fd, const char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size, offset);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= size_t(done);
        offset += done;
    }
    return true;
}

// Opens the first count components of path below start, never through a link.
UniqueFd walkFrom(int start, const QList<QByteArray> &path, int count, int &err)
{
    // A duplicate, so that the caller owns the result even when count is 0 and start stays open.
    // In the loop each step opens the next folder before the assignment closes the one above it.
    UniqueFd fd(::fcntl(start, F_DUPFD_CLOEXEC, 0));
    for (int i = 0; i < count && fd.isValid(); ++i)
        fd = UniqueFd(::openat(fd.get(), path.at(i).constData(), kDirFlags));
    err = fd.isValid() ? 0 : errno;
    return fd;
}

} // namespace

ArchiveExtractor::ArchiveExtractor(TransferAsker &asker)
    : asker(asker)
{
}

ArchiveExtractor::~ArchiveExtractor() = default;

void ArchiveExtractor::setSelection(const QList<QByteArray> &names)
{
    lstSelection = names;
}

// A chosen name matches itself and what lies below it. With "a/b" chosen, "a/b/c" matches because
// the byte after the prefix is '/', while "a/bc" has 'c' there and does not.
bool ArchiveExtractor::selected(const QByteArray &name) const
{
    if (lstSelection.isEmpty())
        return true;
    for (const QByteArray &chosen : lstSelection)
        if (name == chosen || (name.startsWith(chosen) && name.at(chosen.size()) == '/'))
            return true;
    return false;
}

void ArchiveExtractor::line(const QString &text, const QByteArray &name)
{
    lstSummary.append(text + QLatin1Char(' ') + NameBytes::display(name));
}

// Counts the entry as failed. Callers pass errno as a value, so it has to be saved first wherever
// a cleanup call comes in between.
void ArchiveExtractor::failure(const QString &text, const QByteArray &name, int err)
{
    ++llFailed;
    lstSummary.append(text + QLatin1Char(' ') + NameBytes::display(name) + QStringLiteral(" (")
                      + reasonOf(err) + QLatin1Char(')'));
}

// The space check comes first and has to leave archiveFd at its start, since the second
// ArchiveSource reads from the same descriptor. A failing entry does not end the loop; only the
// end of the archive, a reader error or an abort does.
bool ArchiveExtractor::extract(const QByteArray &archivePath, const QByteArray &destination)
{
    UniqueFd archiveFd(::open(archivePath.constData(), O_RDONLY | O_CLOEXEC));
    if (!archiveFd.isValid()) {
        sError = QStringLiteral("Unable to open archive:\n") + NameBytes::display(archivePath)
                 + QLatin1Char('\n') + reasonOf(errno);
        return false;
    }
    destFd = fsprim::openDirPath(destination);
    if (!destFd.isValid()) {
        sError = QStringLiteral("Unable to open destination:\n") + NameBytes::display(destination)
                 + QLatin1Char('\n') + reasonOf(errno);
        return false;
    }
    if (!enoughSpace(archiveFd.get(), destFd.get()))
        return false;
    ArchiveSource source;
    source.setAbortFlag(pAbort);
    source.setPasswordAsk(passwordAsk);
    if (!source.open(archiveFd.get())) {
        sError = source.error();
        return false;
    }
    bool bOk = true;
    for (;;) {
        ArchiveEntry entry;
        const int iResult = source.next(entry);
        if (iResult == 0)
            break;
        if (iResult < 0 || aborted()) {
            sError = aborted() ? QStringLiteral("Aborted") : source.error();
            bOk = false;
            break;
        }
        extractEntry(source, entry);
        // Checked again here because the abort may have come during the entry, from the flag or
        // from the answer to a replace question.
        if (aborted()) {
            sError = QStringLiteral("Aborted");
            bOk = false;
            break;
        }
    }
    // The cached folders are closed first; finishDirs walks anew from destFd. It runs after an
    // abort or a reader error as well, so folders already made still get their archive attributes
    // instead of the working mode 0700.
    dirStack.clear();
    cachedPath.clear();
    finishDirs();
    return bOk;
}

// The sizes the headers give, added up before anything is written: a bomb is reported while the
// destination is still as it was. An archive whose header lies is stopped by the full disk later,
// and then too no partial file keeps a name.
bool ArchiveExtractor::enoughSpace(int archiveFd, int dirfd)
{
    ArchiveSource source;
    source.setAbortFlag(pAbort);
    qint64 llTotal = 0;
    if (!source.open(archiveFd)) {
        sError = source.error();
        return false;
    }
    ArchiveEntry entry;
    QList<QByteArray> parts;
    int iResult;
    while ((iResult = source.next(entry)) > 0) {
        // Only what extractEntry would write as file data counts: links and folders add nothing,
        // nor do unselected or refused names. A negative size counts as 0, so that it cannot lower
        // the total.
        if (entry.type == ArchiveEntry::Type::File && selected(entry.name)
            && ArchiveEntry::splitName(entry.name, parts) == ArchiveEntry::NameCheck::Safe)
            llTotal += std::max<qint64>(entry.size, 0);
    }
    if (iResult < 0) {
        sError = source.error();
        return false;
    }
    // Both passes share one file offset, so without the rewind the second would begin where this
    // one ended. An archive that cannot be rewound, such as a pipe, ends the job here.
    if (::lseek(archiveFd, 0, SEEK_SET) < 0) {
        sError = QStringLiteral("Unable to read archive: ") + reasonOf(errno);
        return false;
    }
    if (expandedFn)
        expandedFn(llTotal);
    struct statvfs fs;
    // A file system that cannot tell its free space does not stop the job; a full disk then shows
    // up as write errors on single entries.
    if (::fstatvfs(dirfd, &fs) != 0)
        return true;
    // f_bavail is the space open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes make 4,096,000 bytes. A total exactly equal to it still passes.
    const qint64 llFree = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    if (llTotal <= llFree)
        return true;
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    sError = QStringLiteral("Not enough free space to extract the archive: %1 bytes needed, %2 "
                            "bytes free")
                 .arg(english.toString(llTotal), english.toString(llFree));
    lstSummary.append(sError);
    return false;
}

// Refusals come before parentFd, so a refused name or type leaves no empty folders behind. Entries
// that are unselected, or whose name has no components (such as "."), are passed over without a
// count or a summary line.
void ArchiveExtractor::extractEntry(ArchiveSource &source, const ArchiveEntry &entry)
{
    const QByteArray &shown = source.rawName();
    QList<QByteArray> path;
    const ArchiveEntry::NameCheck check = ArchiveEntry::splitName(entry.name, path);
    if (check == ArchiveEntry::NameCheck::Empty || !selected(entry.name))
        return;
    if (check == ArchiveEntry::NameCheck::Unsafe) {
        ++llSkipped;
        line(QStringLiteral("Unsafe name in the archive, not extracted:"), shown);
        return;
    }
    switch (entry.type) {
    case ArchiveEntry::Type::Device:
        ++llSkipped;
        line(QStringLiteral("Device node in the archive, not extracted:"), shown);
        return;
    case ArchiveEntry::Type::Fifo:
    case ArchiveEntry::Type::Socket:
        ++llSkipped;
        line(QStringLiteral("Special file in the archive, not extracted:"), shown);
        return;
    default:
        break;
    }
    int err = 0;
    const int dirfd = parentFd(path, err);
    if (dirfd < 0) {
        // parentFd reports ELOOP when a component of the path is a symbolic link. That counts as
        // an unsafe name and is skipped; other errors count as failures.
        if (err == ELOOP) {
            ++llSkipped;
            line(QStringLiteral("Unsafe name in the archive, not extracted:"), shown);
        } else {
            failure(QStringLiteral("Unable to create directory for"), shown, err);
        }
        return;
    }
    if ((entry.mode & (S_ISUID | S_ISGID)) && entry.type != ArchiveEntry::Type::Symlink)
        line(QStringLiteral("Set-uid and set-gid bits not kept:"), shown);
    const QByteArray &leaf = path.last();
    switch (entry.type) {
    case ArchiveEntry::Type::Directory:
        makeDir(entry, path, dirfd, shown);
        break;
    case ArchiveEntry::Type::Symlink:
        makeSymlink(entry, path, dirfd, shown);
        break;
    case ArchiveEntry::Type::Hardlink:
        makeHardlink(entry, dirfd, leaf, shown);
        break;
    default:
        writeFile(source, entry, dirfd, leaf, shown);
        break;
    }
}

// The folder that holds the entry, made where missing. The folders of the last entry stay open:
// an archive lists a folder's files together, so most entries need no path walk at all.
int ArchiveExtractor::parentFd(const QList<QByteArray> &path, int &err)
{
    // The last component is the entry itself and is not opened. After "a/b/x" the cache holds a
    // and b; for "a/c/y" iSame is 1, so b is closed, a is reused and only c is opened.
    const int count = path.size() - 1;
    int iSame = 0;
    while (iSame < count && iSame < cachedPath.size() && cachedPath.at(iSame) == path.at(iSame))
        ++iSame;
    // dirStack and cachedPath are cut and extended together, so index i in both means the same
    // folder. After a failure they hold the part that did open, and the next entry can start from
    // it.
    dirStack.resize(size_t(iSame));
    cachedPath = path.mid(0, iSame);
    for (int i = iSame; i < count; ++i) {
        const int here = i == 0 ? destFd.get() : dirStack.back().get();
        const char *name = path.at(i).constData();
        UniqueFd fd(::openat(here, name, kDirFlags));
        if (!fd.isValid() && errno == ENOENT) {
            // Folders made here are remembered, so that a later entry for the folder itself may
            // set its mode and time. EEXIST means that something else made the name meanwhile; the
            // second open decides whether it is a real folder.
            if (::mkdirat(here, name, 0777) == 0)
                madeDirs.insert(path.mid(0, i + 1).join('/'));
            else if (errno != EEXIST) {
                err = errno;
                return -1;
            }
            fd = UniqueFd(::openat(here, name, kDirFlags));
        }
        if (!fd.isValid()) {
            // Saved before statAt can change errno. Opening a link with these flags may fail with
            // ENOTDIR instead of ELOOP, so the name is looked at to tell a link from an ordinary
            // file in the way.
            err = errno;
            struct stat st;
            if (fsprim::statAt(here, name, st) && S_ISLNK(st.st_mode))
                err = ELOOP;
            return -1;
        }
        dirStack.push_back(std::move(fd));
        cachedPath.append(path.at(i));
    }
    return count == 0 ? destFd.get() : dirStack.back().get();
}

// Decides what happens at leaf and may change leaf to a free numbered name. With Fail, errno holds
// the reason for the caller. The answers for all files are looked at before asking, so one such
// answer silences later questions.
ArchiveExtractor::Choice ArchiveExtractor::mayReplace(int dirfd, QByteArray &leaf,
                                                      const QByteArray &shown,
                                                      const ArchiveEntry &entry)
{
    struct stat st;
    if (!fsprim::statAt(dirfd, leaf.constData(), st))
        return errno == ENOENT ? Choice::Write : Choice::Fail;
    // A folder is never replaced by a file or a link. A symbolic link to a folder does not count
    // as one here, because statAt describes the link itself.
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Choice::Fail;
    }
    if (bReplaceAll)
        return Choice::Replace;
    if (bNoAll)
        return Choice::Skip;
    // Seconds decide first, nanoseconds only when they are equal. An existing file at 100 s and 5
    // ns is older than an entry at 100 s and 9 ns; equal times are not older, so the existing file
    // stays.
    const bool bOlder
        = st.st_mtim.tv_sec < entry.mtime
          || (st.st_mtim.tv_sec == entry.mtime && st.st_mtim.tv_nsec < entry.mtimeNsec);
    if (bOlderAll)
        return bOlder ? Choice::Replace : Choice::Skip;
    const QString details = stamp(st.st_mtime, st.st_size) + QStringLiteral("\n\nWith file:\n")
                            + NameBytes::display(shown) + QLatin1Char('\n')
                            + stamp(entry.mtime, entry.size);
    switch (asker.replace(QStringLiteral("Replace file:\n") + NameBytes::display(shown), details)) {
    case int(TransferAnswer::Abort):
        // Only this entry is skipped here; extract sees the flag through aborted() once
        // extractEntry returns, and ends the job.
        bAbortAnswered = true;
        return Choice::Skip;
    case int(TransferAnswer::No):
        return Choice::Skip;
    case int(TransferAnswer::NoAll):
        bNoAll = true;
        return Choice::Skip;
    case int(TransferAnswer::Older):
        bOlderAll = true;
        return bOlder ? Choice::Replace : Choice::Skip;
    case int(TransferAnswer::YesAll):
        bReplaceAll = true;
        return Choice::Replace;
    case int(TransferAnswer::Rename):
        // Numbers from 2 to 9999 are tried and the first whose name does not exist is taken. A
        // stat that fails for another reason than ENOENT does not count as free.
        for (int n = 2; n < kNumberedTries; ++n) {
            const QByteArray numbered = fsprim::numberedName(leaf, n);
            if (!fsprim::statAt(dirfd, numbered.constData(), st) && errno == ENOENT) {
                leaf = numbered;
                return Choice::Write;
            }
        }
        errno = EEXIST;
        return Choice::Fail;
    default:
        return Choice::Replace;
    }
}

// make(name) creates the entry at name in dirfd. Written is made at once; Replace goes under a
// temporary name first and is renamed over the old entry, so that the old one stays whole until
// the new one is. EEXIST from make asks again: something turned up there meanwhile.
template<typename F>
bool ArchiveExtractor::placeEntry(int dirfd, QByteArray leaf, const QByteArray &shown,
                                  const ArchiveEntry &entry, F make)
{
    for (;;) {
        // leaf is this function's own copy, so a numbered name chosen in one round is kept for the
        // next. Callers learn the final name from placedLeaf.
        const Choice choice = mayReplace(dirfd, leaf, shown, entry);
        if (choice == Choice::Skip) {
            ++llSkipped;
            return false;
        }
        if (choice == Choice::Fail) {
            failure(QStringLiteral("Unable to create"), shown, errno);
            return false;
        }
        if (choice == Choice::Write) {
            if (make(leaf.constData()) == 0) {
                placedLeaf = leaf;
                return true;
            }
            if (errno == EEXIST)
                continue;
            failure(QStringLiteral("Unable to create"), shown, errno);
            return false;
        }
        QByteArray temp;
        // make returns 0 or a descriptor on success, hence the test for a negative result. The
        // temporary name lies in the same folder as leaf, which lets the rename swap the entries
        // in one step.
        if (fsprim::makeTempAt(leaf, temp, make) < 0) {
            failure(QStringLiteral("Unable to create"), shown, errno);
            return false;
        }
        if (::renameat(dirfd, temp.constData(), dirfd, leaf.constData()) != 0) {
            // Kept because unlinkat may overwrite errno before the failure is reported.
            const int err = errno;
            ::unlinkat(dirfd, temp.constData(), 0);
            failure(QStringLiteral("Unable to replace"), shown, err);
            return false;
        }
        placedLeaf = leaf;
        return true;
    }
}

void ArchiveExtractor::makeDir(const ArchiveEntry &entry, const QList<QByteArray> &path, int dirfd,
                               const QByteArray &shown)
{
    const QByteArray &leaf = path.last();
    // Mode 0700 lets the job write into the folder even when the archive says 0555; the real mode
    // follows in finishDirs. Folders add nothing to llExtracted.
    if (::mkdirat(dirfd, leaf.constData(), 0700) != 0) {
        struct stat st;
        if (errno != EEXIST || !fsprim::statAt(dirfd, leaf.constData(), st)
            || !S_ISDIR(st.st_mode)) {
            failure(QStringLiteral("Unable to create directory"), shown,
                    errno == EEXIST ? ENOTDIR : errno);
            return;
        }
        // A folder that was there before the job keeps its own mode and time; one this job
        // made for an earlier entry's path gets the archive's.
        if (!madeDirs.contains(path.join('/')))
            return;
    }
    // The mask keeps the sticky bit and drops set-uid and set-gid: 02755 becomes 0755.
    pendingDirs.append({path, mode_t(entry.mode & 01777), entryTime(entry)});
}

// The data goes into a file without a name where the file system allows it, otherwise into one
// with a temporary name. Mode and times are set before it gets its final name, and the times after
// the data, since writing would change them. Until then 0600 keeps other users out.
void ArchiveExtractor::writeFile(ArchiveSource &source, const ArchiveEntry &entry, int dirfd,
                                 const QByteArray &leaf, const QByteArray &shown)
{
    QByteArray temp;
    UniqueFd fd(fsprim::openUnnamed(dirfd, 0600));
    if (!fd.isValid() && fsprim::unnamedRefused(errno))
        fd = UniqueFd(fsprim::makeTempAt(leaf, temp, [dirfd](const char *name) {
            return ::openat(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
        }));
    if (!fd.isValid()) {
        failure(QStringLiteral("Unable to create"), shown, errno);
        return;
    }
    // A file that never got a name vanishes when its descriptor is closed, so only the temporary
    // name has to be removed.
    const auto dropTemp = [&] {
        if (!temp.isEmpty())
            ::unlinkat(dirfd, temp.constData(), 0);
    };
    if (!copyData(source, entry, fd.get(), shown)) {
        dropTemp();
        return;
    }
    const struct timespec times[2] = {entryTime(entry), entryTime(entry)};
    // Only the permission bits: set-uid and set-gid are never made.
    if (::fchmod(fd.get(), entry.mode & 0777) != 0 || ::futimens(fd.get(), times) != 0) {
        failure(QStringLiteral("Unable to set attributes of"), shown, errno);
        dropTemp();
        return;
    }
    const int file = fd.get();
    // Either way of naming the file refuses an existing name with EEXIST, and placeEntry then asks
    // again. The data stays in place for another try.
    const bool bPlaced = placeEntry(dirfd, leaf, shown, entry, [&](const char *name) {
        if (temp.isEmpty())
            return fsprim::linkUnnamed(file, dirfd, name);
        return fsprim::renameNoReplaceAt(dirfd, temp.constData(), dirfd, name);
    });
    // After a successful rename the temporary name is gone and the unlink finds nothing; after a
    // skip or a failure it removes the leftover.
    dropTemp();
    // A network file system may tell of a failed write only when the file is closed.
    if (fd.reset() != 0) {
        const int err = errno;
        if (bPlaced)
            ::unlinkat(dirfd, placedLeaf.constData(), 0);
        failure(QStringLiteral("Unable to write"), shown, err);
        return;
    }
    if (bPlaced)
        ++llExtracted;
}

// Copies the current entry of source block by block. An abort ends it without counting the entry
// as failed.
bool ArchiveExtractor::copyData(ArchiveSource &source, const ArchiveEntry &entry, int fd,
                                const QByteArray &shown)
{
    qint64 llEnd = 0;
    for (;;) {
        const void *data = nullptr;
        size_t size = 0;
        qint64 offset = 0;
        const int iResult = source.readBlock(data, size, offset);
        if (iResult == 0)
            break;
        if (iResult < 0) {
            if (!aborted()) {
                ++llFailed;
                line(entry.encrypted
                         ? QStringLiteral("Encrypted entry not extracted:")
                         : QStringLiteral("Damaged entry in the archive, not extracted:"),
                     shown + " (" + source.error().toLocal8Bit() + ')');
            }
            return false;
        }
        if (!fullWrite(fd, static_cast<const char *>(data), size, off_t(offset))) {
            failure(QStringLiteral("Unable to write"), shown, errno);
            return false;
        }
        // The furthest byte reached, not the sum of the blocks. If the last block ends at 4096 and
        // the header says 10000, ftruncate below extends the file to 10000, and the added part
        // reads as zeros.
        llEnd = std::max(llEnd, offset + qint64(size));
        if (progressFn)
            progressFn(shown, llEnd);
    }
    // A sparse file may end in a hole that no block covers.
    if (entry.size > llEnd && ::ftruncate(fd, off_t(entry.size)) != 0) {
        failure(QStringLiteral("Unable to write"), shown, errno);
        return false;
    }
    return true;
}

void ArchiveExtractor::makeSymlink(const ArchiveEntry &entry, const QList<QByteArray> &path,
                                   int dirfd, const QByteArray &shown)
{
    // The depth is the number of folders above the link. For "a/b/link" it is 2: "../../x" brings
    // it to 0 and passes, "../../../x" would bring it to -1 and is refused.
    if (!ArchiveEntry::linkStaysInside(entry.linkTarget, path.size() - 1)) {
        ++llSkipped;
        line(QStringLiteral("Link leading out of the destination, not extracted:"),
             shown + " -> " + entry.linkTarget);
        return;
    }
    const QByteArray target = entry.linkTarget;
    if (!placeEntry(dirfd, path.last(), shown, entry,
                    [&](const char *name) { return ::symlinkat(target.constData(), dirfd, name); }))
        return;
    // Set on placedLeaf, as the link may have received a numbered name, and without following it,
    // so that the target keeps its times. The result is ignored: a link without its time still
    // counts as extracted.
    const struct timespec times[2] = {entryTime(entry), entryTime(entry)};
    ::utimensat(dirfd, placedLeaf.constData(), times, AT_SYMLINK_NOFOLLOW);
    ++llExtracted;
}

// A hard link names an entry extracted before; the link itself is made, never what a symbolic
// link there points to.
void ArchiveExtractor::makeHardlink(const ArchiveEntry &entry, int dirfd, const QByteArray &leaf,
                                    const QByteArray &shown)
{
    QList<QByteArray> targetPath;
    // The target is a name in the archive, counted from the destination and not from the folder of
    // the link, so it gets the same name check as an entry.
    if (ArchiveEntry::splitName(entry.linkTarget, targetPath) != ArchiveEntry::NameCheck::Safe) {
        ++llSkipped;
        line(QStringLiteral("Link leading out of the destination, not extracted:"),
             shown + " -> " + entry.linkTarget);
        return;
    }
    int err = 0;
    // If the target's folder was not extracted, the walk fails here and the link counts as failed;
    // no folders are made for it.
    UniqueFd targetDir = walkFrom(destFd.get(), targetPath, targetPath.size() - 1, err);
    if (!targetDir.isValid()) {
        failure(QStringLiteral("Unable to link"), shown, err);
        return;
    }
    const QByteArray targetLeaf = targetPath.last();
    if (placeEntry(dirfd, leaf, shown, entry, [&](const char *name) {
            return ::linkat(targetDir.get(), targetLeaf.constData(), dirfd, name, 0);
        }))
        ++llExtracted;
}

// Folders get their modes and times once nothing more is written into them: a read-only folder
// would refuse its own files, and each file written would change its time. Deeper ones first.
void ArchiveExtractor::finishDirs()
{
    // A parent whose final mode lacks search permission would block the way to its children, so
    // "a/b" is finished before "a". The stable sort keeps archive order at equal depth, so of two
    // records for one folder the later one wins.
    std::stable_sort(
        pendingDirs.begin(), pendingDirs.end(),
        [](const PendingDir &a, const PendingDir &b) { return a.path.size() > b.path.size(); });
    for (const PendingDir &dir : qAsConst(pendingDirs)) {
        int err = 0;
        UniqueFd fd = walkFrom(destFd.get(), dir.path, dir.path.size(), err);
        if (!fd.isValid())
            continue;
        const struct timespec times[2] = {dir.mtime, dir.mtime};
        if (::fchmod(fd.get(), dir.mode) != 0 || ::futimens(fd.get(), times) != 0)
            failure(QStringLiteral("Unable to set attributes of"), dir.path.join('/'), errno);
    }
    pendingDirs.clear();
}
