#ifndef MPROGRESS_H
#define MPROGRESS_H

#include <atomic>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSemaphore>
#include <QString>

class QElapsedTimer;
class QMessageBox;
class QThread;
class Ui_MProgress;

// The window of one transfer job. Create it on the heap and run it with exec(); it starts the
// job at once, closes when the job has finished and then deletes itself, so the caller never
// deletes it. Destroying it earlier (its parent goes away) aborts the job and waits for the
// worker thread before any member goes.
class MProgress : public QDialog
{
    Q_OBJECT

public:
    MProgress(QWidget *parent, int op);
    ~MProgress() override;

    // The bar's value: llDone / llTotal in percent, truncated.
    static int percentDone(qint64 llDoneUnits, qint64 llTotalUnits);
    // The speed line for llDoneUnits work units over llMsecsTotal milliseconds.
    static QString speedText(qint64 llDoneUnits, qint64 llMsecsTotal);

    // Job state shared with the ProgressWorker. The atomics cross threads without the lock; the
    // flags and llFiles/llDirs are used by the worker alone once the thread runs; iAnswer is
    // written before semAnswer is released and read by the worker after acquiring it.
    int iOperation;
    QString csOperation;
    std::atomic<int> iAbort;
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

public slots:
    void isfinished();
    void on_pushButton_clicked();
    void myQuestion(const QString &csMessage);
    void myWarning(const QString &csMessage);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void startJob();
    void showBox(const QString &csMessage, bool bQuestion);
    void boxAnswered(QMessageBox *box, bool bQuestion);
    void answer(int iCode);
    void endJob();

    QPointer<QThread> pThread;
    QPointer<QMessageBox> pBox;
    bool bClosing = false;
};

// Runs one transfer job on its own thread; see the state machine at the top of mprogress.cpp.
class ProgressWorker : public QObject
{
    Q_OBJECT

public:
    explicit ProgressWorker(QWidget *parent);

    void RecursiveCount(const QString &path);
    void DeleteOneFile(const QString &path);
    void CopyOneFile(const QString &src, const QString &dst);
    void RecursiveDelete(const QString &path);
    void RecursiveCopy(const QString &src, const QString &dst);

    MProgress *pDialog;
    QString csDropBase;

signals:
    void finished();
    int myQuestion(const QString &text);
    int myWarning(const QString &text);

public slots:
    void StartWork();

private:
    // A path as shown to the user and as handed to the system calls. The bytes are the truth:
    // below a job's items they are the directory entries' own, which need not be valid UTF-8
    // and then have no exact QString.
    struct LSPATH
    {
        QString cs;
        QByteArray ba;
    };
    // Where the data of one copy go: the destination itself, or a temporary file beside it
    // (baTemp) that takes the destination's name once complete. bFresh: a file just made.
    struct LSOUT
    {
        int fd = -1;
        QByteArray baTemp;
        bool bFresh = true;
    };
    enum class Step { Done, Retry };
    enum class DataEnd { Complete, Aborted, ReadFailed, WriteFailed };

    static LSPATH pathOf(const QString &path);
    static LSPATH childOf(const LSPATH &parent, const char *name);
    static LSPATH joined(const LSPATH &base, const LSPATH &item);

    void runDelete();
    void runCopy();
    void runMove();
    int destinationKind(const LSPATH &dest);
    void runCopyFileTo();
    void makeParents(const LSPATH &dest);
    void moveOne(const LSPATH &item, const LSPATH &dest);
    bool mayReplace(const LSPATH &src, const struct stat &stSrc, const LSPATH &dst,
                    const struct stat &stDst);

    void countItem(const QByteArray &path);
    void count(const QByteArray &path);
    void countEntry(const struct stat &st);
    void countDir(const QByteArray &path);

    void deleteTree(const LSPATH &path, const struct stat *pKnown);
    void deleteDir(const LSPATH &path);
    const dirent *readEntry(DIR *dir, const char *csPrefix, const LSPATH &path);
    void deleteEntry(const LSPATH &child, DIR *dir, const char *name);
    void deleteFile(const LSPATH &path);

    void copyTree(const LSPATH &src, const LSPATH &dst, const struct stat *pKnown);
    bool makeDir(const LSPATH &dst, mode_t mode, bool &bMade);
    void copyEntries(const LSPATH &src, const LSPATH &dst, DIR *dir, bool bNewDir);
    void copyFile(const LSPATH &src, const LSPATH &dst, const struct stat *pKnown, bool bNewDir);
    Step copyLink(const LSPATH &src, const LSPATH &dst, const struct stat &stSrc, bool bExists);
    Step copySpecial(const LSPATH &dst, const struct stat &stSrc, const struct stat *pDst);
    Step copyData(const LSPATH &src, const LSPATH &dst, const struct stat *pDst);
    int openSource(const LSPATH &src, struct stat &stSrc);
    int openOutput(const LSPATH &dst, mode_t mode, const struct stat *pDst, LSOUT &out);
    int openReplacement(const LSPATH &dst, const struct stat &stDst, LSOUT &out);
    int openDestination(const LSPATH &dst, mode_t mode, bool bExists);
    bool prepareDestination(int fdIn, int fdOut, const struct stat &stSrc, bool bExists,
                            struct stat &stNew);
    DataEnd commit(const LSPATH &dst, const LSOUT &out, mode_t mode, const struct stat *pNew,
                   DataEnd end, int &err);
    void finishMode(const LSPATH &dst, int fdOut, mode_t mode, const struct stat *pNew,
                    bool bReport);
    DataEnd pump(int fdIn, int fdOut, const struct stat &stSrc, qint64 &llWritten, int &err);
    DataEnd pumpSparse(int fdIn, int fdOut, qint64 llSize, qint64 &llPos, int &err);
    DataEnd pumpRange(int fdIn, int fdOut, qint64 llLimit, qint64 llExpected, qint64 &llPos,
                      int &err);
    void setMode(const LSPATH &dst, int fd, mode_t mode, int iStatus, int err);

    void setPathLine(const QString &path);
    int ask(const QString &text);
    int warn(const char *prefix, const QString &path, int err);
    int warnText(const QString &text);

    QList<LSPATH> lstItems;
    LSPATH lsDestination;
    // One data buffer for the whole job, made when a file first needs it.
    std::vector<char> vBuffer;
};

#endif
