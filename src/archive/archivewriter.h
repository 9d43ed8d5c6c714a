// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVEWRITER_H
#define ARCHIVEWRITER_H

#include <atomic>
#include <functional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "uniquefd.h"

struct archive;
struct archive_entry;
class TransferAsker;

// Packs files and folders into a new archive whose format the name's suffix chooses. The archive
// is written without a name (or under a hidden temporary one), flushed to the disk, and only
// then given its name: a failed or aborted pack leaves nothing that looks like an archive.
class ArchiveWriter
{
public:
    enum class Format { Unknown, Zip, SevenZip, TarGz, TarXz, TarZst };
    static Format formatFor(const QByteArray &name);

    // asker is asked before an existing file at the archive's name is replaced; without one it
    // is never replaced.
    explicit ArchiveWriter(TransferAsker *asker = nullptr);

    // 0 to 9 (zstd up to 19); below 0 the format's own default.
    void setLevel(int level) { iLevel = level; }
    void setAbortFlag(const std::atomic<bool> *abort) { pAbort = abort; }
    // Called after each block of a file's data with the bytes of that block.
    void setProgress(std::function<void(qint64 bytes)> progress)
    {
        progressFn = std::move(progress);
    }

    // items are paths; each goes into the archive under its own name, folders with all they
    // hold. Links are stored as links.
    bool pack(const QList<QByteArray> &items, const QByteArray &archivePath);

    const QString &error() const { return sError; }
    qint64 packed() const { return llPacked; }

private:
    bool configure(struct archive *a, Format format);
    bool addItem(struct archive *a, int dirfd, const QByteArray &name, const QByteArray &inside);
    bool addData(struct archive *a, int fd, const QByteArray &shown);
    bool place(int fd, const QByteArray &temp, int dirfd, const QByteArray &leaf,
               const QByteArray &shown);
    bool fail(const QString &text, const QByteArray &path, int err);
    bool failArchive(struct archive *a, const QByteArray &shown);
    bool aborted() const { return pAbort && pAbort->load(std::memory_order_relaxed); }

    TransferAsker *pAsker;
    int iLevel = -1;
    const std::atomic<bool> *pAbort = nullptr;
    std::function<void(qint64)> progressFn;
    struct archive_entry *pEntry = nullptr;
    QByteArray buffer;
    QString sError;
    qint64 llPacked = 0;
};

#endif
