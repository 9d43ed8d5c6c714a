// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobsview.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "jobqueue.h"
#include "mprogress.h"

namespace {

// Shows the queue's jobs as rows of a flat tree and turns clicks into queue calls or signals. A
// row holds no more than its texts and the job id stored under kIdRole; whatever acts on a job
// takes that id and asks the queue for the status anew. A new job or a move runs rebuild, which
// makes the rows again in queue order, while the other queue signals run refresh, which rewrites
// one row. The buttons follow the current row through updateButtons.
constexpr int kIdRole = Qt::UserRole;

} // namespace

JobsView::JobsView(JobQueue &jobs, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , queue(jobs)
    , pList(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("Jobs - ") + gsProduct);
    pList->setColumnCount(Columns);
    pList->setHeaderLabels({QStringLiteral("State"), QStringLiteral("Operation"),
                            QStringLiteral("Source"), QStringLiteral("Destination"),
                            QStringLiteral("Done"), QStringLiteral("Speed"),
                            QStringLiteral("Remaining")});
    pList->setRootIsDecorated(false);
    pList->setUniformRowHeights(true);
    pList->header()->setStretchLastSection(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pList);
    // Must come after the layout is installed, which it extends, and before rebuild, which ends in
    // updateButtons and so uses the button pointers set there.
    setupButtons();
    connect(&queue, &JobQueue::jobAdded, this, &JobsView::rebuild);
    connect(&queue, &JobQueue::stateChanged, this, &JobsView::refresh);
    connect(&queue, &JobQueue::progressed, this, &JobsView::refresh);
    connect(&queue, &JobQueue::questionsChanged, this, &JobsView::refresh);
    connect(pList, &QTreeWidget::currentItemChanged, this, &JobsView::updateButtons);
    connect(pList, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { emit progressWanted(item->data(0, kIdRole).toInt()); });
    // Brings in the jobs submitted before this view existed; jobAdded reports only later ones.
    rebuild();
    resize(900, 300);
}

