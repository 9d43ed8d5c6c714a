// SPDX-License-Identifier: GPL-2.0-or-later
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include "aglobal.h"
#include "benchjobs.h"
#include "benchutil.h"
#include "jobqueue.h"
#include "namebytes.h"
#include "transferasker.h"

namespace {

// Runs one transfer job through a JobQueue and reports its duration, counters and recorded answers
// as JSON. benchTransfer submits the job together with a BenchAsker, which replies in place of a
// user, and spins a local event loop until the job has ended. The answers gathered on the job's
// thread are read only after that, then merged with what countersOf takes from the final status.
QString jobName(int op)
{
    switch (TransferOp(op)) {
    case TransferOp::Delete:
        return QStringLiteral("delete");
    case TransferOp::Copy:
        return QStringLiteral("copy");
    case TransferOp::Move:
        return QStringLiteral("move");
    case TransferOp::CopyFileTo:
        return QStringLiteral("copyfileto");
    case TransferOp::MoveTo:
        return QStringLiteral("moveto");
    }
    // The switch has no default, so a code outside the enum lands here and is named by its number:
    // 9 gives "9".
    return QString::number(op);
}

// Answers as a user who wants the job done would: a question gets YesAll (a delete or replace is
// asked once), a warning Abort (the job failed and its figures mean nothing). Called on the
// job's thread; every answer is recorded for the report.
class BenchAsker : public TransferAsker
{
public:
    int question(const QString &text) override { return record(text, TransferAnswer::YesAll); }
    int replace(const QString &text, const QString &) override
    {
        return record(text, TransferAnswer::YesAll);
    }
    int warning(const QString &text) override { return record(text, TransferAnswer::Abort); }
    void note(const QString &text) override { record(text, TransferAnswer::Ignore); }

    QMutex mutex;
    int iQuestions = 0;
    int iWarnings = 0;
    QJsonArray jsAnswers;

private:
    int record(const QString &text, TransferAnswer answer)
    {
        // Indexed by the value of TransferAnswer, so the order must follow that enum. Its values
        // start at 1, hence the empty entry at 0; YesAll is 6 and picks "YesAll".
        static const char *const names[]
            = {"",       "Retry", "OK",        "IgnoreAll", "Abort", "Yes",
               "YesAll", "No",    "No to All", "Older",     "Rename"};
        QMutexLocker locker(&mutex);
        // A note arrives with Ignore and raises neither counter, yet it is still listed among the
        // answers.
        iQuestions += answer == TransferAnswer::YesAll ? 1 : 0;
        iWarnings += answer == TransferAnswer::Abort ? 1 : 0;
        QJsonObject entry;
        entry.insert(QStringLiteral("text"), text);
        entry.insert(QStringLiteral("pressed"), QLatin1String(names[int(answer)]));
        jsAnswers.append(entry);
        return int(answer);
    }
};

QJsonObject countersOf(const JobStatus &status)
{
    QJsonObject counters;
    counters.insert(QStringLiteral("files"), double(status.llFiles));
    counters.insert(QStringLiteral("dirs"), double(status.llDirs));
    counters.insert(QStringLiteral("total_units"), double(status.llTotal));
    counters.insert(QStringLiteral("done_units"), double(status.llDone));
    counters.insert(QStringLiteral("aborted"), status.state == JobState::Aborted);
    return counters;
}

} // namespace

QJsonObject benchTransfer(int op, const QStringList &sources, const QString &destination)
{
    // Taken before the queue exists, so that waitForThreads has the count from before the job to
    // compare with.
    const int baseline = threadCount();
    TransferJob job;
    job.op = TransferOp(op);
    job.sources = NameBytes::fromText(sources);
    job.destination = NameBytes::fromText(destination);
    BenchAsker answers;
    JobQueue queue;
    QEventLoop loop;
    // Connected before submit, so the end of even a very short job is not missed.
    QObject::connect(&queue, &JobQueue::jobFinished, &loop, &QEventLoop::quit);

    QElapsedTimer clock;
    clock.start();
    const int iId = queue.submit(job, answers);
    // A job that has already ended must not enter the loop: a quit delivered before exec() has no
    // effect, and nothing else here would end the wait.
    if (!queue.status(iId).hasEnded())
        loop.exec();
    // Read before waitForThreads, which keeps the winding down of threads out of the figure.
    const double wall = secondsOf(clock);

    const JobStatus status = queue.status(iId);
    QJsonObject report = countersOf(status);
    waitForThreads(baseline);

    report.insert(QStringLiteral("job"), jobName(op));
    report.insert(QStringLiteral("wall_s"), wall);
    report.insert(QStringLiteral("questions"), answers.iQuestions);
    report.insert(QStringLiteral("warnings"), answers.iWarnings);
    report.insert(QStringLiteral("answers"), answers.jsAnswers);
    report.insert(QStringLiteral("ok"),
                  answers.iWarnings == 0 && status.state != JobState::Aborted);
    return report;
}
