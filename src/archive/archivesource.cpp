// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivesource.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "namebytes.h"

namespace {

// Also the most that one read callback adds to llHeaderBytes, so the header's byte bound is
// noticed in steps of up to 1 MiB.
constexpr size_t kReadChunk = 1048576;

QString fromLocal(const char *text)
{
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

// One buffer serves the whole job: readCallback() lends it to libarchive, which may use its bytes
// until it asks for the next block.
ArchiveSource::ArchiveSource()
    : buffer(kReadChunk)
{
}

ArchiveSource::~ArchiveSource()
{
    if (pArchive)
        archive_read_free(pArchive);
    // The password lives for this job only; its bytes do not stay behind in freed memory.
    sPassword.fill('\0');
}

// Formats and filters are named one by one: "all" would take any text for an mtree listing, and
// its lrzip, lzop and grzip filters run an outside program on whatever bytes look like theirs.
bool ArchiveSource::open(int fd, bool bSeekable)
{
    // Borrowed: reading starts at the descriptor's present offset, and nothing here closes it.
    iFd = fd;
    pArchive = archive_read_new();
    if (!pArchive) {
        fail(QStringLiteral("Out of memory"));
        return false;
    }
    archive_read_support_filter_bzip2(pArchive);
    archive_read_support_filter_compress(pArchive);
    archive_read_support_filter_gzip(pArchive);
    archive_read_support_filter_lz4(pArchive);
    archive_read_support_filter_lzip(pArchive);
    archive_read_support_filter_lzma(pArchive);
    archive_read_support_filter_rpm(pArchive);
    archive_read_support_filter_uu(pArchive);
    archive_read_support_filter_xz(pArchive);
    archive_read_support_filter_zstd(pArchive);
    archive_read_support_format_7zip(pArchive);
    archive_read_support_format_ar(pArchive);
    archive_read_support_format_cab(pArchive);
    archive_read_support_format_cpio(pArchive);
    archive_read_support_format_iso9660(pArchive);
    archive_read_support_format_lha(pArchive);
    archive_read_support_format_rar(pArchive);
    archive_read_support_format_rar5(pArchive);
    archive_read_support_format_tar(pArchive);
    archive_read_support_format_xar(pArchive);
    archive_read_support_format_zip(pArchive);
    // libarchive hands this pointer back to the read, skip and seek callbacks as self, so the
    // object must stay at its address while the handle lives.
    archive_read_set_callback_data(pArchive, this);
    archive_read_set_read_callback(pArchive, readCallback);
    archive_read_set_skip_callback(pArchive, skipCallback);
    // Without this callback libarchive can only go forwards, and a format that must seek, such as
    // 7z, cannot be read.
    if (bSeekable)
        archive_read_set_seek_callback(pArchive, seekCallback);
    archive_read_set_passphrase_callback(pArchive, this, passphraseCallback);
    // Opening already reads data to detect filters and format, so it runs under the same time and
    // byte bounds as an entry's header. The flag, clock and count must be set before the call.
    bInHeader = true;
    headerTimer.start();
    llHeaderBytes = 0;
    const bool bOpen = archive_read_open1(pArchive) == ARCHIVE_OK;
    bInHeader = false;
    if (!bOpen)
        fail(QString());
    return bOpen;
}

// Returns 1 with entry filled, 0 at the archive's end and -1 on failure with sError set. It first
// moves past the data of the entry before, so a caller may leave that data unread or read only
// part of it.
int ArchiveSource::next(ArchiveEntry &entry)
{
    if (aborted()) {
        fail(QStringLiteral("Aborted"));
        return -1;
    }
    // Skipping the entry before reads through its data in a compressed stream: that is bound by
    // the abort flag only, the header after it by the clock.
    if (bInEntry && !skipData()) {
        fail(QString());
        return -1;
    }
    struct archive_entry *e = nullptr;
    bInHeader = true;
    headerTimer.start();
    llHeaderBytes = 0;
    // Each entry starts its own count, so its first prompt does not speak of a wrong password.
    iPasswordAsked = 0;
    const int iResult = archive_read_next_header(pArchive, &e);
    bInHeader = false;
    if (iResult == ARCHIVE_EOF)
        return 0;
    // ARCHIVE_WARN still comes with a usable entry, so only results below it end the reading.
    if (iResult < ARCHIVE_WARN) {
        fail(QString());
        return -1;
    }
    bInEntry = true;
    fillEntry(e, entry);
    // Checked on the raw name, before "./" and closing slashes are taken off. The entry is already
    // filled at this point, but -1 tells the caller not to use it.
    if (sRawName.size() > kMaxName || entry.linkTarget.size() > kMaxName) {
        fail(QStringLiteral("Damaged archive: a name longer than %1 bytes").arg(kMaxName));
        return -1;
    }
    return 1;
}

// libarchive 3.6 fails to skip some entries of a solid 7z block ("Truncated 7-Zip file body")
// that it reads whole without complaint; a solid block is decompressed to skip it all the same,
// so reading the data through costs nothing more there.
bool ArchiveSource::skipData()
{
    if (archive_format(pArchive) != ARCHIVE_FORMAT_7ZIP)
        return archive_read_data_skip(pArchive) >= ARCHIVE_WARN;
    const void *data;
    size_t size;
    la_int64_t offset;
    int iResult;
    while ((iResult = archive_read_data_block(pArchive, &data, &size, &offset)) == ARCHIVE_OK) {
    }
    // A warning passes here, unlike in readBlock(), because the skipped data is thrown away and a
    // bad checksum in it harms nothing.
    return iResult == ARCHIVE_EOF || iResult == ARCHIVE_WARN;
}

void ArchiveSource::fillEntry(struct archive_entry *e, ArchiveEntry &entry)
{
    const char *name = archive_entry_pathname(e);
    // The first call gives null when the name cannot be expressed in the current locale; the UTF-8
    // form is then tried.
    if (!name)
        name = archive_entry_pathname_utf8(e);
    // The untouched name is kept for the length check, the password prompt and the closing slash
    // that marks a folder.
    sRawName = name ? QByteArray(name) : QByteArray();
    entry = ArchiveEntry();
    QByteArray clean = sRawName;
    // "././docs//" becomes "docs" and "./" becomes empty, while a lone "/" stays as it is.
    while (clean.startsWith("./"))
        clean.remove(0, 2);
    while (clean.size() > 1 && clean.endsWith('/'))
        clean.chop(1);
    entry.name = clean;
    entry.size = archive_entry_size_is_set(e) ? qint64(archive_entry_size(e)) : 0;
    entry.mode = archive_entry_mode(e);
    entry.uid = uid_t(archive_entry_uid(e));
    entry.gid = gid_t(archive_entry_gid(e));
    if (const char *owner = archive_entry_uname(e))
        entry.owner = owner;
    if (const char *group = archive_entry_gname(e))
        entry.group = group;
    entry.mtime = qint64(archive_entry_mtime(e));
    entry.mtimeNsec = archive_entry_mtime_nsec(e);
    entry.encrypted = archive_entry_is_encrypted(e);
    // Must come before the file type: a hard link may carry the type of a regular file and would
    // be listed as one. Its target names another entry, so it loses its leading "./" just as
    // entry.name does.
    if (const char *hard = archive_entry_hardlink(e)) {
        entry.type = ArchiveEntry::Type::Hardlink;
        entry.linkTarget = hard;
        while (entry.linkTarget.startsWith("./"))
            entry.linkTarget.remove(0, 2);
        return;
    }
    switch (archive_entry_filetype(e)) {
    case AE_IFDIR:
        entry.type = ArchiveEntry::Type::Directory;
        break;
    case AE_IFLNK:
        entry.type = ArchiveEntry::Type::Symlink;
        if (const char *target = archive_entry_symlink(e))
            entry.linkTarget = target;
        break;
    case AE_IFCHR:
    case AE_IFBLK:
        entry.type = ArchiveEntry::Type::Device;
        break;
    case AE_IFIFO:
        entry.type = ArchiveEntry::Type::Fifo;
        break;
    case AE_IFSOCK:
        entry.type = ArchiveEntry::Type::Socket;
        break;
    default:
        // With no special type given, "docs/" is a folder and "docs" a file. The raw name decides,
        // as entry.name has lost its slash.
        entry.type
            = sRawName.endsWith('/') ? ArchiveEntry::Type::Directory : ArchiveEntry::Type::File;
        break;
    }
}

// Returns 1 with a block, 0 at the end of the entry's data and -1 on failure. The block is
// libarchive's memory and holds only until the next call on the archive. Offsets can jump in a
// sparse file, so a writer must place each block by its offset rather than append it.
int ArchiveSource::readBlock(const void *&data, size_t &size, qint64 &offset)
{
    if (aborted()) {
        fail(QStringLiteral("Aborted"));
        return -1;
    }
    la_int64_t llOffset = 0;
    const int iResult = archive_read_data_block(pArchive, &data, &size, &llOffset);
    offset = qint64(llOffset);
    if (iResult == ARCHIVE_EOF)
        return 0;
    // A warning here is a checksum that does not match (zip's bad CRC): the data is wrong.
    if (iResult < ARCHIVE_OK) {
        fail(QString());
        return -1;
    }
    return 1;
}

QString ArchiveSource::formatName() const
{
    return pArchive ? fromLocal(archive_format_name(pArchive)) : QString();
}

bool ArchiveSource::overBound()
{
    // Only headers are bounded: an entry's data may rightly be large and slow, and is held by the
    // abort flag alone.
    if (!bInHeader)
        return false;
    if (headerTimer.elapsed() > kHeaderMs)
        sBound = QStringLiteral("Damaged archive: an entry header took over %1 s to read")
                     .arg(kHeaderMs / 1000);
    else if (llHeaderBytes > kHeaderBytes)
        sBound = QStringLiteral("Damaged archive: an entry header runs over %1 MiB")
                     .arg(kHeaderBytes >> 20);
    // sBound outlives the header phase so that fail() can name the real cause afterwards.
    return !sBound.isEmpty();
}

void ArchiveSource::fail(const QString &text)
{
    // The bound and the abort come first because a callback that stops for either leaves only
    // "stopped" as libarchive's error. Callers pass an empty text to get libarchive's own reason.
    if (!sBound.isEmpty())
        sError = sBound;
    else if (aborted())
        sError = QStringLiteral("Aborted");
    else if (!text.isEmpty())
        sError = text;
    else {
        const char *reason = pArchive ? archive_error_string(pArchive) : nullptr;
        sError = reason ? fromLocal(reason) : QStringLiteral("Not an archive that can be read");
    }
}

ssize_t ArchiveSource::readCallback(struct archive *a, void *self, const void **data)
{
    auto *source = static_cast<ArchiveSource *>(self);
    if (source->aborted() || source->overBound()) {
        // The callback must set an error itself, since -1 alone gives libarchive no reason to
        // report.
        archive_set_error(a, ECANCELED, "%s", "stopped");
        return -1;
    }
    ssize_t got;
    do
        got = ::read(source->iFd, source->buffer.data(), source->buffer.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int err = errno;
        archive_set_error(a, err, "%s", std::strerror(err));
        return -1;
    }
    // Counted in data as well, but zeroed before each header and compared only within one. Bytes
    // passed over by skipCallback() are not counted.
    source->llHeaderBytes += got;
    *data = source->buffer.data();
    // 0 tells libarchive that the file has ended.
    return got;
}

int64_t ArchiveSource::skipCallback(struct archive *, void *self, int64_t request)
{
    auto *source = static_cast<ArchiveSource *>(self);
    // Skipping nothing is no error: libarchive then turns to readCallback(), which reports the
    // stop.
    if (source->aborted() || source->overBound())
        return 0;
    // A pipe cannot skip: 0 makes libarchive read through instead.
    if (::lseek(source->iFd, request, SEEK_CUR) < 0)
        return 0;
    return request;
}

int64_t ArchiveSource::seekCallback(struct archive *a, void *self, int64_t offset, int whence)
{
    auto *source = static_cast<ArchiveSource *>(self);
    if (source->aborted() || source->overBound()) {
        archive_set_error(a, ECANCELED, "%s", "stopped");
        return ARCHIVE_FATAL;
    }
    const off_t result = ::lseek(source->iFd, offset, whence);
    if (result < 0) {
        const int err = errno;
        archive_set_error(a, err, "%s", std::strerror(err));
        return ARCHIVE_FATAL;
    }
    // libarchive expects the new position from the file's start, which is what lseek() returns for
    // any whence.
    return result;
}

// libarchive asks again after each password that did not decrypt the entry, until one does or
// none comes.
const char *ArchiveSource::passphraseCallback(struct archive *, void *self)
{
    auto *source = static_cast<ArchiveSource *>(self);
    // One refusal holds for the rest of this source, so an archive with many encrypted entries
    // does not ask again for each.
    if (!source->passwordAsk || source->bPasswordRefused || source->aborted())
        return nullptr;
    const QString name = NameBytes::display(source->sRawName);
    const QString prompt = (source->iPasswordAsked++ == 0 ? QStringLiteral("Password for ")
                                                          : QStringLiteral("Wrong password for "))
                           + name;
    // Overwritten before clear(), which may release the memory with the old password still in it.
    source->sPassword.fill('\0');
    source->sPassword.clear();
    // The time the user takes to answer is not the archive's.
    const bool bWasInHeader = source->bInHeader;
    source->bInHeader = false;
    const bool bGiven = source->passwordAsk(prompt, source->sPassword);
    source->bInHeader = bWasInHeader;
    // A header that was interrupted by the question gets its full kHeaderMs again from the answer
    // on.
    source->headerTimer.restart();
    source->bPasswordRefused = !bGiven;
    // The pointer is into sPassword, so it holds until the next question or the end of this
    // source.
    return bGiven ? source->sPassword.constData() : nullptr;
}
