// SPDX-License-Identifier: GPL-2.0-or-later
// A job's life: Queued until schedule() finds nothing it must wait for, then Running on its own
// thread; Paused while the engine is held at a check point, Asking while its asker has a question
// open, Waiting once a job that asks at the end has nothing left but its pending questions (it
// runs again as answers come in); at the end Done, Failed (some entry was given up on) or Aborted.
// A job aborted before it started ends at once. Every change is reported from the worker by a call
// queued to the queue's thread, so signals and the job list are only ever touched there.

#include "jobqueue.h"

#include <atomic>
#include <deque>
#include <sys/stat.h>
#include <utility>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include "archivejob.h"
#include "namebytes.h"
#include "questionpark.h"
#include "transferasker.h"
#include "transferengine.h"
#include "transferprogress.h"

namespace {

// The timer's period, so a running job adds ten samples a second, and kWindowMs keeps about the
// last fifty.
constexpr int kSampleMs = 100;
// Speed and remaining time are taken over this window, so that a slow file or a pause long
// gone does not weigh on them.
constexpr qint64 kWindowMs = 5000;

// The device an entry is on, or the nearest existing directory above it for one not made yet.
dev_t deviceOf(QByteArray path)
{
    struct stat st;
    while (!path.isEmpty()) {
        if (::stat(path.constData(), &st) == 0)
            return st.st_dev;
        // Drops the last component and tries again: "/mnt/new/file" becomes "/mnt/new", "/mnt",
        // then "/". A relative name without a slash, or a "/" that itself fails, becomes empty and
        // ends the loop.
        const int iSlash = path.lastIndexOf('/');
        path = iSlash > 0                       ? path.left(iSlash)
               : iSlash == 0 && path.size() > 1 ? QByteArray("/")
                                                : QByteArray();
    }
    // Jobs whose devices can't be found all get 0, so they compare equal in mayStart() and wait
    // for each other.
    return dev_t(0);
}

} // namespace

// One object plays all three roles the engine needs, so each call from the worker passes through
// here and can change the job's state on the way. The worker and the queue's thread share it:
// flags and counters are atomic, the lists and the waits belong to mutex, and outcome is handed
// over by the end of the thread.
struct JobQueue::JOB : public TransferProgress, public TransferAsker, public QuestionPark
{
    JOB(JobQueue &owner, int id, const TransferJob &what, TransferAsker &questions)
        : queue(owner)
        , iId(id)
        , job(what)
        , asker(questions)
    {
        // Only the first source is looked at, once, when the job is submitted. A delete has no
        // destination, so its source device fills both places and it matches other deletes on that
        // disk.
        devices.first = job.sources.isEmpty() ? dev_t(0) : deviceOf(job.sources.first());
        devices.second = job.op == TransferOp::Delete ? devices.first : deviceOf(job.destination);
    }

    bool isAborted() const override
    {
        // The check without the lock keeps this cheap for a job that is not paused, as it runs at
        // each check point. The flag is read again under the mutex because resume() may have come
        // in between.
        if (bPause.load(std::memory_order_relaxed)) {
            QMutexLocker locker(&mutex);
            if (bPause && !bAbort) {
                setState(JobState::Paused);
                // A wait can wake without cause, hence the loop. An abort ends it too, so a paused
                // job can be aborted without being resumed first.
                while (bPause && !bAbort)
                    resumed.wait(&mutex);
                setState(JobState::Running);
            }
        }
        return bAbort.load(std::memory_order_relaxed);
    }
    void abort() override { bAbort = true; }
    void setTotal(qint64 llUnits) override { llTotal = llUnits; }
    void addTotal(qint64 llUnits) override { llTotal += llUnits; }
    void addDone(qint64 llUnits) override { llDone.fetch_add(llUnits, std::memory_order_relaxed); }
    void showPath(const QString &path) override
    {
        // Each path shown counts as one entry reached; this is what the entries per second are
        // worked out from.
        llEntries.fetch_add(1, std::memory_order_relaxed);
        QMutexLocker locker(&pathMutex);
        csPath = path;
    }
    void showSharing() override { bSharing = true; }

