// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MPROGRESS_H
#define MPROGRESS_H

#include <atomic>
#include <memory>

#include <QDialog>
#include <QPointer>
#include <QSemaphore>
#include <QString>

#include "transferasker.h"
#include "transferprogress.h"

class QElapsedTimer;
class QMessageBox;
class QThread;
class TransferEngine;
class Ui_MProgress;

// The window of one transfer job. Create it on the heap and run it with exec(); it starts the
// job at once, closes when the job has finished and then deletes itself, so the caller never
// deletes it. Destroying it earlier (its parent goes away) aborts the job and waits for the
// worker thread before any member goes.
class MProgress : public QDialog
{
    Q_OBJECT

public:
    // bAgreed: the user agreed to the whole of a delete up front (see
    // TransferEngine::agreeToDelete).
    MProgress(QWidget *parent, int op, bool bAgreed = false);
    ~MProgress() override;

    // The bar's value: llDone / llTotal in percent, truncated.
    static int percentDone(qint64 llDoneUnits, qint64 llTotalUnits);
    // The speed line for llDoneUnits work units over llMsecsTotal milliseconds.
    static QString speedText(qint64 llDoneUnits, qint64 llMsecsTotal);

    // Job state shared with the ProgressWorker. The atomics cross threads without the lock; the
    // flags and llFiles/llDirs are used by the worker alone once the thread runs; iAnswer is
    // written before semAnswer is released and read by the worker after acquiring it.
    int iOperation;
    bool bDeleteAgreed;
    QString csOperation;
    std::atomic<int> iAbort;
    // A copy of this job shares its data with the source; the operation line says so.
    std::atomic<bool> bSharing{false};
    int iDeleteAll;
    int iIgnoreAll;
    int iReplaceAll;
    int iAnswer;
    qint64 llFiles;
    qint64 llDirs;
    std::atomic<qint64> llTotal;
    std::atomic<qint64> llDone;
    qint64 llMsecs;
    QString csPathLine;
    int iTimer;
    QElapsedTimer *pClock;
    Ui_MProgress *ui;
    // Released once per question or warning, when its answer is in iAnswer.
    QSemaphore semAnswer;

    enum class BoxKind { Question, Replace, Warning, Note };
    struct BOX
    {
        BoxKind kind;
        QString text;
        QString details;
    };

public slots:
    void isfinished();
    void on_pushButton_clicked();
    void myQuestion(const QString &csMessage);
    void myReplace(const QString &csMessage, const QString &csDetails);
    void myWarning(const QString &csMessage);
    void myNote(const QString &csMessage);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void startJob();
    void showBox(const BOX &request);
    void boxAnswered(QMessageBox *box);
    void answer(int iCode);
    void endJob();

    QPointer<QThread> pThread;
    QPointer<QMessageBox> pBox;
    bool bClosing = false;
};

// Runs one transfer job on its own thread: hands the job to a TransferEngine, shows its
// progress in the dialog and its questions and warnings as the dialog's boxes.
class ProgressWorker : public QObject, public TransferProgress, public TransferAsker
{
    Q_OBJECT

public:
    explicit ProgressWorker(QWidget *parent);
    ~ProgressWorker() override;

    void RecursiveCount(const QString &path);
    void DeleteOneFile(const QString &path);
    void CopyOneFile(const QString &src, const QString &dst);
    void RecursiveDelete(const QString &path);
    void RecursiveCopy(const QString &src, const QString &dst);

    MProgress *pDialog;

    bool isAborted() const override;
    void abort() override;
    void setTotal(qint64 llUnits) override;
    void addTotal(qint64 llUnits) override;
    void addDone(qint64 llUnits) override;
    void showPath(const QString &path) override;
    void showSharing() override;
    int question(const QString &text) override;
    int replace(const QString &text, const QString &details) override;
    int warning(const QString &text) override;
    void note(const QString &text) override;

signals:
    void finished();
    int myQuestion(const QString &text);
    int myReplace(const QString &text, const QString &details);
    int myWarning(const QString &text);
    void myNote(const QString &text);

public slots:
    void StartWork();

private:
    void report();

    std::unique_ptr<TransferEngine> pEngine;
};

#endif
