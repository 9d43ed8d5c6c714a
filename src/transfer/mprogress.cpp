// A transfer job is a small state machine that ProgressWorker::StartWork runs on its own thread:
//
//   connecting  myQuestion and myWarning are tied to the dialog with blocking queued connections;
//               the path line becomes "Counting...".
//   counting    every item is walked with lstat into llFiles, llDirs and llTotal. A Move only
//               looks at the items themselves: its total is the number of items anyway, and a
//               rename never descends. An abort here goes straight to finished().
//   operation   Delete, Copy, Move or CopyFileTo, item by item. Every step tests iAbort first;
//               every failure and every question waits for the user's answer (below).
//   finished()  emitted exactly once, as the last act: the worker is deleted in its thread, the
//               thread quits, and the dialog closes and deletes itself.
//
// Copies: a regular file's data go in 1 MiB chunks, inside the kernel where possible; a sparse
// source gives only its data extents, so its copy keeps the holes. A replaced destination stays
// whole until its replacement is complete under a temporary name beside it, which then takes
// its name. Pipes, sockets and devices are made anew and never opened. Below the job's items,
// paths are the directory entries' own bytes; text is only for showing them.
//
// Questions: the worker emits myQuestion/myWarning and then waits on semAnswer. The dialog's slot
// only opens the box and returns; the box's answer goes into iAnswer and releases the semaphore.
// No nested event loop runs under the slot, so the dialog can be destroyed while a box is open:
// its destructor answers Abort itself, lets every later question return Abort unseen, and waits
// for the thread before any member goes.

#include "mprogress.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdio.h>
#include <unistd.h>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>
#include <QTimerEvent>

#include "aglobal.h"

#include "ui_mprogress.h"

namespace {

constexpr int kRetry = int(TransferAnswer::Retry);
constexpr int kIgnore = int(TransferAnswer::Ignore);
constexpr int kIgnoreAll = int(TransferAnswer::IgnoreAll);
constexpr int kAbort = int(TransferAnswer::Abort);
constexpr int kYes = int(TransferAnswer::Yes);
constexpr int kYesAll = int(TransferAnswer::YesAll);
constexpr int kNo = int(TransferAnswer::No);

constexpr int kChunk = 1048576;
constexpr int kLinkBuffer = 1024;
constexpr int kStartOver = -2;
constexpr int kTempTries = 100;

QString operationText(int op)
{
    switch (TransferOp(op)) {
    case TransferOp::Delete:
        return QStringLiteral("Deleting:");
    case TransferOp::Copy:
        return QStringLiteral("Copying:");
    case TransferOp::Move:
        return QStringLiteral("Moving:");
    default:
        return QString();
    }
}

// The four standard buttons of a box, relabelled, and what each means for a question or warning.
int answerFor(QMessageBox::StandardButton button, bool bQuestion)
{
    switch (button) {
    case QMessageBox::Reset:
        return bQuestion ? kYesAll : kIgnore;
    case QMessageBox::Apply:
        return bQuestion ? kNo : kIgnoreAll;
    case QMessageBox::Discard:
        return kAbort;
    default:
        return bQuestion ? kYes : kRetry;
    }
}

QMessageBox *newBox(const QString &csMessage, bool bQuestion)
{
    auto *box = new QMessageBox(QMessageBox::Warning, gsProduct, csMessage,
                                QMessageBox::Help | QMessageBox::Reset | QMessageBox::Apply
                                    | QMessageBox::Discard);
    box->button(QMessageBox::Help)
        ->setText(bQuestion ? QStringLiteral("Yes") : QStringLiteral("Retry"));
    box->button(QMessageBox::Reset)
        ->setText(bQuestion ? QStringLiteral("YesAll") : QStringLiteral("Ignore"));
    box->button(QMessageBox::Apply)
        ->setText(bQuestion ? QStringLiteral("No") : QStringLiteral("IgnoreAll"));
    box->button(QMessageBox::Discard)->setText(QStringLiteral("Abort"));
    box->setDefaultButton(QMessageBox::Help);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

// For the calls whose failure changes nothing: glibc may mark them warn_unused_result.
void ignoreResult(int) {}

// lstat of a directory entry, relative to the open directory: no path walk per entry.
bool statEntry(DIR *dir, const char *name, struct stat &st)
{
    return ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isDots(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Date and size of one side of the replace question.
QString stampOf(const struct stat &st)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QDateTime::fromSecsSinceEpoch(st.st_mtime)
               .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
           + QLatin1Char(' ') + english.toString(qlonglong(st.st_size)) + QStringLiteral(" bytes");
}

QString replaceText(const QString &src, const struct stat &stSrc, const QString &dst,
                    const struct stat &stDst)
{
    return QStringLiteral("Replace file:\n") + dst + QLatin1Char('\n') + stampOf(stDst)
           + QStringLiteral("\n\nWith file:\n") + src + QLatin1Char('\n') + stampOf(stSrc);
}

// The whole target, however long: the buffer grows until readlink leaves room to spare.
bool readLinkTarget(const char *path, off_t llSizeHint, QByteArray &target)
{
    int iSize = int(qBound<off_t>(kLinkBuffer, llSizeHint + 1, 1 << 20));
    for (;;) {
        std::vector<char> buffer(static_cast<size_t>(iSize));
        const ssize_t n = ::readlink(path, buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n < iSize) {
            target = QByteArray(buffer.data(), int(n));
            return true;
        }
        if (iSize >= (1 << 24)) {
            errno = ENAMETOOLONG;
            return false;
        }
        iSize *= 2;
    }
}

bool isSpecial(mode_t mode)
{
    return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode);
}

// Holes take no blocks: fewer blocks than bytes mean holes (or compression, where looking for
// holes finds none and costs little).
bool isSparse(const struct stat &st)
{
    return qint64(st.st_blocks) * 512 < qint64(st.st_size);
}

// Makes an entry under a free name ".<name>.quorvel-XXXXXX" beside path with make(name), which
// returns a negative number and errno on failure; the name is cut so that the temporary one
// fits. temp gets the name made, or nothing.
template<typename F>
int makeTemp(const QByteArray &path, QByteArray &temp, F make)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const int iSlash = path.lastIndexOf('/');
    const QByteArray prefix
        = path.left(iSlash + 1) + '.' + path.mid(iSlash + 1).left(NAME_MAX - 16) + ".quorvel-";
    for (int i = 0; i < kTempTries; ++i) {
        temp = prefix;
        for (int j = 0; j < 6; ++j)
            temp += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
        const int iResult = make(temp.constData());
        if (iResult >= 0)
            return iResult;
        if (errno != EEXIST)
            break;
    }
    temp.clear();
    return -1;
}

// Never replaces an entry that the user was not asked about; file systems without the flag get
// the plain rename.
int renameNoReplace(const char *from, const char *to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    return ::rename(from, to);
}

} // namespace

