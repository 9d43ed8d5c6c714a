// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MPROGRESS_H
#define MPROGRESS_H

#include <QDialog>
#include <QString>

#include "jobstatus.h"

class JobQueue;
class Ui_MProgress;

// The progress window of one job of a JobQueue: a view of it, filled from the queue's signals.
// Closing it (Escape, Close, the title bar) leaves the job running; Abort and Pause act on the
// job. It deletes itself when closed and closes when the job has ended.
class MProgress : public QDialog
{
    Q_OBJECT

public:
    MProgress(JobQueue &queue, int iId, QWidget *parent);
    ~MProgress() override;

    int jobId() const { return iJob; }
    JobStatus status() const;

    // The bar's value: llDone / llTotal in percent, truncated.
    static int percentDone(qint64 llDoneUnits, qint64 llTotalUnits);
    // The speed line for llDoneUnits work units over llMsecsTotal milliseconds.
    static QString speedText(qint64 llDoneUnits, qint64 llMsecsTotal);
    // "Remaining: 1:05", "Remaining: 2:01:05"; empty while unknown (llMs < 0).
    static QString remainingText(qint64 llMs);
    // "Copying:", "Moving (data shared with the source):" and the like.
    static QString operationText(const JobStatus &status);

private slots:
    void on_pushButton_clicked();
    void on_pushButton_Pause_clicked();
    void on_pushButton_Close_clicked();

private:
    void refresh(int iId);

    JobQueue &queue;
    const int iJob;
    Ui_MProgress *ui;
};

#endif
