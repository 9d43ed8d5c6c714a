// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DIALOGFILESIZE_H
#define DIALOGFILESIZE_H

#include <atomic>
#include <deque>
#include <sys/types.h>
#include <vector>

#include <QDialog>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include "uniquefd.h"
#include "walkdir.h"
#include "workerthread.h"

class QTimerEvent;
class Ui_DialogFileSize;

// "Disk Usage": counts the folders, files and bytes below a path on a worker thread and shows
// the running totals every 10 ms.
class DialogFileSize : public QDialog
{
    Q_OBJECT

public:
    DialogFileSize(QWidget *parent, const QByteArray &path);
    ~DialogFileSize() override;

    void UpdateDisplay();

    // Shared with the worker: baPath (the bytes that are walked), csPath (as shown) and the
    // device are set before it starts, the counters are written only by the worker, the flag
    // only by this thread.
    QByteArray baPath;
    QString csPath;
    QString csDevice;
    std::atomic<qint64> llFolders{0};
    std::atomic<qint64> llFiles{0};
    std::atomic<qint64> llBytes{0};
    std::atomic<int> iRunning{1};
    int iTimer = 0;

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void isfinished();
    void on_pushButton_clicked();

private:
    void startWorker();

    WorkerThread workerThread;
    Ui_DialogFileSize *ui;
};

// The walk behind DialogFileSize. Lives on its own thread from StartWork() to finished().
class SizeWorkerClass : public QObject
{
    Q_OBJECT

public:
    explicit SizeWorkerClass(QWidget *dialog);

    void RecursiveSize(const QByteArray &path);

    DialogFileSize *pDialog;

signals:
    void finished();

public slots:
    void StartWork();

private:
    void compilePattern();
    bool isExcluded(const QByteArray &path) const;
    void walk(const QByteArray &path);
    bool enter(UniqueFd fd);
    bool leave();
    bool reopenFromTop(size_t iLevel);
    bool listEntries(WalkDir &dir);

    QRegularExpression reNoRecurse;
    bool bPattern = false;
    dev_t devRoot = 0;
    // The directories from the walk's top down to where it is; each holds the sub-directories
    // still to walk. They are known by device and inode too, so that a link back up is not
    // followed again.
    std::deque<WalkDir> stack;
    QSet<QPair<dev_t, ino_t>> setOnPath;
    // Where the walk is, for the "norecurse" pattern alone, and where each level begins in it.
    QByteArray baCurrent;
    std::vector<int> vLevelStarts;
};

#endif