MProgress::MProgress(QWidget *parent, int op)
    : QDialog(parent)
    , iOperation(op)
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
    showBox(csMessage, true);
}

void MProgress::myWarning(const QString &csMessage)
{
    showBox(csMessage, false);
}

void MProgress::showBox(const QString &csMessage, bool bQuestion)
{
    if (bClosing) {
        answer(kAbort);
        return;
    }
    if (pClock->isValid()) {
        llMsecs += pClock->elapsed();
        pClock->invalidate();
    }
    QMessageBox *box = newBox(csMessage, bQuestion);
    connect(box, &QDialog::finished, this, [this, box, bQuestion] { boxAnswered(box, bQuestion); });
    pBox = box;
    box->show();
}

void MProgress::boxAnswered(QMessageBox *box, bool bQuestion)
{
    const int iCode = answerFor(box->standardButton(box->clickedButton()), bQuestion);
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
    ui->label_Operation->setText(csOperation);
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
    for (const QString &item : qAsConst(gslDragList))
        lstItems.append(pathOf(item));
    lsDestination = pathOf(gsDropBase);
}

ProgressWorker::LSPATH ProgressWorker::pathOf(const QString &path)
{
    return LSPATH{path, QFile::encodeName(path)};
}

ProgressWorker::LSPATH ProgressWorker::childOf(const LSPATH &parent, const char *name)
{
    const int iLength = int(std::strlen(name));
    LSPATH child;
    child.ba.reserve(parent.ba.size() + 1 + iLength);
    child.ba.append(parent.ba).append('/').append(name, iLength);
    child.cs.reserve(parent.cs.size() + 1 + iLength);
    child.cs.append(parent.cs)
        .append(QLatin1Char('/'))
        .append(QString::fromLocal8Bit(name, iLength));
    return child;
}

// base ends in "/"; the item's name is the text after its last "/".
ProgressWorker::LSPATH ProgressWorker::joined(const LSPATH &base, const LSPATH &item)
{
    return LSPATH{base.cs + item.cs.mid(item.cs.lastIndexOf(QLatin1Char('/')) + 1),
                  base.ba + item.ba.mid(item.ba.lastIndexOf('/') + 1)};
}

void ProgressWorker::StartWork()
{
    connect(this, &ProgressWorker::myQuestion, pDialog, &MProgress::myQuestion,
            Qt::BlockingQueuedConnection);
    connect(this, &ProgressWorker::myWarning, pDialog, &MProgress::myWarning,
            Qt::BlockingQueuedConnection);
    setPathLine(QStringLiteral("Counting..."));
    for (const LSPATH &item : qAsConst(lstItems))
        countItem(item.ba);
    if (!pDialog->iAbort) {
        switch (TransferOp(pDialog->iOperation)) {
        case TransferOp::Delete:
            runDelete();
            break;
        case TransferOp::Copy:
            runCopy();
            break;
        case TransferOp::Move:
            runMove();
            break;
        case TransferOp::CopyFileTo:
            runCopyFileTo();
            break;
        }
    }
    emit finished();
}