    int question(const QString &text) override
    {
        return asking([&] { return asker.question(text); });
    }
    int replace(const QString &text, const QString &details) override
    {
        return asking([&] { return asker.replace(text, details); });
    }
    int warning(const QString &text) override
    {
        return asking([&] { return asker.warning(text); });
    }
    void note(const QString &text) override
    {
        asking([&] {
            asker.note(text);
            return 0;
        });
    }
    bool password(const QString &prompt, QByteArray &password) override
    {
        // asking() carries an int, so the bool travels as 1 or 0 and is turned back here.
        return asking([&] { return asker.password(prompt, password) ? 1 : 0; }) != 0;
    }

    void parked(const PendingQuestion &question) override
    {
        {
            // The lock ends before the signal is queued, and the item is in the list by then, so a
            // slot that calls pendingQuestions() finds it.
            QMutexLocker locker(&mutex);
            lstPending << question;
        }
        questionsChanged();
    }
    // The wait ends with an answer or an abort, both given under the mutex with a wake.
    QList<std::pair<int, PendingAnswer>> waitForAnswers() override
    {
        QMutexLocker locker(&mutex);
        // Answers given while the job was still busy are taken at once, without passing through
        // Waiting.
        if (lstAnswers.isEmpty() && !bAbort) {
            setState(JobState::Waiting);
            while (lstAnswers.isEmpty() && !bAbort)
                resumed.wait(&mutex);
            setState(JobState::Running);
        }
        // The exchange empties the list as it hands it over, so no answer is carried out twice.
        // After an abort the answers are left where they are and the caller gets an empty list.
        return bAbort ? QList<std::pair<int, PendingAnswer>>() : std::exchange(lstAnswers, {});
    }
    void questionsChanged() const
    {
        // The call holds the queue and the id, not the job, and has the queue as its context: it
        // runs on the queue's thread, and Qt drops it if the queue is destroyed first.
        JobQueue *pQueue = &queue;
        const int id = iId;
        QMetaObject::invokeMethod(
            pQueue, [pQueue, id] { emit pQueue->questionsChanged(id); }, Qt::QueuedConnection);
    }

    template<typename F>
    int asking(F f)
    {
        setState(JobState::Asking);
        const int iAnswer = f();
        setState(JobState::Running);
        return iAnswer;
    }

    void setState(JobState to) const
    {
        // Setting the state it already has emits nothing. The signal carries only the id, so a
        // slot reads the state as it is when the slot runs: after a quick Asking and back to
        // Running, both signals may find Running.
        if (state.exchange(to) == to)
            return;
        JobQueue *pQueue = &queue;
        const int id = iId;
        QMetaObject::invokeMethod(
            pQueue, [pQueue, id] { emit pQueue->stateChanged(id); }, Qt::QueuedConnection);
    }

    void run()
    {
        // Counts read by the queue's thread only after the queued finish() below.
        if (job.archive != ArchiveOp::None) {
            ArchiveJob archiveJob(job, *this, *this, bAbort);
            archiveJob.run();
            outcome.llItemsDone = archiveJob.done();
            outcome.llSkipped = archiveJob.skipped();
            outcome.llFailed = archiveJob.failed();
            outcome.llFiles = archiveJob.files();
            outcome.llDirs = archiveJob.dirs();
        } else {
            TransferEngine engine(job.op, job.sources, job.destination, *this, *this);
            // Both settings have to reach the engine before run(), which does the whole job in
            // this call.
            if (job.bDeleteAgreed)
                engine.agreeToDelete();
            if (job.bAskAtEnd)
                engine.parkQuestionsIn(*this);
            engine.run();
            outcome.llItemsDone = engine.doneCount();
            outcome.llSkipped = engine.skippedCount();
            outcome.llFailed = engine.failedCount();
            outcome.llIdentical = engine.identicalCount();
            outcome.llFiles = engine.files();
            outcome.llDirs = engine.dirs();
            outcome.bDeleteAll = engine.deleteAll();
            outcome.bIgnoreAll = engine.ignoreAll();
            outcome.bReplaceAll = engine.replaceAll();
        }
        // Posted last, when outcome is complete: finish() joins this thread before it reads the
        // counts, so they need no lock.
        JobQueue *pQueue = &queue;
        const int id = iId;
        QMetaObject::invokeMethod(
            pQueue, [pQueue, id] { pQueue->finish(id); }, Qt::QueuedConnection);
    }

