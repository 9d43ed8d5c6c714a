// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivewriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "aglobal.h"
#include "fsprimitives.h"
#include "namebytes.h"
#include "transferasker.h"

namespace {

// Packs by walking each item through directory descriptors and feeding headers and data to one
// libarchive writer, whose output has no final name yet. The format comes from the name's suffix
// and is configured before the writer is opened; closing the writer, the flush to disk and the
// naming follow the last item, in that order. Helpers return false with the reason in sError, and
// the first false stops the walk. The entry object and the read buffer are set up by pack and
// shared by the recursive helpers, which therefore depend on it having run first.
constexpr int kChunk = 1048576;

QString reasonOf(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Trailing slashes go first, so "/srv/docs/" splits into "/srv" and "docs". A bare "x.zip" gets
// "." as its folder, "/x.zip" gets "/", and "/" alone leaves an empty leaf.
void splitPath(const QByteArray &path, QByteArray &dir, QByteArray &leaf)
{
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const int iSlash = trimmed.lastIndexOf('/');
    dir = iSlash < 0 ? QByteArray(".") : iSlash == 0 ? QByteArray("/") : trimmed.left(iSlash);
    leaf = trimmed.mid(iSlash + 1);
}

} // namespace

// Case does not matter, but a compressed tar needs its double suffix or the short form: "A.TAR.GZ"
// and "a.tgz" give TarGz, while "a.tar" and "a.gz" give Unknown, which pack refuses before it
// creates anything.
ArchiveWriter::Format ArchiveWriter::formatFor(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    if (lower.endsWith(".zip"))
        return Format::Zip;
    if (lower.endsWith(".7z"))
        return Format::SevenZip;
    if (lower.endsWith(".tar.gz") || lower.endsWith(".tgz"))
        return Format::TarGz;
    if (lower.endsWith(".tar.xz") || lower.endsWith(".txz"))
        return Format::TarXz;
    if (lower.endsWith(".tar.zst") || lower.endsWith(".tzst"))
        return Format::TarZst;
    return Format::Unknown;
}

ArchiveWriter::ArchiveWriter(TransferAsker *asker)
    : pAsker(asker)
{
}

bool ArchiveWriter::fail(const QString &text, const QByteArray &path, int err)
{
    // Only the first failure is kept, so an error met later does not cover its cause.
    if (sError.isEmpty())
        sError = text + NameBytes::display(path) + QLatin1Char('\n') + reasonOf(err);
    return false;
}

bool ArchiveWriter::failArchive(struct archive *a, const QByteArray &shown)
{
    if (sError.isEmpty()) {
        // libarchive may have no text for an error; its errno value then supplies the reason.
        const char *reason = archive_error_string(a);
        sError = QStringLiteral("Unable to pack:\n") + NameBytes::display(shown) + QLatin1Char('\n')
                 + (reason ? QString::fromLocal8Bit(reason) : reasonOf(archive_errno(a)));
    }
    return false;
}

bool ArchiveWriter::configure(struct archive *a, Format format)
{
    int iResult = ARCHIVE_OK;
    const char *module = nullptr;
    switch (format) {
    case Format::Zip:
        iResult = archive_write_set_format_zip(a);
        module = "zip";
        break;
    case Format::SevenZip:
        iResult = archive_write_set_format_7zip(a);
        module = "7zip";
        break;
    default:
        // pax keeps long names, exact times and, where a name is not valid in the locale, its
        // bytes as they are (hdrcharset=BINARY).
        iResult = archive_write_set_format_pax_restricted(a);
        if (iResult == ARCHIVE_OK)
            iResult = format == Format::TarGz   ? archive_write_add_filter_gzip(a)
                      : format == Format::TarXz ? archive_write_add_filter_xz(a)
                                                : archive_write_add_filter_zstd(a);
        // Compressed output needs no padding to a whole tape block.
        archive_write_set_bytes_in_last_block(a, 1);
        break;
    }
    // Anything but ARCHIVE_OK ends here, even a warning; the level check below is laxer and lets
    // ARCHIVE_WARN pass.
    if (iResult != ARCHIVE_OK)
        return failArchive(a, QByteArray());
    if (iLevel < 0)
        return true;
    const QByteArray level = QByteArray::number(iLevel);
    // Zip and 7z compress inside the format, so the level is an option of that module; for a tar
    // it belongs to the filter, and module is still null.
    iResult
        = module
              ? archive_write_set_format_option(a, module, "compression-level", level.constData())
              : archive_write_set_filter_option(a, nullptr, "compression-level", level.constData());
    if (iResult < ARCHIVE_WARN) {
        sError = QStringLiteral("Compression level %1 is not possible for this format").arg(iLevel);
        return false;
    }
    return true;
}

bool ArchiveWriter::pack(const QList<QByteArray> &items, const QByteArray &archivePath)
{
    QByteArray dirPath, leaf;
    splitPath(archivePath, dirPath, leaf);
    const Format format = formatFor(leaf);
    if (format == Format::Unknown) {
        sError = QStringLiteral("Unknown archive type (use .zip, .7z, .tar.gz, .tar.xz or "
                                ".tar.zst):\n")
                 + NameBytes::display(archivePath);
        return false;
    }
    // The folder is held open to the end: creating, naming, replacing and removing all work
    // relative to this descriptor, even if the path comes to mean another folder meanwhile.
    UniqueFd dirfd = fsprim::openDirPath(dirPath);
    if (!dirfd.isValid())
        return fail(QStringLiteral("Unable to open folder:\n"), dirPath, errno);
    QByteArray temp;
    UniqueFd fd(fsprim::openUnnamed(dirfd.get(), 0666));
    // Where an unnamed file is refused, a temporary name next to the target takes its place. From
    // here on an empty temp means the file is unnamed, which place relies on too. Mode 0666 is cut
    // down by the umask, as for any new file.
    if (!fd.isValid() && fsprim::unnamedRefused(errno)) {
        const int at = dirfd.get();
        fd = UniqueFd(fsprim::makeTempAt(leaf, temp, [at](const char *name) {
            return ::openat(at, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        }));
    }
    if (!fd.isValid())
        return fail(QStringLiteral("Unable to create archive:\n"), archivePath, errno);
    struct archive *a = archive_write_new();
    pEntry = archive_entry_new();
    buffer.resize(kChunk);
    // The order matters: libarchive takes its format and filters before the output is opened. The
    // chain stops at the first failure, and the loop below then packs nothing.
    bool bOk = a && pEntry && configure(a, format)
               && (archive_write_open_fd(a, fd.get()) == ARCHIVE_OK || failArchive(a, archivePath));
    for (int i = 0; bOk && i < items.size(); ++i) {
        // An item is stored under its last component only: "/srv/docs/" goes in as "docs" and a
        // file in it as "docs/a.txt".
        QByteArray itemDir, itemLeaf;
        splitPath(items.at(i), itemDir, itemLeaf);
        UniqueFd parent = fsprim::openDirPath(itemDir);
        bOk = parent.isValid() ? addItem(a, parent.get(), itemLeaf, itemLeaf)
                               : fail(QStringLiteral("Unable to open folder:\n"), itemDir, errno);
    }
    // Closing writes the end of the archive (and all of a 7z); it must succeed before the name.
    if (a && archive_write_close(a) != ARCHIVE_OK && bOk)
        bOk = failArchive(a, archivePath);
    if (a)
        archive_write_free(a);
    archive_entry_free(pEntry);
    pEntry = nullptr;
    if (bOk && ::fsync(fd.get()) != 0)
        bOk = fail(QStringLiteral("Unable to write archive:\n"), archivePath, errno);
    // An abort that comes after the last block of data still keeps the archive from getting its
    // name.
    if (bOk && aborted()) {
        sError = QStringLiteral("Aborted");
        bOk = false;
    }
    if (bOk)
        bOk = place(fd.get(), temp, dirfd.get(), leaf, archivePath);
    // Once place has renamed the temporary file this finds nothing to remove; after a failure it
    // clears the leftover.
    if (!temp.isEmpty())
        ::unlinkat(dirfd.get(), temp.constData(), 0);
    // Some file systems report a failed write only on close, so even here the pack can fail, and
    // the name just given is taken away again.
    if (fd.reset() != 0 && bOk) {
        bOk = fail(QStringLiteral("Unable to write archive:\n"), archivePath, errno);
        ::unlinkat(dirfd.get(), leaf.constData(), 0);
    }
    // Flushing the folder makes the new name itself last through a crash; the earlier fsync
    // covered only the content.
    if (bOk)
        ::fsync(dirfd.get());
    return bOk;
}

// The finished archive gets its name; one already there is replaced only when the user says so,
// and then by a rename, so that it stays whole until the new one is.
bool ArchiveWriter::place(int fd, const QByteArray &temp, int dirfd, const QByteArray &leaf,
                          const QByteArray &shown)
{
    // Gives the archive a name that must still be free, by a link or by a rename that does not
    // replace. It serves twice: for the final name, and for the temporary one used when replacing.
    const auto make = [&](const char *name) {
        return temp.isEmpty() ? fsprim::linkUnnamed(fd, dirfd, name)
                              : fsprim::renameNoReplaceAt(dirfd, temp.constData(), dirfd, name);
    };
    if (make(leaf.constData()) == 0)
        return true;
    if (errno != EEXIST)
        return fail(QStringLiteral("Unable to create archive:\n"), shown, errno);
    const int iAnswer
        = pAsker ? pAsker->question(QStringLiteral("Replace file:\n") + NameBytes::display(shown))
                 : int(TransferAnswer::No);
    // Every other answer counts as a refusal, and so does having nobody to ask.
    if (iAnswer != int(TransferAnswer::Yes) && iAnswer != int(TransferAnswer::YesAll)) {
        sError = QStringLiteral("Not replaced:\n") + NameBytes::display(shown);
        return false;
    }
    // A link cannot take the place of an existing name, so the archive first gets a temporary name
    // in the same folder, and renameat then swaps it in as one step.
    QByteArray replacing;
    if (fsprim::makeTempAt(leaf, replacing, make) < 0)
        return fail(QStringLiteral("Unable to create archive:\n"), shown, errno);
    if (::renameat(dirfd, replacing.constData(), dirfd, leaf.constData()) != 0) {
        // Saved first, since unlinkat may change errno.
        const int err = errno;
        ::unlinkat(dirfd, replacing.constData(), 0);
        return fail(QStringLiteral("Unable to replace:\n"), shown, err);
    }
    return true;
}

bool ArchiveWriter::addItem(struct archive *a, int dirfd, const QByteArray &name,
                            const QByteArray &inside)
{
    if (aborted()) {
        sError = QStringLiteral("Aborted");
        return false;
    }
    struct stat st;
    UniqueFd file;
    if (!fsprim::statAt(dirfd, name.constData(), st))
        return fail(QStringLiteral("Unable to read:\n"), inside, errno);
    if (S_ISREG(st.st_mode)) {
        // The header tells what is read: the stat of the open file, not of the name before.
        file = UniqueFd(::openat(dirfd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file.isValid() || ::fstat(file.get(), &st) != 0)
            return fail(QStringLiteral("Unable to read:\n"), inside, errno);
    }
    // One entry object serves the whole recursion. That works because a folder's header is written
    // before its children refill the object; clearing keeps a link target of an earlier entry out
    // of this one.
    archive_entry_clear(pEntry);
    archive_entry_copy_pathname(pEntry, inside.constData());
    archive_entry_copy_stat(pEntry, &st);
    if (S_ISLNK(st.st_mode)) {
        QByteArray target;
        if (!fsprim::readLinkAt(dirfd, name.constData(), st.st_size, target))
            return fail(QStringLiteral("Unable to read link:\n"), inside, errno);
        archive_entry_copy_symlink(pEntry, target.constData());
    }
    // Only regular files are followed by data. A folder's stat has a size of its own, which would
    // announce bytes that never come.
    if (!S_ISREG(st.st_mode))
        archive_entry_set_size(pEntry, 0);
    if (archive_write_header(a, pEntry) < ARCHIVE_WARN)
        return failArchive(a, inside);
    ++llPacked;
    // The descriptor is valid for regular files only, so it also decides whether data follows the
    // header.
    if (file.isValid())
        return addData(a, file.get(), inside);
    if (!S_ISDIR(st.st_mode))
        return true;
    UniqueFd sub = fsprim::openDirAt(dirfd, name.constData());
    DIR *dir = sub.isValid() ? ::fdopendir(sub.get()) : nullptr;
    if (!dir)
        return fail(QStringLiteral("Unable to read folder:\n"), inside, errno);
    // The DIR now owns the descriptor and closedir closes it; without the release it would be
    // closed twice. The number stays usable for the children until then.
    const int subfd = sub.release();
    bool bOk = true;
    errno = 0;
    while (bOk) {
        const struct dirent *d = ::readdir(dir);
        if (!d) {
            if (errno != 0)
                bOk = fail(QStringLiteral("Unable to read folder:\n"), inside, errno);
            break;
        }
        if (fsprim::isDots(d->d_name))
            continue;
        const QByteArray child(d->d_name);
        bOk = addItem(a, subfd, child, inside + '/' + child);
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so what the child's work left there must be wiped.
        errno = 0;
    }
    ::closedir(dir);
    return bOk;
}

bool ArchiveWriter::addData(struct archive *a, int fd, const QByteArray &shown)
{
    for (;;) {
        // Checked before every block, so an abort waits for at most one read and write of up to
        // kChunk bytes, however large the file is.
        if (aborted()) {
            sError = QStringLiteral("Aborted");
            return false;
        }
        const ssize_t got = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("Unable to read:\n"), shown, errno);
        }
        if (got == 0)
            return true;
        if (archive_write_data(a, buffer.constData(), size_t(got)) < 0)
            return failArchive(a, shown);
        if (progressFn)
            progressFn(qint64(got));
    }
}
