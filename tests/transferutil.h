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
#include "mprogress.h"
#include "namebytes.h"
#include "testutil.h"
#include "treeutil.h"

namespace transferutil {

// What a job left behind: the boxes it showed and its state when the dialog closed.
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

inline void snapshot(JOBRUN &run, const MProgress *dlg)
{
    run.llFiles = dlg->llFiles;
    run.llDirs = dlg->llDirs;
    run.llTotal = dlg->llTotal;
    run.llDone = dlg->llDone;
    run.iAbort = dlg->iAbort;
    run.iDeleteAll = dlg->iDeleteAll;
    run.iIgnoreAll = dlg->iIgnoreAll;
    run.iReplaceAll = dlg->iReplaceAll;
}

// Fills the hand-over globals and runs the dialog as the dispatcher does:
// new MProgress(parent, op)->exec(), never deleted by the caller.
inline JOBRUN runJob(QWidget *host, int op, const QList<QByteArray> &items, const QByteArray &base,
                     const QStringList &answers,
                     const std::function<void(QMessageBox *, MProgress *)> &hook = {})
{
    gslDragList = items;
    gsDropBase = base;
    const auto answerer = BoxAnswerer::inOrder(answers);
    JOBRUN run;
    QPointer<MProgress> dlg = new MProgress(host, op);
    if (hook)
        answerer->setHook(
            [&hook, &dlg](QWidget *box) { hook(qobject_cast<QMessageBox *>(box), dlg.data()); });
    MProgress *raw = dlg.data();
    QObject::connect(dlg.data(), &QDialog::finished, [&run, raw] { snapshot(run, raw); });
    dlg->exec();
    run.bReleased = QTest::qWaitFor([&dlg] { return dlg.isNull(); }, 30000);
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