void ProgressWorker::runDelete()
{
    // One file or one empty directory goes without a question; anything more asks per file.
    pDialog->iDeleteAll = pDialog->llFiles + pDialog->llDirs <= 1 ? 1 : 0;
    for (const LSPATH &item : qAsConst(lstItems))
        deleteTree(item, nullptr);
}

void ProgressWorker::runCopy()
{
    pDialog->iReplaceAll = 0;
    csDropBase = lsDestination.cs == QLatin1String("/") ? lsDestination.cs
                                                        : lsDestination.cs + QLatin1Char('/');
    const LSPATH base = pathOf(csDropBase);
    for (const LSPATH &item : qAsConst(lstItems)) {
        if (pDialog->iAbort)
            continue;
        const LSPATH dest = joined(base, item);
        makeParents(dest);
        copyTree(item, dest, nullptr);
    }
}

// 1 for a directory, 0 for anything else or nothing there, -1 when the user gave up on a
// destination that could not be examined: guessing "not a directory" then would move the items
// into its parent, a place nobody asked for.
int ProgressWorker::destinationKind(const LSPATH &dest)
{
    struct stat st;
    while (::lstat(dest.ba.constData(), &st) != 0) {
        if (errno == ENOENT)
            return 0;
        if (warn("Error moving:\n", dest.cs, errno) != kRetry)
            return -1;
    }
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

void ProgressWorker::runMove()
{
    pDialog->iReplaceAll = 0;
    pDialog->llTotal = lstItems.size();
    LSPATH base = lsDestination;
    const int iKind = destinationKind(base);
    if (iKind < 0)
        return;
    if (iKind == 0)
        base = pathOf(base.cs.left(qMax(0, base.cs.lastIndexOf(QLatin1Char('/')))));
    if (!base.cs.endsWith(QLatin1Char('/')))
        base = pathOf(base.cs + QLatin1Char('/'));
    for (const LSPATH &item : qAsConst(lstItems)) {
        if (pDialog->iAbort)
            continue;
        moveOne(item, joined(base, item));
        ++pDialog->llDone;
    }
}

void ProgressWorker::runCopyFileTo()
{
    pDialog->iReplaceAll = 0;
    makeParents(lsDestination);
    if (lstItems.size() == 1)
        copyFile(lstItems.first(), lsDestination, nullptr, false);
}

void ProgressWorker::makeParents(const LSPATH &dest)
{
    while (xs_mkdir(dest.cs) != 0) {
        if (warn("Error creating directory:\n", dest.cs, errno) != kRetry)
            return;
    }
}

// An existing target is replaced only after the replace question (or YesAll); otherwise the
// rename refuses to replace an entry that appeared meanwhile.
void ProgressWorker::moveOne(const LSPATH &item, const LSPATH &dest)
{
    for (;;) {
        struct stat stSrc;
        struct stat stDst;
        bool bAgreed = false;
        if (::lstat(dest.ba.constData(), &stDst) == 0
            && ::lstat(item.ba.constData(), &stSrc) == 0) {
            if (!mayReplace(item, stSrc, dest, stDst))
                return;
            bAgreed = true;
        }
        const int iResult = bAgreed ? ::rename(item.ba.constData(), dest.ba.constData())
                                    : renameNoReplace(item.ba.constData(), dest.ba.constData());
        if (iResult == 0 || warn("Error moving:\n", item.cs, errno) != kRetry)
            return;
    }
}

bool ProgressWorker::mayReplace(const LSPATH &src, const struct stat &stSrc, const LSPATH &dst,
                                const struct stat &stDst)
{
    if (pDialog->iReplaceAll)
        return true;
    const int iAnswer = ask(replaceText(src.cs, stSrc, dst.cs, stDst));
    if (iAnswer == kAbort || iAnswer == kNo)
        return false;
    if (iAnswer == kYesAll)
        pDialog->iReplaceAll = 1;
    return true;
}

void ProgressWorker::RecursiveCount(const QString &path)
{
    count(QFile::encodeName(path));
}

void ProgressWorker::countItem(const QByteArray &path)
{
    if (pDialog->iOperation != int(TransferOp::Move)) {
        count(path);
        return;
    }
    struct stat st;
    if (pDialog->iAbort || ::lstat(path.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        ++pDialog->llDirs;
    else
        countEntry(st);
}

void ProgressWorker::count(const QByteArray &path)
{
    struct stat st;
    if (pDialog->iAbort || ::lstat(path.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        countDir(path);
    else
        countEntry(st);
}

void ProgressWorker::countEntry(const struct stat &st)
{
    ++pDialog->llFiles;
    pDialog->llTotal += st.st_size + 1;
}

void ProgressWorker::countDir(const QByteArray &path)
{
    DIR *dir = ::opendir(path.constData());
    if (!dir) {
        ++pDialog->llDirs;
        return;
    }
    struct stat st;
    while (const dirent *entry = ::readdir(dir)) {
        if (pDialog->iAbort) {
            ::closedir(dir);
            return;
        }
        if (isDots(entry->d_name))
            continue;
        if (!statEntry(dir, entry->d_name, st)) {
            ::closedir(dir);
            return;
        }
        if (S_ISDIR(st.st_mode))
            countDir(path + '/' + entry->d_name);
        else
            countEntry(st);
    }
    ::closedir(dir);
    ++pDialog->llDirs;
}

void ProgressWorker::RecursiveDelete(const QString &path)
{
    deleteTree(pathOf(path), nullptr);
}

// pKnown: the entry's lstat record when the caller has just taken it.
void ProgressWorker::deleteTree(const LSPATH &path, const struct stat *pKnown)
{
    setPathLine(path.cs);
    if (pDialog->iAbort)
        return;
    struct stat st;
    const bool bKnown = pKnown || ::lstat(path.ba.constData(), &st) == 0;
    if (pKnown)
        st = *pKnown;
    if (bKnown && !S_ISDIR(st.st_mode)) {
        deleteFile(path);
        pDialog->llDone += st.st_size + 1;
        return;
    }
    deleteDir(path);
}

// The next entry of dir, or null at its end. A failed read is not the end of the directory:
// passing it over silently would leave entries uncopied or undeleted without a word. Retry
// reads on.
const dirent *ProgressWorker::readEntry(DIR *dir, const char *csPrefix, const LSPATH &path)
{
    for (;;) {
        errno = 0;
        if (const dirent *entry = ::readdir(dir))
            return entry;
        if (errno == 0 || warn(csPrefix, path.cs, errno) != kRetry)
            return nullptr;
    }
}

void ProgressWorker::deleteDir(const LSPATH &path)
{
    DIR *dir;
    while (!(dir = ::opendir(path.ba.constData()))) {
        if (warn("Error accessing directory:\n", path.cs, errno) != kRetry)
            return;
    }
    while (const dirent *entry = readEntry(dir, "Error accessing directory:\n", path)) {
        if (pDialog->iAbort)
            break;
        if (!isDots(entry->d_name))
            deleteEntry(childOf(path, entry->d_name), dir, entry->d_name);
    }
    ::closedir(dir);
    if (pDialog->iAbort)
        return;
    while (::rmdir(path.ba.constData()) != 0) {
        if (warn("Error deleting directory:\n", path.cs, errno) != kRetry)
            return;
    }
}

void ProgressWorker::deleteEntry(const LSPATH &child, DIR *dir, const char *name)
{
    struct stat st;
    while (!statEntry(dir, name, st)) {
        if (warn("Error deleting directory:\n", child.cs, errno) != kRetry)
            return;
    }
    if (S_ISDIR(st.st_mode)) {
        deleteTree(child, &st);
        return;
    }
    deleteFile(child);
    pDialog->llDone += st.st_size + 1;
}

void ProgressWorker::DeleteOneFile(const QString &path)
{
    deleteFile(pathOf(path));
}

void ProgressWorker::deleteFile(const LSPATH &path)
{
    setPathLine(path.cs);
    if (!pDialog->iDeleteAll) {
        const int iAnswer = ask(QStringLiteral("Delete file:\n") + path.cs);
        if (iAnswer == kAbort || iAnswer == kNo)
            return;
        if (iAnswer == kYesAll)
            pDialog->iDeleteAll = 1;
    }
    while (::remove(path.ba.constData()) != 0) {
        if (warn("Error deleting file:\n", path.cs, errno) != kRetry)
            return;
    }
}

void ProgressWorker::RecursiveCopy(const QString &src, const QString &dst)
{
    copyTree(pathOf(src), pathOf(dst), nullptr);
}

void ProgressWorker::copyTree(const LSPATH &src, const LSPATH &dst, const struct stat *pKnown)
{
    setPathLine(src.cs);
    if (pDialog->iAbort)
        return;
    struct stat st;
    if (pKnown)
        st = *pKnown;
    // A source that cannot be examined is reported here: its mode is unknown, so no directory
    // is made for it.
    while (!pKnown && ::lstat(src.ba.constData(), &st) != 0) {
        if (warn("Error reading directory:\n", src.cs, errno) != kRetry)
            return;
    }
    if (!S_ISDIR(st.st_mode)) {
        copyFile(src, dst, &st, false);
        return;
    }
    bool bMade = false;
    if (!makeDir(dst, st.st_mode & 07777, bMade))
        return;
    DIR *dir;
    while (!(dir = ::opendir(src.ba.constData()))
           && warn("Error reading directory:\n", src.cs, errno) == kRetry) {
    }
    if (dir)
        copyEntries(src, dst, dir, bMade);
    // Made writable for its owner while the entries went in; now it gets the source's mode.
    if (bMade) {
        const int iStatus = ::chmod(dst.ba.constData(), st.st_mode & 07777);
        setMode(dst, -1, st.st_mode & 07777, iStatus, errno);
    }
}

// False when the user aborted; bMade tells whether the directory is new.
bool ProgressWorker::makeDir(const LSPATH &dst, mode_t mode, bool &bMade)
{
    struct stat st;
    if (::lstat(dst.ba.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    for (;;) {
        if (::mkdir(dst.ba.constData(), mode | S_IRWXU) == 0) {
            bMade = true;
            return true;
        }
        const int iAnswer = warn("Error creating directory:\n", dst.cs, errno);
        if (iAnswer != kRetry)
            return iAnswer != kAbort;
    }
}

void ProgressWorker::copyEntries(const LSPATH &src, const LSPATH &dst, DIR *dir, bool bNewDir)
{
    struct stat st;
    while (const dirent *entry = readEntry(dir, "Error reading directory:\n", src)) {
        // Every step would return at once after an abort; no need to examine the rest.
        if (pDialog->iAbort)
            break;
        if (isDots(entry->d_name))
            continue;
        const LSPATH childSrc = childOf(src, entry->d_name);
        const LSPATH childDst = childOf(dst, entry->d_name);
        if (!statEntry(dir, entry->d_name, st))
            copyFile(childSrc, childDst, nullptr, false);
        else if (S_ISDIR(st.st_mode))
            copyTree(childSrc, childDst, &st);
        else
            copyFile(childSrc, childDst, &st, bNewDir);
    }
    ::closedir(dir);
}

void ProgressWorker::CopyOneFile(const QString &src, const QString &dst)
{
    copyFile(pathOf(src), pathOf(dst), nullptr, false);
}

// pKnown: the source's lstat record, taken by the caller just before; a Retry takes a new one.
// bNewDir: dst lies in a directory this job has just made, so nothing stands there yet; a
// regular file is then created exclusively without looking first, and anything that turned up
// meanwhile makes the copy start over and look.
void ProgressWorker::copyFile(const LSPATH &src, const LSPATH &dst, const struct stat *pKnown,
                              bool bNewDir)
{
    if (pDialog->iAbort)
        return;
    setPathLine(src.cs);
    struct stat stSrc;
    struct stat stDst;
    if (pKnown)
        stSrc = *pKnown;
    for (bool bFresh = pKnown;; bFresh = false) {
        while (!bFresh && ::lstat(src.ba.constData(), &stSrc) != 0) {
            if (warn("Cannot find source file:\n", src.cs, errno) != kRetry)
                return;
        }
        const bool bUnseen = bFresh && bNewDir && S_ISREG(stSrc.st_mode);
        const bool bExists = !bUnseen && ::lstat(dst.ba.constData(), &stDst) == 0;
        // Copying a file onto itself would truncate it before it is read.
        if (bExists && stDst.st_dev == stSrc.st_dev && stDst.st_ino == stSrc.st_ino) {
            if (warnText(QStringLiteral("Source and destination are the same file:\n") + dst.cs)
                == kRetry)
                continue;
            return;
        }
        if (bExists && !mayReplace(src, stSrc, dst, stDst))
            return;
        const struct stat *pDst = bExists ? &stDst : nullptr;
        Step step;
        if (S_ISLNK(stSrc.st_mode))
            step = copyLink(src, dst, stSrc, bExists);
        else if (isSpecial(stSrc.st_mode))
            step = copySpecial(dst, stSrc, pDst);
        else
            step = copyData(src, dst, pDst);
        if (step == Step::Done)
            return;
    }
}

ProgressWorker::Step ProgressWorker::copyLink(const LSPATH &src, const LSPATH &dst,
                                              const struct stat &stSrc, bool bExists)
{
    // The target is read before anything at the destination is removed.
    QByteArray target;
    if (!readLinkTarget(src.ba.constData(), stSrc.st_size, target))
        return warn("Unable to read symbolic link:\n", src.cs, errno) == kRetry ? Step::Retry
                                                                                : Step::Done;
    if (bExists)
        deleteFile(dst);
    if (::symlink(target.constData(), dst.ba.constData()) == 0)
        return Step::Done;
    return warn("Unable to create symbolic link:\n", dst.cs, errno) == kRetry ? Step::Retry
                                                                              : Step::Done;
}

// Pipes, sockets and device nodes are made anew, never opened: a pipe would wait for a writer
// that may never come, and a device such as /dev/zero never ends. An existing destination is
// replaced only by a complete node, made under a temporary name beside it.
ProgressWorker::Step ProgressWorker::copySpecial(const LSPATH &dst, const struct stat &stSrc,
                                                 const struct stat *pDst)
{
    const auto make = [&stSrc](const char *path) {
        return ::mknod(path, stSrc.st_mode & (S_IFMT | 07777), stSrc.st_rdev);
    };
    const bool bReplace = pDst && !S_ISDIR(pDst->st_mode);
    LSPATH made{dst.cs, dst.ba};
    if ((bReplace ? makeTemp(dst.ba, made.ba, make) : make(dst.ba.constData())) != 0) {
        if (errno == EEXIST && !pDst)
            return Step::Retry;
        return warn("Unable to create special file:\n", dst.cs, errno) == kRetry ? Step::Retry
                                                                                 : Step::Done;
    }
    ignoreResult(::lchown(made.ba.constData(), stSrc.st_uid, stSrc.st_gid));
    // The node was made with the umask applied; the copy gets the source's bits.
    const int iStatus = ::chmod(made.ba.constData(), stSrc.st_mode & 07777);
    setMode(made, -1, stSrc.st_mode & 07777, iStatus, errno);
    pDialog->llDone += stSrc.st_size + 1;
    if (!bReplace || ::rename(made.ba.constData(), dst.ba.constData()) == 0)
        return Step::Done;
    const int err = errno;
    ::unlink(made.ba.constData());
    return warn("Unable to create special file:\n", dst.cs, err) == kRetry ? Step::Retry
                                                                           : Step::Done;
}

// pDst: the destination's lstat record when one exists.
ProgressWorker::Step ProgressWorker::copyData(const LSPATH &src, const LSPATH &dst,
                                              const struct stat *pDst)
{
    struct stat stSrc;
    const int fdIn = openSource(src, stSrc);
    if (fdIn < 0)
        return fdIn == kStartOver ? Step::Retry : Step::Done;
    LSOUT out;
    if (openOutput(dst, stSrc.st_mode & 07777, pDst, out) < 0) {
        ::close(fdIn);
        return out.fd == kStartOver ? Step::Retry : Step::Done;
    }
    struct stat stNew;
    const bool bKnown = prepareDestination(fdIn, out.fd, stSrc, !out.bFresh, stNew);
    qint64 llWritten = 0;
    int err = 0;
    DataEnd end = pump(fdIn, out.fd, stSrc, llWritten, err);
    ++pDialog->llDone;
    const mode_t mode = stSrc.st_mode & 07777;
    if (out.baTemp.isEmpty()) {
        // An early end must not look complete: no preallocated zeros stay behind the data.
        if (llWritten != stSrc.st_size)
            ignoreResult(::ftruncate(out.fd, llWritten));
        finishMode(dst, out.fd, mode, bKnown ? &stNew : nullptr,
                   end == DataEnd::Complete || end == DataEnd::Aborted);
        ::close(out.fd);
    } else {
        end = commit(dst, out, mode, bKnown ? &stNew : nullptr, end, err);
    }
    ::close(fdIn);
    if (end == DataEnd::WriteFailed)
        return warn("Error writing file:\n", dst.cs, err) == kRetry ? Step::Retry : Step::Done;
    if (end == DataEnd::ReadFailed)
        return warn("Error reading file:\n", src.cs, err) == kRetry ? Step::Retry : Step::Done;
    return Step::Done;
}

// Opened without following a link and without waiting for a writer, then looked at again: what
// was examined as a regular file may have been replaced since. The descriptor's own record is
// the source record from here on. Returns the descriptor, kStartOver when the user wants the
// copy to begin again from the source check, or -1 when the user gave up.
int ProgressWorker::openSource(const LSPATH &src, struct stat &stSrc)
{
    for (;;) {
        const int fd = ::open(src.ba.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        const bool bStat = fd >= 0 && ::fstat(fd, &stSrc) == 0;
        if (bStat && S_ISREG(stSrc.st_mode))
            return fd;
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        if (!bStat) {
            if (warn("Unable to open source file:\n", src.cs, err) != kRetry)
                return -1;
            continue;
        }
        const int iAnswer = warnText(QStringLiteral("Unable to open source file:\n") + src.cs
                                     + QStringLiteral("\nNot a regular file"));
        return iAnswer == kRetry ? kStartOver : -1;
    }
}

// A missing destination is written directly. An existing one that is not a directory stays
// whole until the copy is complete: the data go to a temporary file beside it, which takes its
// name at the end (see commit). An existing directory is refused by the open.
int ProgressWorker::openOutput(const LSPATH &dst, mode_t mode, const struct stat *pDst, LSOUT &out)
{
    out.bFresh = !pDst;
    if (!pDst || S_ISDIR(pDst->st_mode)) {
        out.fd = openDestination(dst, mode, pDst != nullptr);
        return out.fd;
    }
    while ((out.fd = openReplacement(dst, *pDst, out)) < 0) {
        if (warn("Unable to open destination file:\n", dst.cs, errno) != kRetry)
            return out.fd = -1;
    }
    return out.fd;
}

// A regular file the user may not write is refused as before. One in a directory that takes no
// new entry is written in place, the only way left to replace it.
int ProgressWorker::openReplacement(const LSPATH &dst, const struct stat &stDst, LSOUT &out)
{
    const auto make = [](const char *path) {
        return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    };
    out.bFresh = true;
    if (!S_ISREG(stDst.st_mode))
        return makeTemp(dst.ba, out.baTemp, make);
    const int fdOld = ::open(dst.ba.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fdOld < 0)
        return -1;
    const int fd = makeTemp(dst.ba, out.baTemp, make);
    if (fd >= 0) {
        ::close(fdOld);
        return fd;
    }
    out.bFresh = false;
    return fdOld;
}

// A complete replacement gets its mode and then the destination's name; anything less leaves
// the old destination as it was, and the temporary file goes.
ProgressWorker::DataEnd ProgressWorker::commit(const LSPATH &dst, const LSOUT &out, mode_t mode,
                                               const struct stat *pNew, DataEnd end, int &err)
{
    if (end == DataEnd::Complete)
        finishMode(dst, out.fd, mode, pNew, true);
    // A late write error (a network file system) shows only here.
    if (::close(out.fd) != 0 && end == DataEnd::Complete) {
        err = errno;
        end = DataEnd::WriteFailed;
    }
    if (end == DataEnd::Complete && ::rename(out.baTemp.constData(), dst.ba.constData()) == 0)
        return end;
    if (end == DataEnd::Complete) {
        err = errno;
        end = DataEnd::WriteFailed;
    }
    ::unlink(out.baTemp.constData());
    return end;
}

// Results ignored: the copy works without them, and an owner change the user may not make
// leaves the file to the user. A file just made needs no truncation, and an owner that is
// already right no change. Returns whether stNew holds the destination's record.
bool ProgressWorker::prepareDestination(int fdIn, int fdOut, const struct stat &stSrc, bool bExists,
                                        struct stat &stNew)
{
    const bool bKnown = ::fstat(fdOut, &stNew) == 0;
    if (bExists)
        ignoreResult(::ftruncate(fdOut, 0));
    ::posix_fadvise(fdIn, 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(fdOut, 0, 0, POSIX_FADV_SEQUENTIAL);
    // A file of one chunk gets its full length from its one write; preallocating it would
    // only cost time. A sparse file would need room for its holes, which its copy keeps.
    if (stSrc.st_size > kChunk && !isSparse(stSrc))
        ::posix_fallocate(fdOut, 0, stSrc.st_size);
    if (!bKnown || stNew.st_uid != stSrc.st_uid || stNew.st_gid != stSrc.st_gid)
        ignoreResult(::fchown(fdOut, stSrc.st_uid, stSrc.st_gid));
    return bKnown;
}

// Last of all: writes, truncation and owner changes by an ordinary user clear the set-user-ID
// and set-group-ID bits. A mode already right (pNew) is left alone; a failure is reported only
// when the data went through, since a data failure has its own message.
void ProgressWorker::finishMode(const LSPATH &dst, int fdOut, mode_t mode, const struct stat *pNew,
                                bool bReport)
{
    if (pNew && !(mode & (S_ISUID | S_ISGID)) && (pNew->st_mode & 07777) == mode)
        return;
    const int iStatus = ::fchmod(fdOut, mode);
    const int err = errno;
    if (bReport)
        setMode(dst, fdOut, mode, iStatus, err);
}

// Created exclusively when missing: an entry that turned up meanwhile gives kStartOver, and the
// copy starts over and asks about it. An existing destination here is a directory, which the
// open refuses. Otherwise the descriptor, or -1 when the user gave up.
int ProgressWorker::openDestination(const LSPATH &dst, mode_t mode, bool bExists)
{
    const int iFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (bExists ? 0 : O_EXCL);
    for (;;) {
        const int fd = ::open(dst.ba.constData(), iFlags, mode);
        if (fd >= 0)
            return fd;
        if (errno == EEXIST && !bExists)
            return kStartOver;
        if (warn("Unable to open destination file:\n", dst.cs, errno) != kRetry)
            return -1;
    }
}

ProgressWorker::DataEnd ProgressWorker::pump(int fdIn, int fdOut, const struct stat &stSrc,
                                             qint64 &llWritten, int &err)
{
    if (isSparse(stSrc))
        return pumpSparse(fdIn, fdOut, stSrc.st_size, llWritten, err);
    return pumpRange(fdIn, fdOut, std::numeric_limits<qint64>::max(), stSrc.st_size, llWritten,
                     err);
}

// Only the data extents are copied, each to its own offset; the holes are skipped and the
// length set at the end, so the copy keeps the holes and needs no more room than the source.
// The skipped bytes count as done, so the bar still reaches its end. llPos: the length of the
// copy so far.
ProgressWorker::DataEnd ProgressWorker::pumpSparse(int fdIn, int fdOut, qint64 llSize,
                                                   qint64 &llPos, int &err)
{
    qint64 llSeen = 0;
    while (llSeen < llSize) {
        if (pDialog->iAbort)
            return DataEnd::Aborted;
        off_t llData = ::lseek(fdIn, llSeen, SEEK_DATA);
        if (llData < 0 && errno == ENXIO)
            break;
        off_t llHole = llData < 0 ? -1 : ::lseek(fdIn, llData, SEEK_HOLE);
        // A file system that cannot tell: the rest is data.
        if (llHole < 0) {
            llData = llSeen;
            llHole = std::numeric_limits<off_t>::max();
        }
        pDialog->llDone += llData - llSeen;
        if (::lseek(fdIn, llData, SEEK_SET) < 0) {
            err = errno;
            return DataEnd::ReadFailed;
        }
        if (::lseek(fdOut, llData, SEEK_SET) < 0) {
            err = errno;
            return DataEnd::WriteFailed;
        }
        llPos = llData;
        const DataEnd end = pumpRange(fdIn, fdOut, llHole, llHole, llPos, err);
        // A source that ended early (it shrank) ends the copy there.
        if (end != DataEnd::Complete || llPos < llHole)
            return end;
        llSeen = llPos;
    }
    pDialog->llDone += qMax<qint64>(0, llSize - llSeen);
    const qint64 llLength = qMax(llSize, llPos);
    if (::ftruncate(fdOut, llLength) != 0) {
        err = errno;
        return DataEnd::WriteFailed;
    }
    llPos = llLength;
    return DataEnd::Complete;
}

// Copies from the current offsets until the source offset reaches llLimit or the source ends.
// Chunks move inside the kernel where the file systems allow it. Anything unusual (a failure, a
// file that reads shorter than llExpected, file systems that cannot) goes on with read and
// write, which also tell a failed read from a failed write.
ProgressWorker::DataEnd ProgressWorker::pumpRange(int fdIn, int fdOut, qint64 llLimit,
                                                  qint64 llExpected, qint64 &llPos, int &err)
{
    bool bInKernel = llExpected > llPos;
    while (!pDialog->iAbort) {
        const size_t uWant = size_t(qMin<qint64>(kChunk, llLimit - llPos));
        if (uWant == 0)
            return DataEnd::Complete;
        if (bInKernel) {
            const ssize_t n = ::copy_file_range(fdIn, nullptr, fdOut, nullptr, uWant, 0);
            if (n > 0) {
                llPos += n;
                pDialog->llDone += n;
                continue;
            }
            if (n == 0 && llPos >= llExpected)
                return DataEnd::Complete;
            bInKernel = false;
            continue;
        }
        if (vBuffer.empty())
            vBuffer.resize(kChunk);
        char *buffer = vBuffer.data();
        const ssize_t n = ::read(fdIn, buffer, uWant);
        if (n == 0)
            return DataEnd::Complete;
        if (n < 0) {
            err = errno;
            return DataEnd::ReadFailed;
        }
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::write(fdOut, buffer + off, size_t(n - off));
            if (w <= 0) {
                err = w < 0 ? errno : EIO;
                return DataEnd::WriteFailed;
            }
            off += w;
            llPos += w;
        }
        pDialog->llDone += n;
    }
    return DataEnd::Aborted;
}

// A failed mode change is reported: the copy would otherwise silently differ from its source.
// fd < 0: a directory, whose mode is changed by path.
void ProgressWorker::setMode(const LSPATH &dst, int fd, mode_t mode, int iStatus, int err)
{
    while (iStatus != 0) {
        if (warn("Error setting permissions:\n", dst.cs, err) != kRetry)
            return;
        iStatus = fd >= 0 ? ::fchmod(fd, mode) : ::chmod(dst.ba.constData(), mode);
        err = errno;
    }
}

void ProgressWorker::setPathLine(const QString &path)
{
    QMutexLocker locker(&gmutexLock);
    pDialog->csPathLine = path;
}

int ProgressWorker::ask(const QString &text)
{
    emit myQuestion(text);
    pDialog->semAnswer.acquire();
    const int iAnswer = pDialog->iAnswer;
    if (iAnswer == kAbort)
        pDialog->iAbort = 1;
    return iAnswer;
}

int ProgressWorker::warn(const char *prefix, const QString &path, int err)
{
    return warnText(QString::fromUtf8(prefix) + path + QLatin1Char('\n')
                    + QString::fromUtf8(::strerror(err)));
}

int ProgressWorker::warnText(const QString &text)
{
    if (pDialog->iIgnoreAll)
        return kIgnore;
    emit myWarning(text);
    pDialog->semAnswer.acquire();
    const int iAnswer = pDialog->iAnswer;
    if (iAnswer == kIgnoreAll)
        pDialog->iIgnoreAll = 1;
    else if (iAnswer == kAbort)
        pDialog->iAbort = 1;
    return iAnswer;
}
