// SPDX-License-Identifier: GPL-2.0-or-later
#include "pendingquestions.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

#include "jobqueue.h"

#include "ui_pendingquestions.h"

namespace {

// Lists a job's pending questions and sends the user's answers to the queue. refresh copies the
// questions into lstShown and makes a row for each, tagged with its item number; that number links
// a row to its question, keeps the selection over a rebuild and tells the queue what is answered.
// updateButtons compares the selected numbers with lstShown. An answer changes no row here: the
// list follows when questionsChanged comes back. The queue may be destroyed first, so pQueue is
// tested before use.
enum Column {
    Source,
    Destination,
    SourceSize,
    SourceDate,
    DestinationSize,
    DestinationDate,
    Reason
};

QString sizeText(qint64 llSize)
{
    // A fixed locale makes 1234567 read "1,234,567 bytes" whatever the user's settings; a negative
    // size gives an empty cell.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return llSize < 0 ? QString() : english.toString(llSize) + QStringLiteral(" bytes");
}

// The dates as the replace question gives them; none for a side that could not be examined.
QString dateText(qint64 llSize, qint64 llModified)
{
    // The size decides here too, since it is the size, not the time, that marks a side as not
    // examined.
    if (llSize < 0)
        return QString();
    return QDateTime::fromSecsSinceEpoch(llModified)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

PendingQuestions::PendingQuestions(JobQueue &queue, int iJob, QWidget *parent)
    : QDialog(parent)
    , pQueue(&queue)
    , iJobId(iJob)
    , ui(new Ui_PendingQuestions)
{
    ui->setupUi(this);
    // Must precede refresh, which ends in updateButtons and walks lstButtons.
    setupButtons();
    connect(&queue, &JobQueue::questionsChanged, this, [this](int iId) {
        if (iId == iJobId)
            refresh();
    });
    connect(&queue, &JobQueue::stateChanged, this, [this](int iId) {
        if (iId == iJobId)
            showState();
    });
    connect(ui->treeQuestions, &QTreeWidget::itemSelectionChanged, this,
            &PendingQuestions::updateButtons);
    refresh();
}

PendingQuestions::~PendingQuestions()
{
    delete ui;
}

void PendingQuestions::setupButtons()
{
    // This table drives both the click handlers and the enabling, so an answer added here gets
    // both. Abort and Close stay out, as they do not depend on the rows.
    lstButtons = {{ui->pushButton_Replace, PendingAnswer::Replace},
                  {ui->pushButton_Skip, PendingAnswer::Skip},
                  {ui->pushButton_KeepBoth, PendingAnswer::KeepBoth},
                  {ui->pushButton_ReplaceOlder, PendingAnswer::ReplaceOlder},
                  {ui->pushButton_ReplaceSmaller, PendingAnswer::ReplaceSmaller},
                  {ui->pushButton_Retry, PendingAnswer::Retry}};
    for (const QPair<QPushButton *, PendingAnswer> &button : qAsConst(lstButtons)) {
        const PendingAnswer answer = button.second;
        connect(button.first, &QPushButton::clicked, this, [this, answer] { give(answer); });
    }
    // The whole job, whatever the rows chosen.
    connect(ui->pushButton_Abort, &QPushButton::clicked, this, [this] {
        if (pQueue)
            pQueue->abort(iJobId);
    });
    connect(ui->pushButton_Close, &QPushButton::clicked, this, &QDialog::close);
}

QString PendingQuestions::reasonOf(const PendingQuestion &question)
{
    if (question.bConflict)
        return QStringLiteral("Destination exists");
    // A lead ending in ":", the path, then the system's reason where there is one.
    QStringList lines = question.csText.split(QLatin1Char('\n'));
    // split returns at least one part even for an empty text, so there is a first line to take.
    QString lead = lines.takeFirst();
    if (lead.endsWith(QLatin1Char(':')))
        lead.chop(1);
    // The second line is the path, which the row shows in its own columns.
    if (!lines.isEmpty())
        lines.removeFirst();
    // "Cannot read:", a path and "Permission denied" on three lines become "Cannot read:
    // Permission denied"; without a third line only "Cannot read" is left.
    return lines.isEmpty() ? lead : lead + QStringLiteral(": ") + lines.join(QLatin1Char(' '));
}

// Rebuilt whole, keeping the rows chosen that are still there.
void PendingQuestions::refresh()
{
    // Taken before clear(), which removes the rows and the selection with them.
    const QList<int> chosen = chosenItems();
    lstShown = pQueue ? pQueue->pendingQuestions(iJobId) : QList<PendingQuestion>();
    QTreeWidget *tree = ui->treeQuestions;
    // Without this, clearing and selecting would run updateButtons on a half-filled tree;
    // showState at the end runs it once instead.
    const QSignalBlocker quiet(tree);
    tree->clear();
    for (const PendingQuestion &question : qAsConst(lstShown)) {
        auto *row = new QTreeWidgetItem(tree);
        row->setText(Source, question.csSource);
        row->setText(Destination, question.csDestination);
        row->setText(SourceSize, sizeText(question.llSourceSize));
        row->setText(SourceDate, dateText(question.llSourceSize, question.llSourceModified));
        row->setText(DestinationSize, sizeText(question.llDestinationSize));
        row->setText(DestinationDate,
                     dateText(question.llDestinationSize, question.llDestinationModified));
        row->setText(Reason, reasonOf(question));
        row->setData(Source, Qt::UserRole, question.iItem);
        // Works because the row was constructed into the tree; an item outside a tree cannot be
        // selected.
        row->setSelected(chosen.contains(question.iItem));
    }
    showState();
}

void PendingQuestions::showState()
{
    const JobStatus status = pQueue ? pQueue->status(iJobId) : JobStatus();
    QString text;
    // A queue that is gone counts as an ended job, whatever the default status above holds.
    if (!pQueue || status.hasEnded())
        text = QStringLiteral("The job has ended.");
    else if (status.state == JobState::Waiting)
        text = status.waitingText();
    else
        text = QStringLiteral("%1 pending; the job goes on with the others.").arg(status.iPending);
    ui->labelState->setText(text);
    // A change of state matters to the buttons too: once the job has ended they are all disabled
    // except Close.
    updateButtons();
}

// An answer is offered while one of the rows chosen takes it (a failure takes no Replace).
void PendingQuestions::updateButtons()
{
    const bool bOpen = pQueue && !pQueue->status(iJobId).hasEnded();
    const QList<int> items = chosenItems();
    const QSet<int> chosen(items.begin(), items.end());
    for (const QPair<QPushButton *, PendingAnswer> &button : qAsConst(lstButtons)) {
        // One accepting row is enough: with a conflict and a failure selected, Replace is enabled
        // for the sake of the conflict.
        bool bTaken = false;
        for (const PendingQuestion &question : qAsConst(lstShown))
            bTaken = bTaken || (chosen.contains(question.iItem) && question.accepts(button.second));
        button.first->setEnabled(bOpen && bTaken);
    }
    ui->pushButton_Abort->setEnabled(bOpen);
}

void PendingQuestions::give(PendingAnswer answer)
{
    // All selected items are sent, including any that do not take this answer.
    if (pQueue)
        pQueue->answer(iJobId, chosenItems(), answer);
}

QList<int> PendingQuestions::chosenItems() const
{
    QList<int> items;
    // No selection gives an empty list, for which updateButtons leaves the answer buttons
    // disabled.
    for (const QTreeWidgetItem *row : ui->treeQuestions->selectedItems())
        items << row->data(Source, Qt::UserRole).toInt();
    return items;
}
