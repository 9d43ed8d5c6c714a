// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef JOBQUEUE_H
#define JOBQUEUE_H

#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "jobstatus.h"
#include "pendingquestion.h"
#include "transferjob.h"

class TransferAsker;

// Runs transfer jobs, each on a thread of its own, and keeps every job of the program's run with
// its state. A job submitted to start begins at once; a queued one waits for the queued jobs
// before it. Either waits while another job runs on the same pair of devices (one disk is slower
// with two jobs at once), unless parallel jobs are allowed.
//
// Pausing is the engine blocking at its own abort check points, so a paused job writes nothing;
// aborting keeps the engine's guarantees (a final name never holds part of a file). Signals are
// emitted on the queue's thread; progress at most ten times a second.
class JobQueue : public QObject
{
    Q_OBJECT

public:
    explicit JobQueue(QObject *parent = nullptr);
    // Aborts every job and waits for its thread: each asker must then return soon.
    ~JobQueue() override;

    // asker: where the job's questions go, called on the job's thread; it must outlive the job.
    // Returns the job's id.
    int submit(const TransferJob &job, TransferAsker &asker);
    void pause(int iId);
    void resume(int iId);
    void abort(int iId);
    void abortAll();
    // Earlier or later in the queue: among the jobs waiting, the earlier starts first.
    void moveUp(int iId);
    void moveDown(int iId);
    // The answer for some of a job's pending questions, at any time: the job carries it out once
    // nothing else is left. Abort aborts the job. Items that do not take the answer (a failure
    // asked to be replaced) stay pending. Returns how many items took it.
    int answer(int iId, const QList<int> &items, PendingAnswer answer);

    void setParallel(bool bParallel);
    bool parallel() const { return bAllowParallel; }

    // Every job of this run, in queue order.
    QList<int> jobs() const;
    JobStatus status(int iId) const;
    // The items of a job set aside for an answer, in the order they were parked.
    QList<PendingQuestion> pendingQuestions(int iId) const;
    // Jobs not ended yet.
    int activeCount() const;

signals:
    void jobAdded(int iId);
    void stateChanged(int iId);
    void progressed(int iId);
    void jobFinished(int iId);
    // The job's pending questions changed: an item was parked or answered.
    void questionsChanged(int iId);

private:
    struct JOB;

    JOB *find(int iId) const;
    void schedule();
    bool mayStart(const JOB &job) const;
    void start(JOB &job);
    void finish(int iId);
    void sample();

    std::vector<std::unique_ptr<JOB>> vJobs;
    int iNextId = 1;
    bool bAllowParallel = false;
    QTimer timer;
    QElapsedTimer clock;
};

#endif
