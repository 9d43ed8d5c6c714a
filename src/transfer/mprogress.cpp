// SPDX-License-Identifier: GPL-2.0-or-later
// The progress dialog of one transfer job, and the worker that runs its TransferEngine:
//
//   connecting  myQuestion and myWarning are tied to the dialog with blocking queued connections.
//   running     the engine counts and then works, on the worker's thread; it reports progress and
//               asks through the worker, which is its TransferProgress and TransferAsker.
//   finished()  emitted exactly once, as the last act: the worker is deleted in its thread, the
//               thread quits, and the dialog closes and deletes itself.
//
// Questions: the worker emits myQuestion/myWarning and then waits on semAnswer. The dialog's slot
// only opens the box and returns; the box's answer goes into iAnswer and releases the semaphore.
// No nested event loop runs under the slot, so the dialog can be destroyed while a box is open:
// its destructor answers Abort itself, lets every later question return Abort unseen, and waits
// for the thread before any member goes.

#include "mprogress.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMutexLocker>
#include <QThread>
#include <QTimerEvent>

#include "aglobal.h"
#include "namebytes.h"
#include "transferengine.h"

#include "ui_mprogress.h"

namespace {

constexpr int kRetry = int(TransferAnswer::Retry);
constexpr int kIgnore = int(TransferAnswer::Ignore);
constexpr int kIgnoreAll = int(TransferAnswer::IgnoreAll);
constexpr int kAbort = int(TransferAnswer::Abort);
constexpr int kYes = int(TransferAnswer::Yes);
constexpr int kYesAll = int(TransferAnswer::YesAll);
constexpr int kNo = int(TransferAnswer::No);
constexpr int kNoAll = int(TransferAnswer::NoAll);
constexpr int kOlder = int(TransferAnswer::Older);
constexpr int kRename = int(TransferAnswer::Rename);

QString operationText(int op)
{
    switch (TransferOp(op)) {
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

QString sharingText(int op)
{
    return TransferOp(op) == TransferOp::Copy || TransferOp(op) == TransferOp::CopyFileTo
               ? QStringLiteral("Copying (data shared with the source):")
               : QStringLiteral("Moving (data shared with the source):");
}

// A box's buttons carry the standard roles and icons of what they do; IgnoreAll, Older and Rename,
// which have no standard button, accept like Ignore and Yes. Their texts are the job's own words.
struct BUTTON
{
    QMessageBox::StandardButton standard;
    const char *text;
    int iAnswer;
};

const BUTTON kQuestionButtons[] = {
    {QMessageBox::Yes, "Yes", kYes},
    {QMessageBox::YesToAll, "YesAll", kYesAll},
    {QMessageBox::No, "No", kNo},
    {QMessageBox::Abort, "Abort", kAbort},
};

const BUTTON kReplaceButtons[] = {
    {QMessageBox::Yes, "Yes", kYes},
    {QMessageBox::YesToAll, "YesAll", kYesAll},
    {QMessageBox::No, "No", kNo},
    {QMessageBox::NoToAll, "No to All", kNoAll},
    {QMessageBox::NoButton, "Older", kOlder},
    {QMessageBox::NoButton, "Rename", kRename},
    {QMessageBox::Abort, "Abort", kAbort},
};

const BUTTON kWarningButtons[] = {
    {QMessageBox::Retry, "Retry", kRetry},
    {QMessageBox::Ignore, "Ignore", kIgnore},
    {QMessageBox::NoButton, "IgnoreAll", kIgnoreAll},
    {QMessageBox::Abort, "Abort", kAbort},
};

const char kAnswerProperty[] = "quorvelAnswer";

// Abort has the reject role, which would make Escape and the title-bar close button answer Abort
// by accident; one of the buttons must be pressed.
class EscapeIgnorer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool bEscape
            = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
              && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        if (bEscape || event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

template<size_t N>
void addButtons(QMessageBox *box, const BUTTON (&buttons)[N])
{
    for (const BUTTON &b : buttons) {
        QAbstractButton *button = b.standard == QMessageBox::NoButton
                                      ? box->addButton(QString(), QMessageBox::AcceptRole)
                                      : box->addButton(b.standard);
        button->setText(QLatin1String(b.text));
        button->setProperty(kAnswerProperty, b.iAnswer);
    }
}

QMessageBox *newBox(const MProgress::BOX &request)
{
    static const QMessageBox::Icon icons[] = {QMessageBox::Question, QMessageBox::Question,
                                              QMessageBox::Warning, QMessageBox::Information};
    auto *box = new QMessageBox(icons[int(request.kind)], gsProduct, request.text);
    box->setInformativeText(request.details);
    switch (request.kind) {
    case MProgress::BoxKind::Question: {
        addButtons(box, kQuestionButtons);
        // A delete, or an overwrite that a full disk would leave half done, cannot be undone:
        // Return must not say Yes to it.
        const bool bDelete
            = request.text.startsWith(QLatin1String("Delete file:\n"))
              || request.text.startsWith(QLatin1String("Delete read-only file:\n"))
              || request.text.startsWith(QLatin1String("Overwrite the old file in place?"));
        box->setDefaultButton(bDelete ? QMessageBox::No : QMessageBox::Yes);
        break;
    }
    case MProgress::BoxKind::Replace:
        addButtons(box, kReplaceButtons);
        box->setDefaultButton(QMessageBox::Yes);
        break;
    case MProgress::BoxKind::Warning:
        addButtons(box, kWarningButtons);
        box->setDefaultButton(QMessageBox::Retry);
        break;
    case MProgress::BoxKind::Note:
        // Only acknowledged: Escape and the close button do that as well as OK.
        box->addButton(QMessageBox::Ok)->setProperty(kAnswerProperty, 0);
        box->setWindowModality(Qt::ApplicationModal);
        return box;
    }
    box->installEventFilter(new EscapeIgnorer(box));
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

} // namespace

MProgress::MProgress(QWidget *parent, int op, bool bAgreed)
    : QDialog(parent)
    , iOperation(op)
    , bDeleteAgreed(bAgreed)
    , iAbort(0)
    , iDeleteAll(0)
    , iIgnoreAll(0)
    , iReplaceAll(0)
    , iAnswer(0)
    , llFiles(0)
    , llDirs(0)
    , llTotal(1)
    , llDone(0)
    , llMsecs(1)
    , iTimer(0)
    , pClock(new QElapsedTimer)
    , ui(new Ui_MProgress)
{
    // setupUi makes pushButton the default button and attaches the slots by object name.
    ui->setupUi(this);
    csOperation = operationText(op);
    // Shown before the caller's exec(), which then no longer makes it modal; without this the
    // main window would take commands, and start a second job, while this one runs.
    setModal(true);
    show();
    iTimer = startTimer(100);
    pClock->start();
    startJob();
}

MProgress::~MProgress()
{
    killTimer(iTimer);
    endJob();
    delete pClock;
    delete ui;
}

void MProgress::startJob()
{
    auto *thread = new QThread;
    auto *worker = new ProgressWorker(this);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &ProgressWorker::StartWork);
    connect(worker, &ProgressWorker::finished, this, &MProgress::isfinished);
    connect(worker, &ProgressWorker::finished, worker, &QObject::deleteLater);
    connect(worker, &ProgressWorker::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    pThread = thread;
    thread->start(QThread::InheritPriority);
}

// The dialog is going away while its job may still run (the parent window was closed): stop the
// job, answer whatever it asks with Abort, and keep delivering its calls until the thread ended.
void MProgress::endJob()
{
    bClosing = true;
    iAbort = 1;
    if (pBox) {
        QObject::disconnect(pBox, nullptr, this, nullptr);
        delete pBox;
        answer(kAbort);
    }
    if (!pThread)
        return;
    // Harmless when the job still runs: the thread then ends as soon as StartWork returns.
    pThread->quit();
    while (!pThread->wait(10))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    delete pThread;
}

int MProgress::percentDone(qint64 llDoneUnits, qint64 llTotalUnits)
{
    if (llTotalUnits <= 0)
        return 0;
    const float fPercent = float(llDoneUnits) / float(llTotalUnits) * 100.0f;
    // Anything above 100 is refused by the bar; bounding it keeps the conversion defined.
    return int(qBound(0.0f, fPercent, 101.0f));
}

QString MProgress::speedText(qint64 llDoneUnits, qint64 llMsecsTotal)
{
    const float fSeconds = float(double(qMax<qint64>(llMsecsTotal, 1)) / 1000.0);
    const float fSpeed = float(llDoneUnits) / fSeconds / 1000000.0f;
    return QStringLiteral("Speed: ") + QString::number(double(fSpeed), 'f', 2)
           + QStringLiteral(" MBytes/sec");
}

void MProgress::isfinished()
{
    if (bClosing)
        return;
    close();
    // Deferred deletion waits for the caller's exec() to return when the job ends inside it.
    deleteLater();
}

void MProgress::on_pushButton_clicked()
{
    iAbort = 1;
}

void MProgress::myQuestion(const QString &csMessage)
{
    showBox(BOX{BoxKind::Question, csMessage, QString()});
}

void MProgress::myReplace(const QString &csMessage, const QString &csDetails)
{
    showBox(BOX{BoxKind::Replace, csMessage, csDetails});
}

void MProgress::myWarning(const QString &csMessage)
{
    showBox(BOX{BoxKind::Warning, csMessage, QString()});
}

void MProgress::myNote(const QString &csMessage)
{
    showBox(BOX{BoxKind::Note, csMessage, QString()});
}

void MProgress::showBox(const BOX &request)
{
    if (bClosing) {
        answer(kAbort);
        return;
    }
    if (pClock->isValid()) {
        llMsecs += pClock->elapsed();
        pClock->invalidate();
    }
    QMessageBox *box = newBox(request);
    connect(box, &QDialog::finished, this, [this, box] { boxAnswered(box); });
    pBox = box;
    box->show();
}

void MProgress::boxAnswered(QMessageBox *box)
{
    QAbstractButton *clicked = box->clickedButton();
    const int iCode = clicked ? clicked->property(kAnswerProperty).toInt() : kAbort;
    pBox = nullptr;
    box->deleteLater();
    pClock->start();
    answer(iCode);
}

void MProgress::answer(int iCode)
{
    iAnswer = iCode;
    semAnswer.release();
}

void MProgress::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != iTimer) {
        QDialog::timerEvent(event);
        return;
    }
    gmutexLock.lock();
    const QString csPath = csPathLine;
    gmutexLock.unlock();
    const qint64 llUnits = llDone;
    ui->label_Operation->setText(bSharing ? sharingText(iOperation) : csOperation);
    ui->label_Path->setText(csPath);
    ui->progressBar->setValue(percentDone(llUnits, llTotal));
    // While a box is open the clock is stopped: the speed is then taken over the time before.
    ui->label_Speed->setText(
        speedText(llUnits, llMsecs + (pClock->isValid() ? pClock->elapsed() : 0)));
}

ProgressWorker::ProgressWorker(QWidget *parent)
    : QObject(nullptr)
    , pDialog(static_cast<MProgress *>(parent))
{
    // Taken on the main thread while it creates the job, so the globals are never read
    // concurrently; the main thread may change them freely from here on.
    pEngine = std::make_unique<TransferEngine>(TransferOp(pDialog->iOperation), gslDragList,
                                               gsDropBase, *this, *this);
    if (pDialog->bDeleteAgreed)
        pEngine->agreeToDelete();
}

ProgressWorker::~ProgressWorker() = default;

void ProgressWorker::StartWork()
{
    connect(this, &ProgressWorker::myQuestion, pDialog, &MProgress::myQuestion,
            Qt::BlockingQueuedConnection);
    connect(this, &ProgressWorker::myReplace, pDialog, &MProgress::myReplace,
            Qt::BlockingQueuedConnection);
    connect(this, &ProgressWorker::myWarning, pDialog, &MProgress::myWarning,
            Qt::BlockingQueuedConnection);
    connect(this, &ProgressWorker::myNote, pDialog, &MProgress::myNote,
            Qt::BlockingQueuedConnection);
    pEngine->run();
    report();
    emit finished();
}

// The totals and the standing answers, for whoever looks at the dialog once the job is done.
void ProgressWorker::report()
{
    pDialog->llFiles = pEngine->files();
    pDialog->llDirs = pEngine->dirs();
    pDialog->iDeleteAll = pEngine->deleteAll() ? 1 : 0;
    pDialog->iIgnoreAll = pEngine->ignoreAll() ? 1 : 0;
    pDialog->iReplaceAll = pEngine->replaceAll() ? 1 : 0;
}

void ProgressWorker::RecursiveCount(const QString &path)
{
    pEngine->countPath(path);
    report();
}

void ProgressWorker::DeleteOneFile(const QString &path)
{
    pEngine->deleteOneFile(path);
}

void ProgressWorker::CopyOneFile(const QString &src, const QString &dst)
{
    pEngine->copyOneFile(src, dst);
}

void ProgressWorker::RecursiveDelete(const QString &path)
{
    pEngine->deletePath(path);
}

void ProgressWorker::RecursiveCopy(const QString &src, const QString &dst)
{
    pEngine->copyPath(src, dst);
}

bool ProgressWorker::isAborted() const
{
    return pDialog->iAbort != 0;
}

void ProgressWorker::abort()
{
    pDialog->iAbort = 1;
}

void ProgressWorker::setTotal(qint64 llUnits)
{
    pDialog->llTotal = llUnits;
}

void ProgressWorker::addTotal(qint64 llUnits)
{
    pDialog->llTotal += llUnits;
}

void ProgressWorker::addDone(qint64 llUnits)
{
    pDialog->llDone += llUnits;
}

void ProgressWorker::showPath(const QString &path)
{
    QMutexLocker locker(&gmutexLock);
    pDialog->csPathLine = path;
}

void ProgressWorker::showSharing()
{
    pDialog->bSharing = true;
}

int ProgressWorker::question(const QString &text)
{
    emit myQuestion(text);
    pDialog->semAnswer.acquire();
    return pDialog->iAnswer;
}

int ProgressWorker::replace(const QString &text, const QString &details)
{
    emit myReplace(text, details);
    pDialog->semAnswer.acquire();
    return pDialog->iAnswer;
}

int ProgressWorker::warning(const QString &text)
{
    emit myWarning(text);
    pDialog->semAnswer.acquire();
    return pDialog->iAnswer;
}

void ProgressWorker::note(const QString &text)
{
    emit myNote(text);
    pDialog->semAnswer.acquire();
}