    bool hasEnded() const
    {
        const JobState now = state;
        return now == JobState::Done || now == JobState::Failed || now == JobState::Aborted;
    }

    JobQueue &queue;
    const int iId;
    const TransferJob job;
    TransferAsker &asker;
    std::pair<dev_t, dev_t> devices;
    // Set from start() to finish(). It is null both before the start and after the end, so
    // bFinished is needed to tell a waiting job from an ended one.
    QThread *pThread = nullptr;
    bool bFinished = false;

    // Mutable, like the mutex and the condition, because the const isAborted() changes the state
    // while it holds a paused job.
    mutable std::atomic<JobState> state{JobState::Queued};
    std::atomic<bool> bAbort{false};
    std::atomic<bool> bPause{false};
    mutable QMutex mutex;
    mutable QWaitCondition resumed;
    std::atomic<qint64> llTotal{0};
    std::atomic<qint64> llDone{0};
    std::atomic<qint64> llEntries{0};
    std::atomic<bool> bSharing{false};
    mutable QMutex pathMutex;
    QString csPath;
    // Under the mutex: the parked items not answered yet, and the answers not carried out yet.
    QList<PendingQuestion> lstPending;
    QList<std::pair<int, PendingAnswer>> lstAnswers;
    JobOutcome outcome;

    // The queue's thread alone: (time, units, entries) of the last seconds.
    struct SAMPLE
    {
        qint64 llMs;
        qint64 llUnits;
        qint64 llEntries;
    };
    std::deque<SAMPLE> window;
    // -1 is no possible count, so the first sample is reported even when nothing has been done
    // yet.
    qint64 llReported = -1;
};

JobQueue::JobQueue(QObject *parent)
    : QObject(parent)
{
    clock.start();
    timer.setInterval(kSampleMs);
    connect(&timer, &QTimer::timeout, this, &JobQueue::sample);
}

JobQueue::~JobQueue()
{
    abortAll();
    // The finish() calls the workers post can no longer run here, so the threads are joined and
    // deleted directly. This must come before the jobs are destroyed, as run() uses them to its
    // end.
    for (const std::unique_ptr<JOB> &job : vJobs) {
        if (job->pThread) {
            job->pThread->wait();
            delete job->pThread;
        }
    }
}

int JobQueue::submit(const TransferJob &job, TransferAsker &asker)
{
    const int iId = iNextId++;
    vJobs.push_back(std::make_unique<JOB>(*this, iId, job, asker));
    // Announced before schedule(), so that a listener knows the job before its first stateChanged.
    emit jobAdded(iId);
    schedule();
    return iId;
}

JobQueue::JOB *JobQueue::find(int iId) const
{
    for (const std::unique_ptr<JOB> &job : vJobs) {
        if (job->iId == iId)
            return job.get();
    }
    return nullptr;
}

void JobQueue::pause(int iId)
{
    JOB *job = find(iId);
    if (!job || job->hasEnded())
        return;
    // The worker stops only at its next check point, and the state becomes Paused there, not here.
    QMutexLocker locker(&job->mutex);
    job->bPause = true;
}

void JobQueue::resume(int iId)
{
    JOB *job = find(iId);
    if (!job)
        return;
    // Changing the flag under the mutex keeps the wake from falling between the worker's test of
    // it and its wait, which would leave the job asleep.
    QMutexLocker locker(&job->mutex);
    job->bPause = false;
    job->resumed.wakeAll();
}

void JobQueue::abort(int iId)
{
    JOB *job = find(iId);
    if (!job || job->hasEnded())
        return;
    {
        QMutexLocker locker(&job->mutex);
        job->bAbort = true;
        job->resumed.wakeAll();
    }
    // Not started: nothing will report its end.
    if (!job->pThread)
        finish(iId);
}

void JobQueue::abortAll()
{
    // Every flag first: ending a job that never started schedules the others.
    QList<int> unstarted;
    for (const std::unique_ptr<JOB> &job : vJobs) {
        QMutexLocker locker(&job->mutex);
        job->bAbort = true;
        job->resumed.wakeAll();
        if (!job->pThread && !job->bFinished)
            unstarted << job->iId;
    }
    // Done from a list of ids, since finish() emits signals and a slot that submits a job would
    // change vJobs under the loop above.
    for (int iId : qAsConst(unstarted))
        finish(iId);
}

