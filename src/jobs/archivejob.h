// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ARCHIVEJOB_H
#define ARCHIVEJOB_H

#include <atomic>

#include <QString>
#include <QStringList>

#include "transferjob.h"

class TransferAsker;
class TransferProgress;

// Runs one archive job of a JobQueue on its worker thread: an extraction, a pack or a test,
// asking through the job's asker (replace questions, passwords) and reporting through its
// progress, whose abort check points also hold a paused job. What went wrong with single entries
// (unsafe names, broken entries) is told once at the end, as one note.
class ArchiveJob
{
public:
    ArchiveJob(const TransferJob &job, TransferAsker &asker, TransferProgress &progress,
               const std::atomic<bool> &abort);

    void run();

    // Entries finished, passed over and given up on; files and folders among them.
    qint64 done() const { return llDone; }
    qint64 skipped() const { return llSkipped; }
    qint64 failed() const { return llFailed; }
    qint64 files() const { return llFiles; }
    qint64 dirs() const { return llDirs; }

private:
    void extract();
    void pack();
    void test();
    void countItems();
    void countAt(int dirfd, const char *name);
    void tell(QStringList lines, const QString &error);

    const TransferJob &job;
    TransferAsker &asker;
    TransferProgress &progress;
    const std::atomic<bool> &abort;
    qint64 llDone = 0;
    qint64 llSkipped = 0;
    qint64 llFailed = 0;
    qint64 llFiles = 0;
    qint64 llDirs = 0;
};

#endif
