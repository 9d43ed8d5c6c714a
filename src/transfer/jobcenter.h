// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef JOBCENTER_H
#define JOBCENTER_H

#include <map>
#include <memory>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include "desktopnotifier.h"
#include "jobqueue.h"

class JobAsker;
class JobsView;
class MProgress;
class PendingQuestions;
class QWidget;
struct TransferJob;

// The main window's jobs: the one JobQueue, the boxes each job asks through, the progress
// windows, the Jobs view, and the desktop notification when a job ends while the program's
// windows are in the background. Submitting returns at once.
class JobCenter : public QObject
{
    Q_OBJECT

public:
    // window: the main window, parent of the progress windows and the Jobs view.
    explicit JobCenter(QWidget *window);
    // Answers Abort to every question and waits for the jobs' threads.
    ~JobCenter() override;

    JobQueue &queue() { return jobQueue; }

    // Starts (or queues) the job and opens its progress window; returns the job's id.
    int submit(const TransferJob &job);
    // The job's progress window, opened (again) and raised; null once the job has ended.
    MProgress *showProgress(int iId);
    JobsView *showJobs();
    // The window of the job's pending questions, opened (again) and raised.
    PendingQuestions *showQuestions(int iId);
    MProgress *progressWindow(int iId) const;

    // "2 jobs, 41%" over the jobs not ended yet; empty when there are none.
    QString statusText() const;
    // With jobs still running, asks whether to abort them; true when the window may close.
    bool mayQuit(QWidget *parent);
    // The question mayQuit asks for iCount running jobs.
    static QString quitQuestion(int iCount);
    // The notification's title and text for an ended job.
    static QString notificationTitle(const JobStatus &status);

signals:
    // Something statusText() shows may have changed.
    void changed();

private:
    void ended(int iId);

    QWidget *pWindow;
    // Declared before the queue so that they outlive its jobs.
    std::map<int, std::unique_ptr<JobAsker>> askers;
    JobQueue jobQueue;
    QHash<int, QPointer<MProgress>> windows;
    QHash<int, QPointer<PendingQuestions>> questionWindows;
    QPointer<JobsView> pView;
    DesktopNotifier notifier;
};

#endif
