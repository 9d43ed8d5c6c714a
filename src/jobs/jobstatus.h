// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef JOBSTATUS_H
#define JOBSTATUS_H

#include <QMetaType>
#include <QString>
#include <QStringList>

#include "aglobal.h"
#include "joboutcome.h"
#include "transferjob.h"

// Waiting: everything else is done, and the job waits for the answers to its pending questions.
enum class JobState : int { Queued, Running, Paused, Asking, Waiting, Done, Failed, Aborted };

// What a view shows of one job of a JobQueue, taken at one moment; the outcome's counts are 0
// until the job has ended.
struct JobStatus : JobOutcome
{
    int iId = 0;
    JobState state = JobState::Queued;
    TransferOp op = TransferOp::Copy;
    // Not None for a job on an archive: then it, not op, says what the job does.
    ArchiveOp archive = ArchiveOp::None;
    QStringList slSources;
    QString csDestination;
    // Work units (one per entry plus the bytes of its data), and the entries reached.
    qint64 llDone = 0;
    qint64 llTotal = 0;
    qint64 llEntries = 0;
    // The entry being worked on, as the user knows it; the copy shares its data with the source.
    QString csPath;
    bool bSharing = false;
    // Over the last seconds; 0 when nothing moved. llRemainingMs is -1 while unknown.
    double dUnitsPerSec = 0;
    double dEntriesPerSec = 0;
    qint64 llRemainingMs = -1;
    // Parked items waiting for an answer (see JobQueue::pendingQuestions).
    int iPending = 0;

    bool hasEnded() const
    {
        return state == JobState::Done || state == JobState::Failed || state == JobState::Aborted;
    }
    // The state of a job that waits for its answers, as the Jobs view shows it.
    QString waitingText() const
    {
        return iPending == 1 ? QStringLiteral("waiting for 1 answer")
                             : QStringLiteral("waiting for %1 answers").arg(iPending);
    }
    int percent() const
    {
        return llTotal > 0 ? int(qBound<qint64>(0, llDone * 100 / llTotal, 100)) : 0;
    }
};

Q_DECLARE_METATYPE(JobState)

#endif
