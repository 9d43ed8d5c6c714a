// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef JOBUTIL_H
#define JOBUTIL_H

// Jobs for a JobQueue, the folders they work in, and waiting for their end on the queue's own
// signal. QtCore only.

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include "jobqueue.h"

namespace jobutil {

// Every entry, hidden ones (a copy's temporary names) too.
inline QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A new scratch folder for one test, holding an empty src (the jobs' sources) and dst (their
// destination).
inline bool makeSourceAndDestination(std::unique_ptr<QTemporaryDir> &tmp, QString &src,
                                     QString &dst)
{
    tmp = std::make_unique<QTemporaryDir>();
    if (!tmp->isValid())
        return false;
    src = tmp->filePath("src");
    dst = tmp->filePath("dst");
    return QDir().mkpath(src) && QDir().mkpath(dst);
}

inline TransferJob copyJob(const QStringList &sources, const QString &destination,
                           bool bQueued = false)
{
    TransferJob job;
    job.op = TransferOp::Copy;
    for (const QString &source : sources)
        job.sources << QFile::encodeName(source);
    job.destination = QFile::encodeName(destination);
    job.bQueued = bQueued;
    return job;
}

inline bool waitEnded(JobQueue &queue, int iId)
{
    QSignalSpy spy(&queue, &JobQueue::jobFinished);
    if (queue.status(iId).hasEnded())
        return true;
    for (int i = 0; i < 100 && !queue.status(iId).hasEnded(); ++i)
        spy.wait(100);
    return queue.status(iId).hasEnded();
}

inline bool setModified(const QString &path, time_t when)
{
    const struct timespec ts[2] = {{when, 0}, {when, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, 0) == 0;
}

inline time_t modifiedOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mtime : time_t(-1);
}

} // namespace jobutil

#endif