void JobQueue::moveUp(int iId)
{
    for (size_t i = 1; i < vJobs.size(); ++i) {
        if (vJobs[i]->iId == iId) {
            // Swaps with the direct neighbour, whatever its state: moving 3 up in 1, 2, 3 gives 1,
            // 3, 2. The first job stays where it is.
            std::swap(vJobs[i - 1], vJobs[i]);
            schedule();
            return;
        }
    }
}

void JobQueue::moveDown(int iId)
{
    // Written as i + 1 because size() - 1 would wrap round to a huge number for an empty list.
    for (size_t i = 0; i + 1 < vJobs.size(); ++i) {
        if (vJobs[i]->iId == iId) {
            std::swap(vJobs[i], vJobs[i + 1]);
            schedule();
            return;
        }
    }
}

int JobQueue::answer(int iId, const QList<int> &items, PendingAnswer answer)
{
    JOB *job = find(iId);
    if (!job || job->hasEnded())
        return 0;
    int iTaken = 0;
    {
        QMutexLocker locker(&job->mutex);
        const QSet<int> chosen(items.begin(), items.end());
        QList<PendingQuestion> kept;
        for (const PendingQuestion &question : qAsConst(job->lstPending)) {
            // An item counts only if it was named and takes this answer. With items 4 and 7 named
            // and only 4 accepting, 4 moves to lstAnswers, 7 stays pending and the result is 1.
            const bool bTakes = chosen.contains(question.iItem) && question.accepts(answer);
            iTaken += bTakes ? 1 : 0;
            // Abort ends the job at once, not after the work still to do.
            if (bTakes && answer != PendingAnswer::Abort)
                job->lstAnswers << std::make_pair(question.iItem, answer);
            else
                kept << question;
        }
        job->lstPending = kept;
        if (iTaken > 0)
            job->resumed.wakeAll();
    }
    // Outside the block above, because abort() locks the same mutex, which is not recursive.
    if (answer == PendingAnswer::Abort && iTaken > 0)
        abort(iId);
    else if (iTaken > 0)
        emit questionsChanged(iId);
    return iTaken;
}

QList<PendingQuestion> JobQueue::pendingQuestions(int iId) const
{
    const JOB *job = find(iId);
    if (!job)
        return {};
    QMutexLocker locker(&job->mutex);
    return job->lstPending;
}

void JobQueue::setParallel(bool bParallel)
{
    bAllowParallel = bParallel;
    schedule();
}

QList<int> JobQueue::jobs() const
{
    QList<int> ids;
    for (const std::unique_ptr<JOB> &job : vJobs)
        ids << job->iId;
    return ids;
}

int JobQueue::activeCount() const
{
    int iCount = 0;
    for (const std::unique_ptr<JOB> &job : vJobs)
        iCount += job->bFinished ? 0 : 1;
    return iCount;
}

JobStatus JobQueue::status(int iId) const
{
    JobStatus s;
    const JOB *job = find(iId);
    // An unknown id gives the default status, whose iId of 0 no job has, as ids start at 1.
    if (!job)
        return s;
    s.iId = iId;
    s.state = job->state;
    s.op = job->job.op;
    s.archive = job->job.archive;
    for (const QByteArray &source : job->job.sources)
        s.slSources << NameBytes::display(source);
    s.csDestination = NameBytes::display(job->job.destination);
    s.llDone = job->llDone;
    s.llTotal = job->llTotal;
    s.llEntries = job->llEntries;
    s.bSharing = job->bSharing;
    {
        QMutexLocker locker(&job->pathMutex);
        s.csPath = job->csPath;
    }
    {
        QMutexLocker locker(&job->mutex);
        s.iPending = job->lstPending.size();
    }
    if (job->window.size() >= 2) {
        const JOB::SAMPLE &first = job->window.front();
        const JOB::SAMPLE &last = job->window.back();
        // From 2,000,000 units at 1000 ms to 12,000,000 at 6000 ms is 2,000,000 a second. With
        // 18,000,000 units left, that makes 9000 ms remaining. Without movement the rate is 0 and
        // the remaining time stays at -1.
        const double dSeconds = double(last.llMs - first.llMs) / 1000.0;
        if (dSeconds > 0) {
            s.dUnitsPerSec = double(last.llUnits - first.llUnits) / dSeconds;
            s.dEntriesPerSec = double(last.llEntries - first.llEntries) / dSeconds;
        }
        if (s.dUnitsPerSec > 0)
            s.llRemainingMs
                = qint64(double(qMax<qint64>(0, s.llTotal - s.llDone)) / s.dUnitsPerSec * 1000.0);
    }
    // The worker fills outcome without a lock, so it is copied only once finish() has joined the
    // thread.
    if (job->bFinished)
        static_cast<JobOutcome &>(s) = job->outcome;
    return s;
}

