// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobcenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "jobasker.h"
#include "jobsview.h"
#include "mprogress.h"
#include "pendingquestions.h"
#include "transferjob.h"

// Ties a job queue to its windows on the main thread: a submitted job gets a JobAsker for its
// questions and a progress window, which the asker's signal brings back when a question is due.
// Windows are remembered by job id through QPointers, so a deleted one reads as null and can be
// built anew. Queue signals are passed on as changed, and a job's end may also raise a
// notification.
JobCenter::JobCenter(QWidget *window)
    : QObject(window)
    , pWindow(window)
{
    connect(&jobQueue, &JobQueue::jobAdded, this, &JobCenter::changed);
    connect(&jobQueue, &JobQueue::progressed, this, &JobCenter::changed);
    connect(&jobQueue, &JobQueue::jobFinished, this, &JobCenter::ended);
}

JobCenter::~JobCenter()
{
    disconnect(&jobQueue, nullptr, this, nullptr);
    // Deleting a progress window takes an open box with it, which JobAsker answers with Abort.
    for (const QPointer<MProgress> &window : qAsConst(windows))
        delete window.data();
    delete pView.data();
    for (const QPointer<PendingQuestions> &window : qAsConst(questionWindows))
        delete window.data();
    // The panels' handlers may be half gone: the jobs' ends are told to no one now.
    jobQueue.blockSignals(true);
    // Wakes a job's thread that is waiting in ask() and makes its later questions return Abort at
    // once, so none waits for an event loop that no longer serves it.
    for (const auto &asker : askers)
        asker.second->close();
}

int JobCenter::submit(const TransferJob &job)
{
    auto asker = std::make_unique<JobAsker>();
    JobAsker *pAsker = asker.get();
    const int iId = jobQueue.submit(job, *pAsker);
    askers[iId] = std::move(asker);
    // The job may ask before this line runs, but the asker posts its box to this thread's event
    // loop, so the signal cannot be missed. It comes before the box is built, which lets
    // showProgress() supply the box's parent first.
    connect(pAsker, &JobAsker::asking, this, [this, iId] { showProgress(iId); });
    showProgress(iId);
    return iId;
}

MProgress *JobCenter::showProgress(int iId)
{
    const auto asker = askers.find(iId);
    // An asker stays in the map after its job ends, so finding one does not mean the job is
    // running.
    if (asker == askers.end() || jobQueue.status(iId).hasEnded())
        return nullptr;
    MProgress *window = windows.value(iId);
    // A closed window is only waiting to be deleted.
    if (!window || !window->isVisible()) {
        window = new MProgress(jobQueue, iId, pWindow);
        windows[iId] = window;
        asker->second->setWindow(window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

PendingQuestions *JobCenter::showQuestions(int iId)
{
    PendingQuestions *window = questionWindows.value(iId);
    if (!window) {
        window = new PendingQuestions(jobQueue, iId, pWindow);
        window->setAttribute(Qt::WA_DeleteOnClose);
        questionWindows[iId] = window;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

MProgress *JobCenter::progressWindow(int iId) const
{
    return windows.value(iId);
}

JobsView *JobCenter::showJobs()
{
    if (!pView) {
        pView = new JobsView(jobQueue, pWindow);
        connect(pView, &JobsView::progressWanted, this, &JobCenter::showProgress);
        connect(pView, &JobsView::answerQuestions, this, &JobCenter::showQuestions);
    }
    pView->show();
    pView->raise();
    pView->activateWindow();
    return pView;
}

// Sums the amounts instead of averaging percentages, so large jobs weigh more: 50 of 100 and 50 of
// 400 count as 100 of 500. Empty when no job is active.
QString JobCenter::statusText() const
{
    int iCount = 0;
    qint64 llDone = 0;
    qint64 llTotal = 0;
    for (int iId : jobQueue.jobs()) {
        const JobStatus status = jobQueue.status(iId);
        if (status.hasEnded())
            continue;
        ++iCount;
        llDone += status.llDone;
        llTotal += status.llTotal;
    }
    if (iCount == 0)
        return QString();
    JobStatus all;
    all.llDone = llDone;
    all.llTotal = llTotal;
    if (iCount == 1)
        return QStringLiteral("1 job, %1%").arg(all.percent());
    return QStringLiteral("%1 jobs, %2%").arg(iCount).arg(all.percent());
}

QString JobCenter::quitQuestion(int iCount)
{
    return iCount == 1
               ? QStringLiteral("1 job is still running. Abort it and quit?")
               : QStringLiteral("%1 jobs are still running. Abort them and quit?").arg(iCount);
}

bool JobCenter::mayQuit(QWidget *parent)
{
    const int iCount = jobQueue.activeCount();
    if (iCount == 0)
        return true;
    QMessageBox box(QMessageBox::Question, gsProduct, quitQuestion(iCount), QMessageBox::NoButton,
                    parent);
    QPushButton *quit = box.addButton(QStringLiteral("Abort and quit"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // Escape and the close button count as Cancel.
    if (box.clickedButton() != quit)
        return false;
    // Closed before the abort, so a job held up by an open question gets its answer and can go on
    // to stop.
    for (const auto &asker : askers)
        asker.second->close();
    jobQueue.abortAll();
    return true;
}

QString JobCenter::notificationTitle(const JobStatus &status)
{
    const QString what = JobsView::operationName(status);
    const QString source = status.slSources.size() == 1
                               ? status.slSources.first()
                               : QStringLiteral("%1 items").arg(status.slSources.size());
    // One arg() call fills all three places at once, so a source named "a%3.txt" keeps its "%3"
    // instead of having the state put there.
    return QStringLiteral("%1 %2: %3").arg(what, source, JobsView::stateText(status.state));
}

void JobCenter::ended(int iId)
{
    emit changed();
    // An active window of the application already shows the change, so only a user working
    // elsewhere is notified.
    if (QApplication::activeWindow())
        return;
    const JobStatus status = jobQueue.status(iId);
    notifier.notify(notificationTitle(status), JobsView::summaryText(status));
}
