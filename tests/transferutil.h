// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TRANSFERUTIL_H
#define TRANSFERUTIL_H

// Helpers of the transfer tests through the progress dialog: a runner for one job exactly as the
// dispatcher starts it, its message boxes answered in order from a script. The tree
// descriptions are in treeutil.h.

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include "aglobal.h"
#include "centerutil.h"
#include "mprogress.h"
#include "namebytes.h"
#include "testutil.h"
#include "treeutil.h"

namespace transferutil {

// What a job left behind: the boxes it showed and its state when it ended.
struct JOBRUN
{
    QStringList slTexts;
    QStringList slUnused;
    qint64 llFiles = -1;
    qint64 llDirs = -1;
    qint64 llTotal = -1;
    qint64 llDone = -1;
    int iAbort = -1;
    int iDeleteAll = -1;
    int iIgnoreAll = -1;
    int iReplaceAll = -1;
    bool bReleased = false;
};

inline void snapshot(JOBRUN &run, const JobStatus &status)
{
    run.llFiles = status.llFiles;
    run.llDirs = status.llDirs;
    run.llTotal = status.llTotal;
    run.llDone = status.llDone;
    run.iAbort = status.state == JobState::Aborted ? 1 : 0;
    run.iDeleteAll = status.bDeleteAll ? 1 : 0;
    run.iIgnoreAll = status.bIgnoreAll ? 1 : 0;
    run.iReplaceAll = status.bReplaceAll ? 1 : 0;
}

// Submits one job as the dispatcher does, to a JobCenter of host's, and waits for its end. The
// hook sees each box with the job's progress window.
inline JOBRUN runJob(QWidget *host, int op, const QList<QByteArray> &items, const QByteArray &base,
                     const QStringList &answers,
                     const std::function<void(QMessageBox *, MProgress *)> &hook = {})
{
    const auto answerer = BoxAnswerer::inOrder(answers);
    JOBRUN run;
    JobCenter jobs(host);
    int iId = 0;
    if (hook)
        answerer->setHook([&hook, &jobs, &iId](QWidget *box) {
            hook(qobject_cast<QMessageBox *>(box), jobs.progressWindow(iId));
        });
    TransferJob job = centerutil::job(op, items, base);
    iId = jobs.submit(job);
    QPointer<MProgress> window = jobs.progressWindow(iId);
    const bool bEnded = centerutil::waitForJob(jobs, iId);
    snapshot(run, jobs.queue().status(iId));
    run.bReleased = bEnded && QTest::qWaitFor([&window] { return window.isNull(); }, 30000);
    run.slTexts = answerer->texts();
    run.slUnused = answerer->unusedAnswers();
    return run;
}

inline JOBRUN runJob(QWidget *host, int op, const QStringList &items, const QString &base,
                     const QStringList &answers,
                     const std::function<void(QMessageBox *, MProgress *)> &hook = {})
{
    return runJob(host, op, NameBytes::fromText(items), NameBytes::fromText(base), answers, hook);
}

inline int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

inline QString labelText(QWidget *dlg, const char *name)
{
    auto *label = dlg->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no label>");
}

} // namespace transferutil

#endif
