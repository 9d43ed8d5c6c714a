// SPDX-License-Identifier: GPL-2.0-or-later
#include "checksum.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimerEvent>

#include "namebytes.h"

#include "ui_checksum.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr qint64 kBlockSize = 32768;
// Blocks are hashed in chunks of 32: handing a chunk to the second thread then costs little next
// to hashing it, and the chunk is small enough to stay in the cache both hashes read it from.
constexpr qint64 kChunkSize = 32 * kBlockSize;

QString systemReason()
{
    return QString::fromUtf8(std::strerror(errno));
}

// Why an entry of this kind has no checksum, or nothing when it has one. A pipe would wait for a
// writer and a device may never end, so neither is ever opened; the disk usage walk leaves them
// out the same way.
QString kindReason(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("file to open is a directory");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("Not a regular file: a pipe, socket or device has no checksum");
    return QString();
}

QString hexDigest(const QCryptographicHash &hash)
{
    return QString::fromLatin1(hash.result().toHex());
}

// Feeds one hash on a thread of its own, a chunk at a time: add() hands a chunk over and returns
// at once, wait() returns once the hash is done with it. The thread lives for the whole pass: one
// started per chunk tends to be scheduled on the CPU of the thread that started it, which is busy
// with the other hash, and the two then barely run side by side.
class HashThread
{
public:
    explicit HashThread(QCryptographicHash &hash)
        : hash(hash)
        , thread(&HashThread::run, this)
    {
    }

    ~HashThread()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    void add(const char *chunk, qint64 chunkLength)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            data = chunk;
            length = chunkLength;
        }
        changed.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return length == 0; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return length > 0 || stopping; });
            if (length == 0)
                return;
            lock.unlock();
            hash.addData(data, int(length));
            lock.lock();
            length = 0;
            changed.notify_all();
        }
    }

    QCryptographicHash &hash;
    std::mutex mutex;
    std::condition_variable changed;
    const char *data = nullptr;
    qint64 length = 0; // of the chunk handed over and not yet hashed
    bool stopping = false;
    std::thread thread; // last: starts once the members above exist
};

} // namespace

Checksum::Checksum(QWidget *parent, const QString &path)
    : Checksum(parent, NameBytes::fromText(path))
{
}

Checksum::Checksum(QWidget *parent, const QByteArray &path)
    : QDialog(parent)
    , baPath(path)
    , csPath(NameBytes::display(path))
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

    // Only looked at here: opening, which a pipe would block until a writer comes, is the
    // worker's.
    struct stat st;
    const QString reason = ::stat(baPath.constData(), &st) == 0 ? kindReason(st) : systemReason();
    if (!reason.isEmpty()) {
        showUnreadable(reason);
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
        return;
    }
    llSize = st.st_size;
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
    workerThread.stop();
    if (iTimer != 0)
        killTimer(iTimer);
    delete ui;
}

void Checksum::startWorker()
{
    workerThread.start(new ChecksumWorker(this), this, &Checksum::isfinished);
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

// The file is read once; each chunk goes to MD5 on this thread while SHA-1 of the same chunk runs
// on a second one. The two digests cost about as much as each other (SHA-1 somewhat more), so
// side by side a pass takes about as long as SHA-1 alone instead of the sum of both. With two
// buffers, the next chunk is read while SHA-1 still hashes the last. Returns the reason when the
// file cannot be opened or a read fails.
QString ChecksumWorker::hashFile(QCryptographicHash &md5, QCryptographicHash &sha1)
{
    // Without waiting for a writer, and looked at again: what the dialog saw as a regular file
    // may have been replaced since.
    const int fd = ::open(pDialog->baPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return systemReason();
    struct stat st;
    const QString reason = ::fstat(fd, &st) == 0 ? kindReason(st) : systemReason();
    QFile file;
    if (!reason.isEmpty()
        || !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                      QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return reason.isEmpty() ? file.errorString() : reason;
    }
    QByteArray buffers[2] = {QByteArray(int(kChunkSize), Qt::Uninitialized),
                             QByteArray(int(kChunkSize), Qt::Uninitialized)};
    HashThread sha1Thread(sha1);
    bool atEnd = false;
    int current = 0;
    qint64 length = readChunk(file, buffers[current].data(), atEnd);
    while (length > 0) {
        const char *chunk = buffers[current].constData();
        sha1Thread.add(chunk, length);
        md5.addData(chunk, int(length));
        current = 1 - current;
        length = readChunk(file, buffers[current].data(), atEnd);
        sha1Thread.wait();
    }
    return length < 0 ? file.errorString() : QString();
}

// Fills buffer with up to a chunk, one read per block; stops after the empty read at the end of
// the file, and on a cancel, which takes effect before the next read. Returns the bytes read, or
// -1 when a read fails.
qint64 ChecksumWorker::readChunk(QFile &file, char *buffer, bool &atEnd)
{
    qint64 filled = 0;
    while (!atEnd && filled + kBlockSize <= kChunkSize && pDialog->iRunning.load(kRelaxed) != 0) {
        const qint64 length = file.read(buffer + filled, kBlockSize);
        if (length < 0)
            return -1;
        pDialog->llDone.fetch_add(length, kRelaxed);
        filled += length;
        atEnd = length == 0;
    }
    return filled;
}
