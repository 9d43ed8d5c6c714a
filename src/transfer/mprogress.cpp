// SPDX-License-Identifier: GPL-2.0-or-later
#include "mprogress.h"

#include <QPushButton>

#include "jobqueue.h"

#include "ui_mprogress.h"

// Follows one job by its id and keeps no copy of its state. The queue's signals carry a job id;
// refresh drops those of other jobs, reads the status anew and fills the labels and the bar. The
// buttons only call the queue, so the window changes when the queue's signal comes back. The
// static text functions work on their arguments alone, which lets JobsView use remainingText
// without a progress window.
MProgress::MProgress(JobQueue &jobs, int iId, QWidget *parent)
    : QDialog(parent)
    , queue(jobs)
    , iJob(iId)
    , ui(new Ui_MProgress)
{
    // setupUi makes pushButton (Abort) the default button and attaches the slots by object name.
    ui->setupUi(this);
    // Closing destroys the object, so it must be created with new, and a pointer kept elsewhere
    // must cope with its going away, as QPointer does.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(&queue, &JobQueue::progressed, this, &MProgress::refresh);
    connect(&queue, &JobQueue::stateChanged, this, &MProgress::refresh);
    connect(&queue, &JobQueue::jobFinished, this, [this](int iId) {
        if (iId == iJob)
            close();
    });
    // Fills the window at once; a paused or queued job may send no signal for a long time.
    refresh(iJob);
}

MProgress::~MProgress()
{
    delete ui;
}

JobStatus MProgress::status() const
{
    return queue.status(iJob);
}

int MProgress::percentDone(qint64 llDoneUnits, qint64 llTotalUnits)
{
    // A total not known yet, or an empty job, reads as 0 and avoids dividing by zero.
    if (llTotalUnits <= 0)
        return 0;
    // The fraction is cut off on return: 2 of 3 units give 66.67 and so 66.
    const float fPercent = float(llDoneUnits) / float(llTotalUnits) * 100.0f;
    // Anything above 100 is refused by the bar; bounding it keeps the conversion defined.
    return int(qBound(0.0f, fPercent, 101.0f));
}

QString MProgress::speedText(qint64 llDoneUnits, qint64 llMsecsTotal)
{
    // At least 1 ms is assumed, so a time of 0 cannot divide by zero.
    const float fSeconds = float(double(qMax<qint64>(llMsecsTotal, 1)) / 1000.0);
    // Counts a megabyte as 1,000,000: 5,000,000 units in 2000 ms read 2.50.
    const float fSpeed = float(llDoneUnits) / fSeconds / 1000000.0f;
    return QStringLiteral("Speed: ") + QString::number(double(fSpeed), 'f', 2)
           + QStringLiteral(" MBytes/sec");
}

QString MProgress::remainingText(qint64 llMs)
{
    if (llMs < 0)
        return QString();
    // Rounds up, so 1 ms left still shows 0:01 and only 0 shows 0:00.
    const qint64 llSeconds = (llMs + 999) / 1000;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg(llSeconds / 60 % 60)
                                       .arg(llSeconds % 60, 2, 10, QLatin1Char('0'));
    if (llSeconds < 3600)
        return QStringLiteral("Remaining: ") + minutesSeconds;
    // Minutes are padded only behind an hour: 7265 s gives "1:05", then "01:05", and so "2:01:05".
    return QStringLiteral("Remaining: %1:%2")
        .arg(llSeconds / 3600)
        .arg(minutesSeconds.rightJustified(5, QLatin1Char('0')));
}

QString MProgress::operationText(const JobStatus &status)
{
    switch (status.archive) {
    case ArchiveOp::Extract:
        return QStringLiteral("Extracting:");
    case ArchiveOp::Pack:
        return QStringLiteral("Packing:");
    case ArchiveOp::Test:
        return QStringLiteral("Testing:");
    case ArchiveOp::None:
        break;
    }
    const bool bCopy = status.op == TransferOp::Copy || status.op == TransferOp::CopyFileTo;
    if (status.bSharing)
        return bCopy ? QStringLiteral("Copying (data shared with the source):")
                     : QStringLiteral("Moving (data shared with the source):");
    switch (status.op) {
    case TransferOp::Delete:
        return QStringLiteral("Deleting:");
    case TransferOp::Copy:
        return QStringLiteral("Copying:");
    case TransferOp::Move:
    case TransferOp::MoveTo:
        return QStringLiteral("Moving:");
    default:
        return QString();
    }
}

void MProgress::on_pushButton_clicked()
{
    // The window stays open here; it closes when jobFinished arrives for this job.
    queue.abort(iJob);
}

void MProgress::on_pushButton_Pause_clicked()
{
    if (queue.status(iJob).state == JobState::Paused)
        queue.resume(iJob);
    else
        queue.pause(iJob);
}

void MProgress::on_pushButton_Close_clicked()
{
    close();
}

void MProgress::refresh(int iId)
{
    if (iId != iJob)
        return;
    const JobStatus status = queue.status(iJob);
    ui->label_Operation->setText(operationText(status));
    ui->label_Path->setText(status.csPath);
    ui->progressBar->setValue(percentDone(status.llDone, status.llTotal));
    // The rate is already per second, so it is passed as the work of 1000 ms.
    ui->label_Speed->setText(speedText(qint64(status.dUnitsPerSec), 1000));
    const bool bPaused = status.state == JobState::Paused;
    // Paused, Queued and Waiting take the place of the time; the other states show it, or nothing
    // while it is unknown.
    ui->label_Remaining->setText(bPaused                            ? QStringLiteral("Paused")
                                 : status.state == JobState::Queued ? QStringLiteral("Queued")
                                 : status.state == JobState::Waiting
                                     ? status.waitingText()
                                     : remainingText(status.llRemainingMs));
    ui->pushButton_Pause->setText(bPaused ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
}