void JobsView::setupButtons()
{
    auto *row = new QHBoxLayout;
    auto button = [this, row](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    pPause = button(QStringLiteral("&Pause"), "pushButton_Pause");
    pAbort = button(QStringLiteral("&Abort"), "pushButton_Abort");
    pProgress = button(QStringLiteral("Progress &window"), "pushButton_Progress");
    pUp = button(QStringLiteral("Move &up"), "pushButton_Up");
    pDown = button(QStringLiteral("Move &down"), "pushButton_Down");
    pAnswer = button(QStringLiteral("Answer &questions…"), "pushButton_Answer");
    row->addStretch();
    pParallel = new QCheckBox(QStringLiteral("Run jobs in &parallel"), this);
    pParallel->setObjectName(QStringLiteral("checkBox_Parallel"));
    // Set before toggled is connected below, so showing the queue's present setting does not send
    // it back to the queue.
    pParallel->setChecked(queue.parallel());
    row->addWidget(pParallel);
    // The cast holds because the constructor has already given this widget a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);

    connect(pPause, &QPushButton::clicked, this, [this] {
        const int iId = currentJob();
        // The queue's state at the moment of the click decides, not the caption, as the job can
        // also be paused from its progress window.
        if (queue.status(iId).state == JobState::Paused)
            queue.resume(iId);
        else
            queue.pause(iId);
    });
    connect(pAbort, &QPushButton::clicked, this, [this] { queue.abort(currentJob()); });
    connect(pProgress, &QPushButton::clicked, this, [this] { emit progressWanted(currentJob()); });
    connect(pUp, &QPushButton::clicked, this, [this] {
        queue.moveUp(currentJob());
        // The order of the rows changes only when they are made again; refresh would rewrite texts
        // in place.
        rebuild();
    });
    connect(pDown, &QPushButton::clicked, this, [this] {
        queue.moveDown(currentJob());
        rebuild();
    });
    connect(pAnswer, &QPushButton::clicked, this, [this] { emit answerQuestions(currentJob()); });
    connect(pParallel, &QCheckBox::toggled, &queue, &JobQueue::setParallel);
}

int JobsView::currentJob() const
{
    const QTreeWidgetItem *item = pList->currentItem();
    return item ? item->data(0, kIdRole).toInt() : 0;
}

void JobsView::setCurrentJob(int iId)
{
    // An id without a row leaves the current row as it is.
    if (QTreeWidgetItem *item = itemOf(iId))
        pList->setCurrentItem(item);
}

QString JobsView::stateText(JobState state)
{
    switch (state) {
    case JobState::Queued:
        return QStringLiteral("queued");
    case JobState::Running:
        return QStringLiteral("running");
    case JobState::Paused:
        return QStringLiteral("paused");
    // In the list this text appears for Asking only, since fill puts waitingText() in its place
    // for Waiting.
    case JobState::Asking:
    case JobState::Waiting:
        return QStringLiteral("waiting for answers");
    case JobState::Done:
        return QStringLiteral("done");
    case JobState::Failed:
        return QStringLiteral("failed");
    case JobState::Aborted:
        return QStringLiteral("aborted");
    }
    return QString();
}

QString JobsView::operationName(const JobStatus &status)
{
    // The archive operation goes first: op names the job only when archive is None.
    switch (status.archive) {
    case ArchiveOp::Extract:
        return QStringLiteral("Extract");
    case ArchiveOp::Pack:
        return QStringLiteral("Pack");
    case ArchiveOp::Test:
        return QStringLiteral("Test");
    case ArchiveOp::None:
        break;
    }
    switch (status.op) {
    case TransferOp::Delete:
        return QStringLiteral("Delete");
    case TransferOp::Copy:
    case TransferOp::CopyFileTo:
        return QStringLiteral("Copy");
    case TransferOp::Move:
    case TransferOp::MoveTo:
        return QStringLiteral("Move");
    }
    return QString();
}

QString JobsView::summaryText(const JobStatus &status)
{
    QString text = QStringLiteral("Done: %1, skipped: %2, failed: %3")
                       .arg(status.llItemsDone)
                       .arg(status.llSkipped)
                       .arg(status.llFailed);
    // With 12 done, 0 skipped, 1 failed and 3 identical the text is "Done: 12, skipped: 0, failed:
    // 1, identical, skipped: 3"; with 0 identical it ends after "failed: 1".
    if (status.llIdentical > 0)
        text += QStringLiteral(", identical, skipped: %1").arg(status.llIdentical);
    return text;
}

QString JobsView::doneText(const JobStatus &status)
{
    if (status.hasEnded())
        return summaryText(status);
    // The two-string arg fills %1 and %2 in one pass, which leaves %3 for the entry count.
    return QStringLiteral("%1 of %2, %3 files")
        .arg(FormatBytes(status.llDone), FormatBytes(status.llTotal))
        .arg(status.llEntries);
}

void JobsView::rebuild()
{
    // Read before clear(), which deletes the items; the id outlives them and finds the new row.
    const int iCurrent = currentJob();
    pList->clear();
    const QList<int> ids = queue.jobs();
    for (int iId : ids) {
        auto *item = new QTreeWidgetItem(pList);
        item->setData(0, kIdRole, iId);
        fill(item, queue.status(iId));
    }
    // With nothing selected before, the last job in queue order is taken: ids 4, 7, 5 select 5.
    setCurrentJob(iCurrent ? iCurrent : (ids.isEmpty() ? 0 : ids.last()));
    for (int column = 0; column < Columns; ++column)
        pList->resizeColumnToContents(column);
    // Called directly because an empty list makes no item current and so may send no signal.
    updateButtons();
}

void JobsView::refresh(int iId)
{
    if (QTreeWidgetItem *item = itemOf(iId))
        fill(item, queue.status(iId));
    if (iId == currentJob())
        updateButtons();
}

void JobsView::fill(QTreeWidgetItem *item, const JobStatus &status)
{
    item->setText(State, status.state == JobState::Waiting ? status.waitingText()
                                                           : stateText(status.state));
    item->setText(Operation, operationName(status));
    item->setText(Source, status.slSources.join(QStringLiteral(", ")));
    item->setText(Destination, status.op == TransferOp::Delete ? QString() : status.csDestination);
    item->setText(Done, doneText(status));
    // Speed and remaining time are shown only while the job runs; in other states both cells are
    // blanked, so no old figure stays behind.
    const bool bMoving = status.state == JobState::Running;
    item->setText(Speed, bMoving ? FormatBytes(qint64(status.dUnitsPerSec)) + QStringLiteral("/s")
                                 : QString());
    // Drops the leading word: "Remaining: 1:05" becomes "1:05", and the empty text for an unknown
    // time stays empty.
    item->setText(Remaining,
                  bMoving
                      ? MProgress::remainingText(status.llRemainingMs).section(QLatin1Char(' '), 1)
                      : QString());
}

void JobsView::updateButtons()
{
    const int iId = currentJob();
    const JobStatus status = queue.status(iId);
    // The id is tested as well, so that without a current row the buttons stay disabled whatever
    // the status says.
    const bool bLive = iId != 0 && !status.hasEnded();
    pPause->setEnabled(bLive);
    pPause->setText(status.state == JobState::Paused ? QStringLiteral("&Resume")
                                                     : QStringLiteral("&Pause"));
    pAbort->setEnabled(bLive);
    pProgress->setEnabled(bLive);
    const QList<int> ids = queue.jobs();
    // indexOf gives -1 for an id not in the list, so this test rules out both a missing job and
    // the first one.
    pUp->setEnabled(bLive && ids.indexOf(iId) > 0);
    // The test for >= 0 is needed here: a missing job's -1 + 1 = 0 would otherwise pass as below
    // the size. Of three jobs, those at 0 and 1 can move down.
    pDown->setEnabled(bLive && ids.indexOf(iId) >= 0 && ids.indexOf(iId) + 1 < ids.size());
    // Depends on the pending count alone, not on bLive, and hides the button instead of greying
    // it.
    pAnswer->setVisible(iId != 0 && status.iPending > 0);
}

QTreeWidgetItem *JobsView::itemOf(int iId) const
{
    for (int row = 0; row < pList->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = pList->topLevelItem(row);
        if (item->data(0, kIdRole).toInt() == iId)
            return item;
    }
    return nullptr;
}
