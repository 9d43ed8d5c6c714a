#include "checksum.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimerEvent>

#include "ui_checksum.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr qint64 kBlockSize = 32768;

QString hexDigest(const QCryptographicHash &hash)
{
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

Checksum::Checksum(QWidget *parent, const QString &path)
    : QDialog(parent)
    , csPath(path)
    , ui(new Ui_Checksum)
{
    ui->setupUi(this);
    ui->myPath->setObjectName(QStringLiteral("ReadOnly"));
    ui->MD5->setObjectName(QStringLiteral("ReadOnly"));
    ui->SHA1->setObjectName(QStringLiteral("ReadOnly"));
    ui->myPath->setText(csPath);
    // Shown before exec(): a dialog that is already visible when exec() runs never becomes modal.
    setModal(true);
    show();

    QFile file(csPath);
    if (!file.open(QIODevice::ReadOnly)) {
        showUnreadable(file.errorString());
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
        return;
    }
    file.close();
    llSize = QFileInfo(csPath).size();
    iTimer = startTimer(100);
    iRunning = 1;
    // Started once the caller's exec() runs the event loop: what happens to the file between the
    // check above and the worker's own open is then the worker's to report.
    QMetaObject::invokeMethod(this, &Checksum::startWorker, Qt::QueuedConnection);
}

// Closed with Escape or the title bar while the worker reads, the caller deletes the dialog at
// once: the worker still reads and writes its fields, so it is stopped and its thread waited
// for before they go.
Checksum::~Checksum()
{
    iRunning = 0;
    if (pThread) {
        // The worker's own quit() is queued to this thread, which is busy waiting here.
        pThread->quit();
        pThread->wait();
        delete pThread.data();
    }
    if (iTimer != 0)
        killTimer(iTimer);
    delete ui;
}

void Checksum::startWorker()
{
    auto *thread = new QThread;
    auto *worker = new ChecksumWorker(this);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &ChecksumWorker::StartWork);
    connect(worker, &ChecksumWorker::finished, this, &Checksum::isfinished);
    connect(worker, &ChecksumWorker::finished, worker, &QObject::deleteLater);
    connect(worker, &ChecksumWorker::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    pThread = thread;
    thread->start();
}

void Checksum::showUnreadable(const QString &reason)
{
    QMessageBox::critical(this, tr("Error"),
                          tr("File: ") + csPath + tr("\nCannot be read.\n") + reason,
                          QMessageBox::Ok);
}

void Checksum::timerEvent(QTimerEvent * /*event*/)
{
    if (llSize <= 0)
        return;
    const float done = float(llDone.load(kRelaxed));
    ui->progressBar->setValue(int(done / float(llSize) * 100));
}

void Checksum::isfinished(const QString &md5, const QString &sha1, const QString &error)
{
    iRunning = 0;
    if (!error.isEmpty()) {
        // The worker could not read what the check let through: no digests of what it got.
        showUnreadable(error);
        close();
        return;
    }
    csMD5 = md5;
    csSHA1 = sha1;
    ui->MD5->setText(csMD5);
    ui->SHA1->setText(csSHA1);
    ui->OKButton->setText(tr("&OK"));
}

void Checksum::on_OKButton_clicked()
{
    if (iRunning == 0) {
        close();
        return;
    }
    iRunning = 0;
    ui->OKButton->setText(tr("&OK"));
}

void Checksum::on_CopyClipButton_clicked()
{
    const QString text
        = csPath + QStringLiteral("\nMD5:  ") + csMD5 + QStringLiteral("\nSHA1: ") + csSHA1;
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

ChecksumWorker::ChecksumWorker(QWidget *dialog)
    : pDialog(qobject_cast<Checksum *>(dialog))
{
}

void ChecksumWorker::StartWork()
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    const QString error = hashFile(md5, sha1);
    if (pDialog->iRunning.load(kRelaxed) == 0)
        emit finished(QString(), QString(), QString());
    else if (!error.isEmpty())
        emit finished(QString(), QString(), error);
    else
        emit finished(hexDigest(md5), hexDigest(sha1), QString());
}

// One read per block, each block fed to both hashes; a cancel takes effect before the next
// read. Returns the reason when the file cannot be opened or a read fails.
QString ChecksumWorker::hashFile(QCryptographicHash &md5, QCryptographicHash &sha1)
{
    QFile file(pDialog->csPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return file.errorString();
    QByteArray block(int(kBlockSize), Qt::Uninitialized);
    while (pDialog->iRunning.load(kRelaxed) != 0) {
        const qint64 length = file.read(block.data(), kBlockSize);
        if (length < 0)
            return file.errorString();
        md5.addData(block.constData(), int(length));
        sha1.addData(block.constData(), int(length));
        pDialog->llDone.fetch_add(length, kRelaxed);
        if (length == 0)
            break;
    }
    return QString();
}
