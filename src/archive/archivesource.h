// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVESOURCE_H
#define ARCHIVESOURCE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include "archiveentry.h"

struct archive;
struct archive_entry;

// An archive open for reading on a descriptor, its format found from its content. Each header is
// read under a bound of time and of input bytes, so that a damaged or hostile archive (a header
// that never ends, a loop of seeks) fails with a message instead of hanging its reader; the data
// of an entry is not bound here, only by the abort flag.
class ArchiveSource
{
public:
    static constexpr qint64 kHeaderMs = 10000;
    static constexpr qint64 kHeaderBytes = qint64(256) << 20;
    // A name or link target longer than this is no file name on any system.
    static constexpr int kMaxName = 65536;

    ArchiveSource();
    ~ArchiveSource();
    ArchiveSource(const ArchiveSource &) = delete;
    ArchiveSource &operator=(const ArchiveSource &) = delete;

    void setAbortFlag(const std::atomic<bool> *abort) { pAbort = abort; }
    // Asked for the password of an encrypted entry: first with "Password for" and the name, after
    // a password that did not fit with "Wrong password for" and the name. False gives up.
    using PasswordAsk = std::function<bool(const QString &prompt, QByteArray &password)>;
    void setPasswordAsk(PasswordAsk ask) { passwordAsk = std::move(ask); }

    // fd stays the caller's; it is read from its current start (offset 0). Without seeking, a
    // zip is read entry by entry from its start instead of through its central directory.
    bool open(int fd, bool bSeekable = true);
    // The next entry: 1, 0 at the end, -1 on an error (see error()). The data of the entry before
    // is skipped first.
    int next(ArchiveEntry &entry);
    // Reads the data of the current entry block by block; block gets false at the end. -1 on an
    // error.
    int readBlock(const void *&buffer, size_t &size, qint64 &offset);
    bool aborted() const { return pAbort && pAbort->load(std::memory_order_relaxed); }
    const QString &error() const { return sError; }
    QString formatName() const;
    // The name of the entry read last, as the archive stores it.
    const QByteArray &rawName() const { return sRawName; }

private:
    static ssize_t readCallback(struct archive *, void *self, const void **buffer);
    static int64_t skipCallback(struct archive *, void *self, int64_t request);
    static int64_t seekCallback(struct archive *, void *self, int64_t offset, int whence);
    static const char *passphraseCallback(struct archive *, void *self);
    bool overBound();
    bool skipData();
    void fail(const QString &text);
    void fillEntry(struct archive_entry *e, ArchiveEntry &entry);

    struct archive *pArchive = nullptr;
    int iFd = -1;
    std::vector<char> buffer;
    const std::atomic<bool> *pAbort = nullptr;
    PasswordAsk passwordAsk;
    QByteArray sPassword;
    int iPasswordAsked = 0;
    // The user gave no password once: no later entry asks again.
    bool bPasswordRefused = false;
    bool bInHeader = false;
    bool bInEntry = false;
    QElapsedTimer headerTimer;
    qint64 llHeaderBytes = 0;
    QString sBound;
    QString sError;
    QByteArray sRawName;
};

#endif
