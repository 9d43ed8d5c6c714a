// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef CHECKSUM_H
#define CHECKSUM_H

#include <atomic>

#include <QByteArray>
#include <QDialog>
#include <QString>

#include "workerthread.h"

class QCryptographicHash;
class QFile;
class QTimerEvent;
class Ui_Checksum;

// "Checksums": the MD5 and SHA-1 digests of one file, computed in one read pass on a worker
// thread behind a progress bar.
class Checksum : public QDialog
{
    Q_OBJECT

public:
    Checksum(QWidget *parent, const QByteArray &path);
    // The same for a path as text.
    Checksum(QWidget *parent, const QString &path);
    ~Checksum() override;

    // Shared with the worker: baPath (the file's bytes, which are read), csPath (as shown) and
    // llSize are set before it starts, llDone is written only by the worker, iRunning only by
    // this thread. The digests belong to this thread alone; the worker hands them over with its
    // finished() signal.
    QByteArray baPath;
    QString csPath;
    std::atomic<int> iRunning{0};
    qint64 llSize = 0;
    std::atomic<qint64> llDone{0};
    QString csMD5;
    QString csSHA1;
    int iTimer = 0;

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void on_OKButton_clicked();
    void on_CopyClipButton_clicked();
    void isfinished(const QString &md5, const QString &sha1, const QString &error);

private:
    void startWorker();
    void showUnreadable(const QString &reason);

    WorkerThread workerThread;
    Ui_Checksum *ui;
};

// Reads the file of a Checksum dialog once, in 32768-byte blocks, and feeds every block to both
// hashes; SHA-1 runs on a helper thread of its own for the length of the pass (see hashFile()).
class ChecksumWorker : public QObject
{
    Q_OBJECT

public:
    explicit ChecksumWorker(QWidget *dialog);

    Checksum *pDialog;

signals:
    // Both digests in lower-case hexadecimal, or an error text instead when the file could not
    // be read; all empty after a cancel.
    void finished(const QString &md5, const QString &sha1, const QString &error);

public slots:
    void StartWork();

private:
    QString hashFile(QCryptographicHash &md5, QCryptographicHash &sha1);
    qint64 readChunk(QFile &file, char *buffer, bool &atEnd);
};

#endif
