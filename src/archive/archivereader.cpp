// SPDX-License-Identifier: GPL-2.0-or-later
#include "archivereader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

#include "archivesource.h"
#include "namebytes.h"
#include "uniquefd.h"

namespace {

// The implied folders before an entry: each parent of its name not seen yet.
void addImplied(const QByteArray &name, QSet<QByteArray> &seen,
                const std::function<void(ArchiveEntry &&)> &take)
{
    // For "a/b/c.txt" this yields "a", then "a/b", so a parent comes before its child; the last
    // component is left to the caller. A name that starts with a slash yields nothing, as its
    // first slash is at 0.
    int iSlash = name.indexOf('/');
    while (iSlash > 0) {
        const QByteArray folder = name.left(iSlash);
        if (!seen.contains(folder)) {
            seen.insert(folder);
            ArchiveEntry implied;
            implied.name = folder;
            implied.type = ArchiveEntry::Type::Directory;
            implied.mode = S_IFDIR | 0755;
            implied.implied = true;
            take(std::move(implied));
        }
        iSlash = name.indexOf('/', iSlash + 1);
    }
}

UniqueFd openArchive(const QByteArray &path, QString &error)
{
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid())
        error = QStringLiteral("Unable to open archive:\n%1\n%2")
                    .arg(NameBytes::display(path), QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}

} // namespace

ArchiveReader::ArchiveReader(QObject *parent)
    : QObject(parent)
{
    // entriesRead() is emitted on the worker thread, and a queued connection can only copy an
    // argument whose type is registered.
    qRegisterMetaType<QVector<ArchiveEntry>>();
}

ArchiveReader::~ArchiveReader()
{
    // The worker uses this object and its bStop, so it must have ended before they are destroyed.
    stop();
}

bool ArchiveReader::isArchive(const QByteArray &path)
{
    QString error;
    UniqueFd fd = openArchive(path, error);
    if (!fd.isValid())
        return false;
    // Read from its start first: a zip's first entry is at hand there, while the seeking reader
    // would read the central directory of all of them. A format that must seek gets its turn.
    for (const bool bSeekable : {false, true}) {
        // The first try has moved the file offset, so the second must rewind. A file that cannot
        // seek is refused here.
        if (::lseek(fd.get(), 0, SEEK_SET) < 0)
            return false;
        ArchiveSource source;
        ArchiveEntry entry;
        // A result of 0 counts too: an archive with no entries is still an archive.
        if (source.open(fd.get(), bSeekable) && source.next(entry) >= 0)
            return true;
    }
    return false;
}

bool ArchiveReader::list(const QByteArray &path, QVector<ArchiveEntry> &entries, QString &error,
                         const std::atomic<bool> *abort)
{
    entries.clear();
    return listInto(
        path, abort, [&entries](ArchiveEntry &&entry) { entries.append(std::move(entry)); }, error);
}

bool ArchiveReader::listInto(const QByteArray &path, const std::atomic<bool> *abort,
                             const std::function<void(ArchiveEntry &&)> &take, QString &error)
{
    UniqueFd fd = openArchive(path, error);
    if (!fd.isValid())
        return false;
    // Declared after fd, so destroyed before it: the source only borrows the descriptor.
    ArchiveSource source;
    // Set before open(), which already reads the file through callbacks that check for an abort.
    source.setAbortFlag(abort);
    if (!source.open(fd.get())) {
        error = source.error();
        return false;
    }
    QSet<QByteArray> seen;
    for (;;) {
        ArchiveEntry entry;
        const int iResult = source.next(entry);
        if (iResult == 0)
            return true;
        if (iResult < 0) {
            error = source.error();
            return false;
        }
        // The archive's own top folder: "./" arrives here as an empty name, "." unchanged.
        if (entry.name.isEmpty() || entry.name == ".")
            continue;
        addImplied(entry.name, seen, take);
        // Entries inside this folder then bring no implied one for it.
        if (entry.type == ArchiveEntry::Type::Directory)
            seen.insert(entry.name);
        take(std::move(entry));
    }
}

void ArchiveReader::start(const QByteArray &path)
{
    stop();
    // Reset only once stop() has waited for the earlier worker, which could otherwise miss its
    // order to stop and read on.
    bStop = false;
    pThread = QThread::create([this, path] {
        QVector<ArchiveEntry> batch;
        QElapsedTimer since;
        since.start();
        const auto flush = [this, &batch, &since] {
            if (!batch.isEmpty())
                emit entriesRead(batch);
            batch.clear();
            since.restart();
        };
        QString error;
        const bool bOk = listInto(
            path, &bStop,
            [&](ArchiveEntry &&entry) {
                batch.append(std::move(entry));
                // The clock is looked at only when an entry arrives, so a batch can wait longer
                // than kBatchMs while the archive yields nothing.
                if (batch.size() >= kBatchEntries || since.elapsed() >= kBatchMs)
                    flush();
            },
            error);
        // Hands over the last, partly filled batch before finished(), after a failure or a stop as
        // well.
        flush();
        emit finished(bOk, error);
    });
    pThread->start();
}

void ArchiveReader::stop()
{
    if (!pThread)
        return;
    bStop = true;
    // Blocks until the worker notices bStop, at the next entry or file read. Signals it has
    // already queued can still arrive afterwards.
    pThread->wait();
    delete pThread;
    pThread = nullptr;
}

bool ArchiveReader::isRunning() const
{
    // pThread stays set after the worker ends, until the next stop(), so the pointer alone does
    // not tell.
    return pThread && pThread->isRunning();
}
