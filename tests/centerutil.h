// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef CENTERUTIL_H
#define CENTERUTIL_H

// Jobs submitted the way the panels submit them: through a JobCenter, whose progress windows
// and boxes belong to the host widget. Waiting is on the queue, never on a window.

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtTest>

#include "jobcenter.h"
#include "jobqueue.h"
#include "mprogress.h"
#include "namebytes.h"
#include "transferjob.h"

namespace centerutil {

inline TransferJob job(int op, const QList<QByteArray> &items, const QByteArray &base,
                       bool bAgreed = false)
{
    TransferJob job;
    job.op = TransferOp(op);
    job.sources = items;
    job.destination = base;
    job.bDeleteAgreed = bAgreed;
    return job;
}

inline TransferJob job(int op, const QStringList &items, const QString &base, bool bAgreed = false)
{
    return job(op, NameBytes::fromText(items), NameBytes::fromText(base), bAgreed);
}

// Every job of the center has ended and reported it.
inline bool waitForJobs(JobCenter &jobs, int iTimeoutMs = 30000)
{
    return QTest::qWaitFor([&jobs] { return jobs.queue().activeCount() == 0; }, iTimeoutMs);
}

inline bool waitForJob(JobCenter &jobs, int iId, int iTimeoutMs = 30000)
{
    return QTest::qWaitFor([&jobs, iId] { return jobs.queue().status(iId).hasEnded(); },
                           iTimeoutMs);
}

// Submits the job and waits until it has ended and its progress window has gone; the status
// it ended with. bReleased: the window went by itself.
inline JobStatus runJob(JobCenter &jobs, const TransferJob &job, bool *bReleased = nullptr,
                        int iTimeoutMs = 30000)
{
    const int iId = jobs.submit(job);
    QPointer<MProgress> window = jobs.progressWindow(iId);
    const bool bEnded = waitForJob(jobs, iId, iTimeoutMs);
    const bool bGone = QTest::qWaitFor([&window] { return window.isNull(); }, iTimeoutMs);
    if (bReleased)
        *bReleased = bEnded && bGone;
    return jobs.queue().status(iId);
}

// Holds the disk that dir is on with a job of its own: a copy of 2,000 files within dir, paused
// at once. Jobs between the same disks submitted meanwhile wait (without parallel jobs) in state
// Queued; the holder's job is aborted, leaving nothing, when the holder goes.
class DiskHolder
{
public:
    DiskHolder(JobCenter &center, const QString &dir)
        : jobs(center)
        , base(dir + QStringLiteral("/.holder"))
    {
        const QString source = base + QStringLiteral("/src");
        QDir().mkpath(source);
        QDir().mkpath(base + QStringLiteral("/dst"));
        for (int i = 0; i < 2000; ++i) {
            QFile file(source + QStringLiteral("/f%1").arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(100, 'h'));
        }
        iId = jobs.submit(job(int(TransferOp::Copy), {QFile::encodeName(source)},
                              QFile::encodeName(base + QStringLiteral("/dst"))));
        jobs.queue().pause(iId);
        bHeld = QTest::qWaitFor(
            [this] { return jobs.queue().status(iId).state == JobState::Paused; });
    }
    ~DiskHolder()
    {
        jobs.queue().abort(iId);
        waitForJob(jobs, iId);
        QDir(base).removeRecursively();
    }

    int id() const { return iId; }
    // Its job stands paused, holding the disk.
    bool held() const { return bHeld; }

private:
    JobCenter &jobs;
    const QString base;
    int iId = 0;
    bool bHeld = false;
};

} // namespace centerutil

#endif
