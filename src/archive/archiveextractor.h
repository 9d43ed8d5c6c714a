// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVEEXTRACTOR_H
#define ARCHIVEEXTRACTOR_H

#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include "archiveentry.h"
#include "archivesource.h"
#include "uniquefd.h"

class TransferAsker;

// Extracts an archive into a destination folder with the transfer engine's promises: a file
// reaches its name only whole, nothing is replaced without asking, and the archive never writes
// outside the destination. Absolute names and names with "..", paths through a link, links
// pointing out of the destination, device nodes and set-uid/set-gid bits are refused or dropped,
// each with a line in summary().
class ArchiveExtractor
{
public:
    explicit ArchiveExtractor(TransferAsker &asker);
    ~ArchiveExtractor();

    void setAbortFlag(const std::atomic<bool> *abort) { pAbort = abort; }
    void setPasswordAsk(ArchiveSource::PasswordAsk ask) { passwordAsk = std::move(ask); }
    // Only these entries (names as the reader gives them) and what lies under those that are
    // folders; all when empty.
    void setSelection(const QList<QByteArray> &names);
    // Called after each block of a file's data with its name and the bytes written so far.
    void setProgress(std::function<void(const QByteArray &name, qint64 done)> progress)
    {
        progressFn = std::move(progress);
    }

    // Called once the headers are read, before anything is written, with the bytes of the files
    // to extract.
    void setExpanded(std::function<void(qint64 bytes)> expanded)
    {
        expandedFn = std::move(expanded);
    }

    // False when the job could not run or was aborted (error() says why); entries that failed
    // alone are counted and named in summary().
    bool extract(const QByteArray &archivePath, const QByteArray &destination);

    const QString &error() const { return sError; }
    const QStringList &summary() const { return lstSummary; }
    qint64 extracted() const { return llExtracted; }
    qint64 skipped() const { return llSkipped; }
    qint64 failed() const { return llFailed; }

private:
    enum class Choice { Write, Replace, Skip, Fail };
    struct PendingDir
    {
        QList<QByteArray> path;
        mode_t mode;
        struct timespec mtime;
    };

    bool selected(const QByteArray &name) const;
    bool enoughSpace(int archiveFd, int dirfd);
    void extractEntry(ArchiveSource &source, const ArchiveEntry &entry);
    int parentFd(const QList<QByteArray> &path, int &err);
    Choice mayReplace(int dirfd, QByteArray &leaf, const QByteArray &shown,
                      const ArchiveEntry &entry);
    template<typename F>
    bool placeEntry(int dirfd, QByteArray leaf, const QByteArray &shown, const ArchiveEntry &entry,
                    F make);
    void makeDir(const ArchiveEntry &entry, const QList<QByteArray> &path, int dirfd,
                 const QByteArray &shown);
    void writeFile(ArchiveSource &source, const ArchiveEntry &entry, int dirfd,
                   const QByteArray &leaf, const QByteArray &shown);
    bool copyData(ArchiveSource &source, const ArchiveEntry &entry, int fd,
                  const QByteArray &shown);
    void makeSymlink(const ArchiveEntry &entry, const QList<QByteArray> &path, int dirfd,
                     const QByteArray &shown);
    void makeHardlink(const ArchiveEntry &entry, int dirfd, const QByteArray &leaf,
                      const QByteArray &shown);
    void finishDirs();
    void line(const QString &text, const QByteArray &name);
    void failure(const QString &text, const QByteArray &name, int err);
    bool aborted() const
    {
        return bAbortAnswered || (pAbort && pAbort->load(std::memory_order_relaxed));
    }

    TransferAsker &asker;
    const std::atomic<bool> *pAbort = nullptr;
    ArchiveSource::PasswordAsk passwordAsk;
    std::function<void(const QByteArray &, qint64)> progressFn;
    std::function<void(qint64)> expandedFn;
    QList<QByteArray> lstSelection;
    UniqueFd destFd;
    // The folders of the last entry's path, open, each below the one before.
    QList<QByteArray> cachedPath;
    std::vector<UniqueFd> dirStack;
    QByteArray placedLeaf;
    bool bAbortAnswered = false;
    QVector<PendingDir> pendingDirs;
    QSet<QByteArray> madeDirs;
    bool bReplaceAll = false;
    bool bNoAll = false;
    bool bOlderAll = false;
    QString sError;
    QStringList lstSummary;
    qint64 llExtracted = 0;
    qint64 llSkipped = 0;
    qint64 llFailed = 0;
};

#endif