// In queue order: a queued job never passes one queued before it, and without parallel jobs
// none starts beside a running job on the same devices.
void JobQueue::schedule()
{
    // Set by a queued job that has not ended, running or not, so queued jobs run one at a time
    // even when parallel jobs are allowed. With a queued job running, a job submitted to start at
    // once may pass a second queued one.
    bool bQueuedBefore = false;
    for (const std::unique_ptr<JOB> &job : vJobs) {
        const bool bWaiting = !job->pThread && !job->bFinished && !job->bAbort;
        if (bWaiting && !(job->job.bQueued && bQueuedBefore) && mayStart(*job))
            start(*job);
        if (job->job.bQueued && !job->bFinished)
            bQueuedBefore = true;
    }
}

bool JobQueue::mayStart(const JOB &job) const
{
    if (bAllowParallel)
        return true;
    for (const std::unique_ptr<JOB> &other : vJobs) {
        // A job keeps its thread while Paused, Asking or Waiting, so it holds its devices then
        // too.
        if (other->pThread && !other->bFinished && other->devices == job.devices)
            return false;
    }
    return true;
}

void JobQueue::start(JOB &job)
{
    // Set before the thread starts; afterwards it could overwrite a state the worker had already
    // reached.
    job.state = JobState::Running;
    JOB *pJob = &job;
    job.pThread = QThread::create([pJob] { pJob->run(); });
    job.window.clear();
    job.pThread->start();
    emit stateChanged(job.iId);
    if (!timer.isActive())
        timer.start();
}

void JobQueue::finish(int iId)
{
    JOB *job = find(iId);
    if (!job || job->bFinished)
        return;
    if (job->pThread) {
        // Posting this call was the worker's last step, so the wait is short.
        job->pThread->wait();
        delete job->pThread;
        job->pThread = nullptr;
    }
    job->bFinished = true;
    // What an aborted job left unanswered will never be carried out.
    bool bUnanswered = false;
    {
        QMutexLocker locker(&job->mutex);
        bUnanswered = !job->lstPending.isEmpty();
        job->lstPending.clear();
    }
    if (bUnanswered)
        emit questionsChanged(iId);
    // An abort outranks failures: a job with two failed entries is Failed, but Aborted if it was
    // also told to stop.
    job->state = job->bAbort                 ? JobState::Aborted
                 : job->outcome.llFailed > 0 ? JobState::Failed
                                             : JobState::Done;
    // sample() passes over ended jobs, so the last progress has to be reported here.
    emit progressed(iId);
    emit stateChanged(iId);
    emit jobFinished(iId);
    // The end may have freed the devices or the queue's turn that another job was waiting for.
    schedule();
}

void JobQueue::sample()
{
    const qint64 llNow = clock.elapsed();
    bool bAnyRunning = false;
    for (const std::unique_ptr<JOB> &job : vJobs) {
        if (!job->pThread || job->bFinished)
            continue;
        bAnyRunning = true;
        const qint64 llUnits = job->llDone;
        job->window.push_back(JOB::SAMPLE{llNow, llUnits, job->llEntries});
        // At least two samples stay, however old, so that a rate can still be worked out after a
        // late tick.
        while (job->window.size() > 2 && llNow - job->window.front().llMs > kWindowMs)
            job->window.pop_front();
        // Samples are taken even when nothing moves, which lets a paused job's rate sink to 0, but
        // the signal is sent only for a changed count.
        if (llUnits != job->llReported) {
            job->llReported = llUnits;
            emit progressed(job->iId);
        }
    }
    // start() sets the timer going again with the next job.
    if (!bAnyRunning)
        timer.stop();
}
